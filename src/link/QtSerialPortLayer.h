// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/SerialPortLayer.h"

#include <QSerialPort>

#ifdef Q_OS_LINUX
#include <termios.h>
#endif

namespace tq {

// The serial port layer on QSerialPort. A device path such as /dev/pts/3 works as well as a
// real port; on a pseudo-terminal DTR and RTS cannot be set, which is not an error.
class QtSerialPortLayer : public SerialPortLayer {
    Q_OBJECT
public:
    explicit QtSerialPortLayer(QObject *parent = nullptr);
    ~QtSerialPortLayer() override;

protected:
    bool doOpen(const QString &device, int baud, QString &error) override;
    void doClose() override;
    bool doFlushInput() override;
    void doDeliverWaiting() override;
    bool doFlushOutput() override;
    bool doPut(QByteArrayView bytes) override;
    bool doPutParts(std::initializer_list<QByteArrayView> parts) override;
    // Pseudo-terminals only: there every byte of a record would wake the program, and the
    // terminal's minimum-read count costs nothing to change. Real ports already hand bytes on
    // in FIFO or USB-packet batches, and some USB serial drivers send a control request to
    // the adapter on every change of the terminal settings, which would cost more than the
    // wake-ups it saves.
    void doSetReadThreshold(int bytes) override;
    void doSetBaudRate(int baud) override;
    // Linux: the serial driver's low-latency flag, which common USB serial drivers turn into
    // their shortest latency timer. Elsewhere nothing is asked.
    bool doRequestLowLatency() override;

private:
    void readArrived();
    void portError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    bool m_closePending = false;
    bool m_pseudoTerminal = false;
#ifdef Q_OS_LINUX
    termios m_terminalSettings{};
    bool m_terminalSettingsRead = false;
#endif
};

} // namespace tq
