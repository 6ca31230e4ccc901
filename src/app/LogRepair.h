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
};

// Re-reads the noisy records of a download. The protocol has no record address, so each pass
// restarts the log read and walks to the last noisy record, reading every record on the way;
// a noisy record's read counts only when its exchange was clean. A row is replaced when two
// clean reads of it agree; each record is read again at most MaxRepairPasses times.
// Progress reports the record exchanges of all passes against the most they can take.
inline constexpr int MaxRepairPasses = 3;
RepairResult
repairNoisyRecords(LoggerLink &link, LogTable &table, const DecodeSettings &settings,
                   const std::vector<int> &noisyRecords,
                   const std::function<void(const DownloadProgress &)> &onProgress = {});

} // namespace tq
