// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/ExportSettings.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QThread;

namespace tq {

class ExportRows;

// Runs one export on a worker thread so that the window stays responsive without processing
// events after every record. The rows to export (the log and what derives from it) are only
// read there; nothing may change them until onFinished has run (the export dialog is modal, so
// the program cannot).
//
// The record counter is published through an atomic and handed to onProgress by a timer at
// most every 50 ms, and once more at the end. The shell hook of the settings ("open the file")
// is called on this object's thread after the export, never on the worker.
class ExportRunner : public QObject {
public:
    explicit ExportRunner(QObject *parent = nullptr);
    ~ExportRunner() override; // stops a running export and waits for it

    // The rows must stay as they are, and alive, until onFinished has run.
    void start(const ExportRows &rows, const QString &fileName, ExportSettings settings,
               ExportKind kind);
    bool isRunning() const { return m_thread != nullptr; }
    // Asks the running export to stop after the record in progress.
    void stop() { m_stopRequested.store(true, std::memory_order_relaxed); }
    qsizetype lastRecord() const { return m_lastRecord.load(std::memory_order_relaxed); }

    std::function<void(qsizetype recNo)> onProgress;
    std::function<void(const ExportOutcome &outcome)> onFinished;
    // Runs on the worker thread after each record (tests hold the export there).
    std::function<void(qsizetype recNo)> workerRecordHook;

    static constexpr int kProgressIntervalMs = 50;

private:
    void threadDone();

    QThread *m_thread = nullptr;
    QTimer m_progressTimer;
    std::atomic<qsizetype> m_lastRecord{0};
    std::atomic<bool> m_stopRequested{false};
    ExportOutcome m_outcome;
    TVExport::ShellVerbHook m_shell;
    std::vector<std::pair<QString, QString>> m_shellCalls; // written by the worker only
};

} // namespace tq
