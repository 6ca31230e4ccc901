// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ecusim/WireClock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class QSocketNotifier;

namespace tq {

class EcuSimulator;

// Serves an EcuSimulator on a pseudo-terminal: a program opens slavePath() as its serial port.
// Event driven: socket notifiers on the master side, timers for reply latency, line pacing,
// the gauge stream and the recovery of a half-received request; nothing polls.
//
// The server keeps a descriptor of the slave side open itself. Without it the master would
// report end of file each time the client closes the port, and a read notifier on it would
// fire without end.
class EcuPtyServer : public QObject {
    Q_OBJECT
public:
    // A request left incomplete for this long is forgotten, so that a byte lost or added on
    // the line does not shift every later request.
    static constexpr int PartialRequestTimeoutMs = 200;
    static constexpr int GaugeIntervalMs = 100;

    // The simulator must outlive the server; its options give the latency and the pace.
    explicit EcuPtyServer(EcuSimulator &simulator, QObject *parent = nullptr);
    ~EcuPtyServer() override;

    // Creates the pseudo-terminal pair (raw mode) and starts serving. False with a reason in
    // errorString() when it cannot.
    [[nodiscard]] bool open();
    void close();
    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

    EcuSimulator &simulator() { return m_simulator; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    qint64 bytesSent() const { return m_bytesSent; }

signals:
    // A chunk of request bytes was read from the line and handled.
    void bytesHandled(qsizetype count);

private:
    struct Outgoing {
        qint64 dueNs = 0;
        QByteArray bytes;
    };

    static qint64 nowNs();
    void onReadable();
    void onWritable();
    void onGaugeTick();
    void onPartialTimeout();
    void enqueue(qint64 readyNs, const QByteArray &bytes, const QByteArray &trailing);
    void pump();
    void armTimer(qint64 dueNs);
    void writeOut();
    bool fail(const QString &what);

    EcuSimulator &m_simulator;
    WireClock m_clock;
    qint64 m_latencyNs = 0;
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_error;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    // Linux: a timerfd armed at the exact due time (the line pace needs well below a
    // millisecond: a byte at 19200 baud takes 0.52 ms). Elsewhere a precise QTimer.
    int m_timerFd = -1;
    qint64 m_armedAtNs = 0;  // when the timer was set to fire
    qint64 m_wakeLeadNs = 0; // how much earlier than due it is armed (learned wake-up latency)
    QSocketNotifier *m_timerNotifier = nullptr;
    QTimer m_dueTimer;
    QTimer m_gaugeTimer;
    QTimer m_partialTimer;
    std::deque<Outgoing> m_queue; // in due order
    QByteArray m_unwritten;       // due, refused by a full pseudo-terminal buffer
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;
};

} // namespace tq
