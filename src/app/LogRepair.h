// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ChannelDecoding.h"
#include "app/LogDownload.h"

#include <functional>
#include <vector>

namespace tq {

class LogTable;
class LoggerLink;

struct RepairResult {
    std::vector<int> repaired;   // rows replaced by two clean reads that agreed
    std::vector<int> stillNoisy; // rows left as downloaded
    bool linkFailed = false;     // the logger stopped answering during a pass
    // Rows dropped from the end: a repaired record was blank and so was the row after it, so
    // the log ended there and the download had read on past its end.
    qsizetype droppedRows = 0;
};

// Re-reads the noisy records of a download. The protocol has no record address, so each pass
// restarts the log read and walks to the last noisy record, reading every record on the way;
// a noisy record's read counts only when its exchange was clean. A row is replaced when two
// clean reads of it agree; each record is read again at most MaxRepairPasses times, so that
// a record whose re-reads are noisy too still gets its two clean reads on a line where one
// reply in ten carries stray bytes.
// Progress reports the record exchanges of all passes against the most they can take.
// blankRecords are the rows the download made from blank records: a repaired record that is
// blank with a blank row after it was the end of the log, and the rows after it are dropped
// (the table must not be shown while they are; the command-line tool's is not).
inline constexpr int MaxRepairPasses = 8;
RepairResult
repairNoisyRecords(LoggerLink &link, LogTable &table, const DecodeSettings &settings,
                   const std::vector<int> &noisyRecords,
                   const std::function<void(const DownloadProgress &)> &onProgress = {},
                   const std::vector<int> &blankRecords = {});

} // namespace tq
