// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test doubles for the application's commands: a link that serves scripted memory and
// records, and prompts with scripted answers.
#include "app/ChannelDecoding.h"
#include "app/LoggerLink.h"
#include "app/Prompts.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tq::testing {

// A link that serves scripted records and applies the end-of-log rules of the real link:
// a blank record sets the empty flag, a second blank in a row ends the log.
class ScriptedLink : public LoggerLink {
public:
    std::map<int, int> memory{{4036, 5}, {4033, 1}};
    std::vector<std::optional<RawRecord>> records; // nullopt = blank (all 0xFF)
    int answerRecords = -1;                        // records served before going silent
    int recordSize = 11;
    int served = 0;
    std::function<void(int)> onRecord; // called with the record number served
    // When set, the records of the first log read (the download's; later reads get
    // `records`), as stray bytes on the line would have left them.
    std::vector<std::optional<RawRecord>> firstRead;
    // Bytes every record exchange receives; -1: the link does not count them.
    int servedRecordBytes = -1;
    // When set, no record completes: record exchange i of a log read receives entry i bytes
    // (0 past the end) and ends by its time-out, as records shorter than the learned size do.
    std::vector<int> partialReplies;

    bool readFromEcu(int location, int, int *value) override
    {
        auto it = memory.find(location);
        if (it == memory.end())
            return false;
        *value = it->second;
        return true;
    }
    bool startLogRead() override
    {
        ++starts;
        if (!attached || busy)
            return false; // refused, as the link refuses it
        served = 0;
        exchange = 0;
        partialBytes = 0;
        empty = finished = false;
        return serve();
    }
    bool readNextLogRecord() override { return serve(); }
    // Noisy record exchanges reported after each log read: entry i for the (i+1)-th start, the
    // last entry for every later one.
    std::vector<std::vector<int>> noisyPerRead;
    int finishes = 0;
    void finishLogRead() override { ++finishes; }
    std::vector<int> noisyLogRecords() const override
    {
        if (noisyPerRead.empty() || starts == 0)
            return {};
        return noisyPerRead[std::min(std::size_t(starts - 1), noisyPerRead.size() - 1)];
    }
    qint64 logReadBytes() const override
    {
        if (servedRecordBytes < 0 && partialReplies.empty())
            return -1;
        return qint64(served) * std::max(servedRecordBytes, 0) + partialBytes;
    }
    bool logReadFinished() const override { return finished; }
    bool logRecordEmpty() const override { return empty; }
    int channelValue(int c) const override { return current[std::size_t(c)]; }
    int logRecordSize() const override { return recordSize; }
    unsigned channelMask() const override { return 0x3FF; }
    int erases = 0;
    std::vector<int> writes;
    bool eraseLog() override
    {
        ++erases;
        return true;
    }
    bool writeToEcu(int location, int, int value) override
    {
        writes.push_back(location);
        memory[location] = value;
        return true;
    }
    QString statusText(int) override { return QString(); }
    bool unitAttached() const override { return attached; }
    bool linkBusy() const override { return busy; }
    bool attached = true;
    bool busy = false;
    int starts = 0;

private:
    bool serve()
    {
        if (!partialReplies.empty()) {
            const std::size_t i = std::size_t(exchange++);
            partialBytes += i < partialReplies.size() ? partialReplies[i] : 0;
            return false;
        }
        if (answerRecords >= 0 && served >= answerRecords)
            return false;
        const std::size_t i = std::size_t(served++);
        const auto &log = starts == 1 && !firstRead.empty() ? firstRead : records;
        const bool blank = i >= log.size() || !log[i];
        if (empty)
            finished = blank;
        empty = blank;
        current.fill(0);
        if (!blank)
            current = *log[i];
        if (onRecord)
            onRecord(served);
        return true;
    }
    bool empty = false, finished = false;
    RawRecord current{};
    int exchange = 0;
    qint64 partialBytes = 0;
};

class ScriptedPrompts : public Prompts {
public:
    QStringList notices, questions;
    bool answer = true;
    void notice(const QString &t) override { notices << t; }
    bool ask(const QString &t) override
    {
        questions << t;
        return answer;
    }
};

} // namespace tq::testing
