// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LogRepair.h"

#include "app/LoggerLink.h"
#include "store/LogTable.h"

#include <QElapsedTimer>

#include <algorithm>
#include <map>
#include <set>

namespace tq {

namespace {

// Replaces noisy rows of a downloaded log by reading the log again until two clean reads of a
// record match. Each pass walks the link from record 1, collects the reads of the records in
// pending, then asks the link which exchanges were noisy and compares the clean reads with those
// of earlier passes. Settled rows go into the table at once and leave pending, so later passes can
// be shorter. Trimming rows past the end of the log waits until the passes are over.
struct RecordRead {
    RawRecord raw{};
    bool blank = false;
    bool operator==(const RecordRead &) const = default;
};

RecordRead currentRecord(const LoggerLink &link)
{
    RecordRead r;
    r.blank = link.logRecordEmpty();
    // A blank record gets -1 in every channel, so two blank reads compare equal whatever values
    // the link still holds.
    for (int c = 0; c < kChannelCount; ++c)
        r.raw[std::size_t(c)] = r.blank ? -1 : link.channelValue(c);
    return r;
}

} // namespace

RepairResult repairNoisyRecords(LoggerLink &link, LogTable &table, const DecodeSettings &settings,
                                const std::vector<int> &noisyRecords,
                                const std::function<void(const DownloadProgress &)> &onProgress,
                                const std::vector<int> &blankRecords)
{
    std::set<int> blank(blankRecords.begin(), blankRecords.end());
    bool repairedBlank = false;
    RepairResult result;
    std::set<int> pending;
    for (int n : noisyRecords) {
        if (n >= 1 && n <= table.recordCount())
            pending.insert(n);
    }
    // Keeps the differing clean reads of each record across passes, so the matching pair need not
    // be adjacent: reads A, B, A settle the record in the third pass.
    std::map<int, std::vector<RecordRead>> cleanReads;

    qsizetype planned = 0;
    qsizetype done = 0;
    if (!pending.empty())
        planned = qsizetype(*pending.rbegin()) * MaxRepairPasses;
    QElapsedTimer clock;
    clock.start();
    const auto progress = [&] {
        if (!onProgress)
            return;
        onProgress(progressAt(done, planned, clock.nsecsElapsed() / 1e9));
    };

    for (int pass = 0; pass < MaxRepairPasses && !pending.empty() && !result.linkFailed; ++pass) {
        const int last = *pending.rbegin();
        std::map<int, RecordRead> reads;
        bool answering = link.startLogRead();
        for (int n = 1; answering; ++n) {
            ++done;
            progress();
            if (pending.count(n))
                reads[n] = currentRecord(link);
            if (n == last)
                break;
            answering = link.readNextLogRecord();
        }
        link.finishLogRead();
        // Reaching the last record leaves answering true. On a failure this pass's reads are
        // dropped uncompared, while rows settled in earlier passes stay repaired.
        if (!answering) {
            result.linkFailed = true;
            break;
        }
        const std::vector<int> noisy = link.noisyLogRecords();
        for (const auto &[n, read] : reads) {
            if (std::find(noisy.begin(), noisy.end(), n) != noisy.end())
                continue;
            std::vector<RecordRead> &earlier = cleanReads[n];
            if (std::find(earlier.begin(), earlier.end(), read) == earlier.end()) {
                earlier.push_back(read);
                continue;
            }
            // Rows are in record order, record n in row n - 1.
            fillLogRow(table, n - 1, n, read.raw, read.blank, settings);
            result.repaired.push_back(n);
            pending.erase(n);
            if (read.blank) {
                blank.insert(n);
                repairedBlank = true;
            } else {
                blank.erase(n);
            }
        }
    }
    std::sort(result.repaired.begin(), result.repaired.end());
    if (repairedBlank) {
        // The first two blank rows in a row end the log; the second and all after it are rows
        // the download read past the end.
        for (int n : blank) {
            // The set is in ascending order, so the first match is the earliest pair. With 100
            // rows and blanks at 97 and 98, row 97 stays, 98 to 100 go and droppedRows is 3.
            if (n < table.recordCount() && blank.count(n + 1)) {
                result.droppedRows = table.recordCount() - n;
                while (table.recordCount() > n)
                    table.cancelLast();
                break;
            }
        }
        // Rows just dropped must not be listed as repaired or still noisy.
        const auto beyond = [&](int r) { return r > table.recordCount(); };
        std::erase_if(result.repaired, beyond);
        std::erase_if(pending, beyond);
    }
    result.stillNoisy.assign(pending.begin(), pending.end());
    return result;
}

} // namespace tq
