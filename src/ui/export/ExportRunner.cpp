// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/export/ExportRunner.h"

#include <QThread>

namespace tq {

// Runs an export with wrapped hooks, so that results reach the owner on this object's thread. The
// wrapped progress hook publishes the record number and passes on a stop request, while the
// wrapped shell hook merely stores its calls. Once the thread has finished, threadDone replays
// those calls and reports the outcome.
ExportRunner::ExportRunner(QObject *parent) : QObject(parent)
{
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        if (onProgress)
            onProgress(lastRecord());
    });
}

ExportRunner::~ExportRunner()
{
    // A run cut short here reports nothing: stored shell calls and onFinished are skipped.
    if (m_thread) {
        stop();
        m_thread->wait();
        delete m_thread;
    }
}

void ExportRunner::start(const ExportRows &rows, const QString &fileName, ExportSettings settings,
                         ExportKind kind)
{
    if (m_thread)
        return;
    m_lastRecord.store(0, std::memory_order_relaxed);
    m_stopRequested.store(false, std::memory_order_relaxed);
    m_outcome = ExportOutcome();
    m_shellCalls.clear();
    m_shell = std::move(settings.shell);
    settings.shell = [this](const QString &verb, const QString &file) {
        m_shellCalls.emplace_back(verb, file);
    };
    auto progress = std::move(settings.progress);
    settings.progress = [this, progress](qsizetype recNo) {
        m_lastRecord.store(recNo, std::memory_order_relaxed);
        if (workerRecordHook)
            workerRecordHook(recNo);
        // The caller's own progress hook runs on the worker too, and its false is passed on like a
        // stop.
        if (progress && !progress(recNo))
            return false;
        return !m_stopRequested.load(std::memory_order_relaxed);
    };
    m_thread = QThread::create([this, &rows, fileName, settings = std::move(settings), kind] {
        m_outcome = runExport(rows, fileName, settings, kind);
    });
    connect(m_thread, &QThread::finished, this, &ExportRunner::threadDone);
    m_progressTimer.start();
    m_thread->start();
}

void ExportRunner::threadDone()
{
    if (!m_thread)
        return;
    // The finished signal comes while the thread is still winding down, and deleting a running
    // QThread aborts the program.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_progressTimer.stop();
    for (const auto &[verb, file] : m_shellCalls) {
        if (m_shell)
            m_shell(verb, file);
    }
    m_shellCalls.clear();
    if (onProgress)
        onProgress(m_outcome.lastRecord);
    if (onFinished)
        onFinished(m_outcome);
}

} // namespace tq
