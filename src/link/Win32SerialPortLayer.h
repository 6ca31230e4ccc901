// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/SerialPortLayer.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <thread>

namespace tq {

// The serial port layer on plain Win32 calls: CreateFile on \\.\COMn, SetCommState,
// SetCommTimeouts, ReadFile and WriteFile, PurgeComm for the flushes. Windows only.
//
// Reads block on a thread of the layer's own, which hands the bytes to the thread that owns
// the layer through its event loop, as QSerialPort's notifications would: the layer works
// whichever thread owns it. A read returns as soon as any byte is there; writes block until
// the bytes are with the driver. The handle is opened for overlapped I/O so that a waiting
// read never holds up a write.
class Win32SerialPortLayer : public SerialPortLayer {
    Q_OBJECT
public:
    explicit Win32SerialPortLayer(QObject *parent = nullptr);
    ~Win32SerialPortLayer() override;

    // The Win32 name of a device: "COM12" -> "\\.\COM12"; a name that already has the
    // prefix is kept.
    static QString win32DeviceName(const QString &device);

protected:
    bool doOpen(const QString &device, int baud, QString &error) override;
    void doClose() override;
    bool doFlushInput() override;
    bool doFlushOutput() override;
    bool doPut(QByteArrayView bytes) override;
    void doDeliverWaiting() override;
    void doSetBaudRate(int baud) override;

private:
    bool applyLineSettings(int baud, QString *error);
    void readLoop();
    // On the owning thread: hands on what the reader gathered.
    void deliverPending();

    void *m_handle = nullptr;    // HANDLE; null when closed
    void *m_stopEvent = nullptr; // HANDLE: set to end the reader
    std::thread m_reader;
    QMutex m_pendingLock;
    QByteArray m_pending;          // read, not yet handed on
    bool m_deliveryPosted = false; // under m_pendingLock
    std::atomic<bool> m_lost{false};
};

} // namespace tq
