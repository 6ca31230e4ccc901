// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LogDownload.h"

#include "app/LoggerLayout.h"
#include "app/LoggerLink.h"
#include "app/Prompts.h"
#include "link/EcuMemoryMap.h"
#include "store/LogTable.h"

#include <algorithm>

namespace tq {

QString stoppedAnsweringMessage(qsizetype rows)
{
    return QStringLiteral("The logger stopped answering after %1 records.").arg(rows);
}

QString layoutMismatchMessage(int recordBytes, int expectedBytes)
{
    return QStringLiteral("The record layout does not match the logger (records of %1 bytes, "
                          "expected %2). Read the logger again.")
        .arg(recordBytes)
        .arg(expectedBytes);
}

QString noiseMessage(const std::vector<int> &noisyRecords, bool endMayBeNoisy)
{
    QString text =
        QStringLiteral("Noise on the line: %1 records may be damaged (first: record %2).")
            .arg(noisyRecords.size())
            .arg(noisyRecords.empty() ? 0 : noisyRecords.front());
    if (endMayBeNoisy)
        text += QStringLiteral(" The end of the log may be among them: the rows after it would "
                               "not be the logger's.");
    return text;
}

bool endMayBeAmongNoisy(const std::vector<int> &noisyRecords, const std::vector<int> &blankRecords)
{
    // Two blank records in a row end the log: a noisy record that was really blank, followed
    // by a blank row, was the end, and the download read on past it.
    return std::any_of(noisyRecords.begin(), noisyRecords.end(), [&](int n) {
        return std::binary_search(blankRecords.begin(), blankRecords.end(), n + 1);
    });
}

bool loggerFound(LoggerLink &link, int *rate)
{
    int value = 0;
    const bool read = link.readFromEcu(loc::LogRate, 2, &value);
    if (rate)
        *rate = read ? value : 0;
    return read && value != 0;
}

LogDownload::LogDownload(LoggerLink &link, LogTable &table, LogState &state, Prompts &prompts)
    : m_link(link), m_table(table), m_state(state), m_prompts(prompts)
{
}

DownloadProgress progressAt(qsizetype done, qsizetype total, double seconds)
{
    DownloadProgress p;
    p.records = done;
    p.estimatedTotal = total;
    p.recordsPerSecond = seconds > 0 ? done / seconds : 0.0;
    p.secondsLeft =
        p.recordsPerSecond > 0 && total > done ? double(total - done) / p.recordsPerSecond : 0.0;
    return p;
}

void LogDownload::reportProgress(qsizetype rows, qsizetype total, const QElapsedTimer &clock)
{
    if (onProgress)
        onProgress(progressAt(rows, total, clock.nsecsElapsed() / 1e9));
}

DownloadResult LogDownload::run()
{
    DownloadResult result;
    int rate = 0;
    if (!loggerFound(m_link, &rate)) {
        m_prompts.notice(QString::fromLatin1(kCantFindLogger));
        return result;
    }
    // Records recorded under a layout the ECU no longer holds would all decode wrongly.
    if (!recordsMatchLayout(m_link, m_prompts)) {
        result.outcome = DownloadOutcome::LayoutMismatch;
        result.rows = m_table.recordCount();
        return result;
    }
    if (onBusy)
        onBusy(true);
    if (m_state.LogUnsaved && !m_prompts.ask(QString::fromLatin1(kReplaceQuestion))) {
        if (onBusy)
            onBusy(false);
        result.outcome = DownloadOutcome::Declined;
        result.rows = m_table.recordCount();
        return result;
    }

    DecodeSettings &s = result.settings;
    s.logRate = rate;
    s.ecuModel = kUnknownSetting;
    s.boostRange = kUnknownSetting;
    // A failed read keeps 99: decoded as another model and normal boost.
    (void)m_link.readFromEcu(loc::EcuModel, 2, &s.ecuModel);
    if (s.ecuModel == kEcuModelCorvel)
        (void)m_link.readFromEcu(loc::BoostRange, 2, &s.boostRange);

    // The link refuses a start without a unit or while another exchange runs: that is no
    // logger to read, not a logger that stopped answering, and the table stays as it is.
    if (!m_link.unitAttached() || m_link.linkBusy()) {
        if (onBusy)
            onBusy(false);
        m_prompts.notice(QString::fromLatin1(kCantFindLogger));
        result.rows = m_table.recordCount();
        return result;
    }

    m_state.ReadingLogger = true;
    if (onStarted)
        onStarted();
    const int recordSize = m_link.logRecordSize();
    const qsizetype total = recordSize > 0 ? LoggerCapacityBytes / recordSize : 0;
    QElapsedTimer clock;
    clock.start();

    // No row is ever made for a record that did not arrive: the protocol has no record
    // address, so repeating the previous record or asking again would corrupt the log.
    struct HeldRecord {
        RawRecord raw{};
        bool blank = false;
        bool finished = false;
    };
    const auto current = [this] {
        HeldRecord r;
        r.blank = m_link.logRecordEmpty();
        r.finished = m_link.logReadFinished();
        if (!r.blank) {
            for (int c = 0; c < kChannelCount; ++c)
                r.raw[std::size_t(c)] = m_link.channelValue(c);
        }
        return r;
    };
    bool answering = m_link.startLogRead();
    qsizetype exchanges = answering ? 1 : 0;
    m_state.ReadStopRequested = false;

    // Records shorter than the learned size never complete: the first exchange ends by its
    // time-out with part of a record. When the next one brings the same part again, the
    // logger's records have another layout (channels changed since the layout was learned);
    // a reply cut short once is a logger that stopped answering.
    if (!answering && recordSize > 0 && m_link.logReadBytes() >= 0) {
        m_link.finishLogRead();
        const qint64 part = m_link.logReadBytes();
        if (part > 0 && part < recordSize && !m_link.readNextLogRecord()) {
            m_link.finishLogRead();
            if (m_link.logReadBytes() == 2 * part) {
                m_state.ReadingLogger = false;
                if (onBusy)
                    onBusy(false);
                result.outcome = DownloadOutcome::LayoutMismatch;
                result.rows = m_table.recordCount();
                m_prompts.notice(layoutMismatchMessage(int(part), recordSize));
                return result;
            }
        }
    }

    // The first records are held until their bytes are counted. A logger whose records are
    // all longer than the learned size by the same count has another layout (channels
    // changed since the status query): decoding them would make every row wrong, and a
    // repair re-reads with the same layout.
    std::vector<HeldRecord> held;
    if (answering)
        held.push_back(current());
    while (answering && qsizetype(held.size()) < kLayoutProbeRecords && !held.back().finished &&
           !m_state.ReadStopRequested) {
        answering = m_link.readNextLogRecord();
        if (answering) {
            ++exchanges;
            held.push_back(current());
        }
    }
    if (answering && held.size() >= 2 && recordSize > 0 && m_link.logReadBytes() >= 0) {
        m_link.finishLogRead();
        const qint64 count = qint64(held.size());
        const qint64 extra = m_link.logReadBytes() - count * recordSize;
        if (extra > 0 && extra % count == 0 &&
            m_link.noisyLogRecords().size() == std::size_t(count)) {
            m_state.ReadingLogger = false;
            if (onBusy)
                onBusy(false);
            result.outcome = DownloadOutcome::LayoutMismatch;
            result.rows = m_table.recordCount();
            m_prompts.notice(layoutMismatchMessage(int(recordSize + extra / count), recordSize));
            return result;
        }
    }

    // The views hear once that the table was emptied (not once for the close and again for the
    // open), and once more when the rows are in.
    m_table.disableControls();
    m_table.close();
    m_table.open();
    m_table.empty();
    m_table.enableControls();
    int recordCounter = 1;
    m_table.disableControls();
    m_table.reserve(total);

    const auto addRow = [&](const HeldRecord &r) {
        const qsizetype row = m_table.insert();
        fillLogRow(m_table, row, recordCounter, r.raw, r.blank, s);
        if (r.blank)
            result.blankRecords.push_back(recordCounter);
        m_table.post();
        reportProgress(m_table.recordCount(), total, clock);
        ++recordCounter;
    };
    // Every held record but the link's current one was followed by a request for the next,
    // as in the loop below; when that request went unanswered, all of them were.
    const std::size_t before = answering && !held.empty() ? held.size() - 1 : held.size();
    for (std::size_t i = 0; i < before; ++i)
        addRow(held[i]);
    while (answering && !m_link.logReadFinished() && !m_state.ReadStopRequested) {
        addRow(current());
        answering = m_link.readNextLogRecord();
        exchanges += answering ? 1 : 0;
    }
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.exchanges = exchanges;

    result.rows = m_table.recordCount();
    // Only rows can be damaged: the exchange that ended the log made none.
    m_link.finishLogRead();
    for (int record : m_link.noisyLogRecords()) {
        if (record >= 1 && record <= result.rows)
            result.noisyRecords.push_back(record);
    }
    m_state.LogUnsaved = result.rows > 0;
    m_table.sortByRecordNumber();
    m_table.enableControls();
    m_state.ReadingLogger = false;
    if (onBusy)
        onBusy(false);

    if (!answering) {
        result.outcome = DownloadOutcome::StoppedAnswering;
        m_prompts.notice(stoppedAnsweringMessage(result.rows));
    } else {
        result.outcome =
            m_link.logReadFinished() ? DownloadOutcome::Finished : DownloadOutcome::Stopped;
    }
    result.endMayBeNoisy = endMayBeAmongNoisy(result.noisyRecords, result.blankRecords);
    if (!result.noisyRecords.empty())
        m_prompts.notice(noiseMessage(result.noisyRecords, result.endMayBeNoisy));
    return result;
}

} // namespace tq
