// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/LoggerLink.h"

#include <QString>

#include <memory>

namespace tq {

class TTarnComPort;

// Said under "NO LOGGER" when the status query failed because every reply carried stray
// bytes: something answers, so the user should look at the line rather than for a unit.
inline constexpr auto kNoisyLineHint = "Every reply carried stray bytes: check the cable, the "
                                       "port settings and other programs using the port.";

// Which serial line to use: a device path when set, else the port number.
struct LinkChoice {
    int port = 1;
    QString device;
};

// The application's commands' view of the ECU link: TTarnComPort in logger mode. It either
// owns its link (the command-line tool) or borrows the data module's ComPort1.
class TarnLoggerLink : public LoggerLink {
public:
    explicit TarnLoggerLink(const LinkChoice &choice);
    explicit TarnLoggerLink(TTarnComPort &port);
    ~TarnLoggerLink() override;

    // Opens the serial port when it is closed and runs the status query. False with the
    // reason when the port cannot be opened or no logger answers.
    [[nodiscard]] bool open(QString *error);
    QString deviceName() const;
    TTarnComPort &port() { return *m_port; }

    bool readFromEcu(int location, int tries, int *value) override;
    bool startLogRead() override;
    bool readNextLogRecord() override;
    void finishLogRead() override;
    std::vector<int> noisyLogRecords() const override;
    qint64 logReadBytes() const override;
    bool logReadFinished() const override;
    bool logRecordEmpty() const override;
    int channelValue(int channel) const override;
    int logRecordSize() const override;
    unsigned channelMask() const override;
    bool eraseLog() override;
    bool writeToEcu(int location, int tries, int value) override;
    QString statusText(int tries) override;
    bool unitAttached() const override;
    bool linkBusy() const override;
    // The last status query failed because every reply carried stray bytes.
    bool statusFailedByNoise() const;

    // Kept on the link, so that every window's view of it sees the same.
    std::optional<std::map<int, int>> staleRecordsLayout() const override;
    void setStaleRecordsLayout(std::optional<std::map<int, int>> layout) override;
    // Also keeps the mark in this file, per device, so that a later run of the program sees
    // it (the command-line tool runs once per command). Reads the mark of this link's device.
    void setStaleRecordsFile(const QString &path);

private:
    void loadStaleRecordsLayout();

    std::unique_ptr<TTarnComPort> m_owned;
    TTarnComPort *m_port;
    QString m_staleFile;
};

} // namespace tq
