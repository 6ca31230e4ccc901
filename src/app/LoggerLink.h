// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace tq {

// What the application's commands need of the ECU link. The link adapter in the data module
// implements it over TTarnComPort; tests script it. Every call blocks until its reply or its
// time-out.
class LoggerLink {
public:
    virtual ~LoggerLink() = default;
    // One on-board 8-bit memory read; on failure value is left as it was.
    [[nodiscard]] virtual bool readFromEcu(int location, int tries, int *value) = 0;
    // Start command; true when the first record arrived.
    [[nodiscard]] virtual bool startLogRead() = 0;
    // Next-record command; true when the record arrived.
    [[nodiscard]] virtual bool readNextLogRecord() = 0;
    // Ends the noise count of the last record exchange; call once after the last record. In
    // the middle of a log read it completes the counts so far; the read goes on as usual.
    virtual void finishLogRead() {}
    // Bytes the record exchanges of the current log read received, stray bytes included;
    // complete after finishLogRead(). -1 when the link does not count them.
    virtual qint64 logReadBytes() const { return -1; }
    // Record exchanges of the current log read that received more bytes than a record (1 is
    // the start command's record), complete after finishLogRead().
    virtual std::vector<int> noisyLogRecords() const { return {}; }
    virtual bool logReadFinished() const = 0;
    virtual bool logRecordEmpty() const = 0;
    // Raw value of channel 0..9 of the current record, -1 when not logged.
    virtual int channelValue(int channel) const = 0;
    // Bytes per record of the layout the link learned, and its channels (bit c = channel c).
    virtual int logRecordSize() const = 0;
    virtual unsigned channelMask() const = 0;
    [[nodiscard]] virtual bool eraseLog() = 0;
    // One on-board 8-bit memory write, checked by its echo.
    [[nodiscard]] virtual bool writeToEcu(int location, int tries, int value) = 0;
    // The status query: finds the unit and learns the record layout again.
    virtual QString statusText(int tries) = 0;
    virtual bool unitAttached() const = 0;
    // An exchange is in progress (a request started from an event during its wait is refused).
    virtual bool linkBusy() const { return false; }
    // The layout settings (location -> value) the logger's records were recorded under, when
    // a change of the channels or the rate left the ECU holding others and could be neither
    // erased nor undone: until then a download would decode the records wrongly. None when
    // the records match.
    virtual std::optional<std::map<int, int>> staleRecordsLayout() const { return m_stale; }
    virtual void setStaleRecordsLayout(std::optional<std::map<int, int>> layout)
    {
        m_stale = std::move(layout);
    }

private:
    std::optional<std::map<int, int>> m_stale;
};

} // namespace tq
