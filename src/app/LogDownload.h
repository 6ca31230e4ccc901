// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ChannelDecoding.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <vector>

namespace tq {

class LogTable;
class LoggerLink;
class Prompts;

// Flags that the download, the file commands and the windows share.
struct LogState {
    // The table holds a download that has not been saved. Cleared only by a successful save,
    // a successful file read, or a download that yields no rows.
    bool LogUnsaved = false;
    bool ReadingLogger = false;
    bool ReadStopRequested = false;
};

struct DownloadProgress {
    qsizetype records = 0;        // rows read so far
    double recordsPerSecond = 0;  // since the start command
    qsizetype estimatedTotal = 0; // records a full logger holds at this record size
    // To read the rest of a full logger at the current pace: the logger does not say how
    // full it is, so this is an upper bound.
    double secondsLeft = 0;
};

// Progress after `done` of `total` records, `seconds` after the first request.
DownloadProgress progressAt(qsizetype done, qsizetype total, double seconds);

enum class DownloadOutcome {
    NoLogger,         // "Cant find logger": rate 0 or no answer; table untouched
    Declined,         // the replace question was answered No; table untouched
    Finished,         // two blank records ended the log
    Stopped,          // "Stop Reading"
    StoppedAnswering, // a record request timed out; the rows read so far are kept
    // The logger's records do not fit the learned layout (longer or shorter), or were
    // recorded under channels or a rate the ECU no longer holds; table untouched.
    LayoutMismatch,
};

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::NoLogger;
    qsizetype rows = 0;
    qsizetype exchanges = 0; // record requests answered, the start command included
    double seconds = 0;      // from the start command to the last answer
    DecodeSettings settings;
    // Record numbers of rows whose exchange received more bytes than a record: stray bytes
    // on the line may have shifted or replaced them. Ascending.
    std::vector<int> noisyRecords;
    // Record numbers of the rows made from blank records. Ascending.
    std::vector<int> blankRecords;
    // A noisy row is followed by a blank one: it may have been the blank record that ends the
    // log, and the rows after it then are not the logger's.
    bool endMayBeNoisy = false;
};

inline constexpr auto kCantFindLogger = "Cant find logger";
// Whether a logger answers: its log rate (loc::LogRate) reads and is not 0, since a unit
// without a logger holds rate 0. The download and the status command go by this one rule;
// rate receives what was read.
[[nodiscard]] bool loggerFound(LoggerLink &link, int *rate = nullptr);
inline constexpr auto kReplaceQuestion =
    "This will replace the current log file. Do you want to continue?";
QString stoppedAnsweringMessage(qsizetype rows);
// "The record layout does not match the logger (records of N bytes, expected M). Read the
// logger again."
QString layoutMismatchMessage(int recordBytes, int expectedBytes);
// Records read before the first row is made, to see whether the layout fits the logger.
inline constexpr int kLayoutProbeRecords = 5;
// "Noise on the line: N records may be damaged (first: record K)."; when endMayBeNoisy,
// followed by a sentence that the end of the log may be among them.
QString noiseMessage(const std::vector<int> &noisyRecords, bool endMayBeNoisy = false);
// Whether a noisy row is followed by a blank row (both lists ascending record numbers).
bool endMayBeAmongNoisy(const std::vector<int> &noisyRecords, const std::vector<int> &blankRecords);

// The "Read logger" command without a window: reads the log rate, model and boost range,
// downloads every record into the table with its decoding, sorts it, and sets the flags.
// Questions and messages go through Prompts. The window stays responsive because every link
// call waits in an event loop.
class LogDownload {
public:
    LogDownload(LoggerLink &link, LogTable &table, LogState &state, Prompts &prompts);

    // Around the whole download (the desktop program shows the hourglass).
    std::function<void(bool busy)> onBusy;
    // Once the records are about to be read: after the replace question and the first reads,
    // before the start command.
    std::function<void()> onStarted;
    // After each record.
    std::function<void(const DownloadProgress &)> onProgress;

    DownloadResult run();
    // "Stop Reading": the loop ends at its next test; the rows so far stay.
    void stop() { m_state.ReadStopRequested = true; }

private:
    void reportProgress(qsizetype rows, qsizetype total, const QElapsedTimer &clock);

    LoggerLink &m_link;
    LogTable &m_table;
    LogState &m_state;
    Prompts &m_prompts;
};

} // namespace tq
