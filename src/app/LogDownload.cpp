// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LogDownload.h"

#include "app/LoggerConfig.h"
#include "app/LoggerLink.h"
#include "app/Prompts.h"
#include "store/LogTable.h"

namespace tq {

QString stoppedAnsweringMessage(qsizetype rows)
{
    return QStringLiteral("The logger stopped answering after %1 records.").arg(rows);
}

QString noiseMessage(const std::vector<int> &noisyRecords)
{
    return QStringLiteral("Noise on the line: %1 records may be damaged (first: record %2).")
        .arg(noisyRecords.size())
        .arg(noisyRecords.empty() ? 0 : noisyRecords.front());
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
    if (!m_link.readFromEcu(loc::LogRate, 2, &rate) || rate == 0) {
        m_prompts.notice(QString::fromLatin1(kCantFindLogger));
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
    m_table.close();
    m_table.open();

    const int recordSize = m_link.logRecordSize();
    const qsizetype total = recordSize > 0 ? LoggerCapacityBytes / recordSize : 0;
    QElapsedTimer clock;
    clock.start();

    // No row is ever made for a record that did not arrive: the protocol has no record
    // address, so repeating the previous record or asking again would corrupt the log.
    bool answering = m_link.startLogRead();
    qsizetype exchanges = answering ? 1 : 0;
    int recordCounter = 1;
    m_state.ReadStopRequested = false;
    m_table.disableControls();
    m_table.empty();
    m_table.reserve(total);

    RawRecord raw;
    while (answering && !m_link.logReadFinished() && !m_state.ReadStopRequested) {
        const qsizetype row = m_table.insert();
        const bool blank = m_link.logRecordEmpty();
        if (!blank) {
            for (int c = 0; c < kChannelCount; ++c)
                raw[std::size_t(c)] = m_link.channelValue(c);
        }
        fillLogRow(m_table, row, recordCounter, raw, blank, s);
        m_table.post();
        reportProgress(m_table.recordCount(), total, clock);
        answering = m_link.readNextLogRecord();
        exchanges += answering ? 1 : 0;
        ++recordCounter;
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
    if (onLoopEnded)
        onLoopEnded();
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
    if (!result.noisyRecords.empty())
        m_prompts.notice(noiseMessage(result.noisyRecords));
    return result;
}

} // namespace tq
