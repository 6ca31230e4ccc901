// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <initializer_list>

namespace tq {

// The serial port as the ECU link sees it: open and close, port number or device path, line
// speed, flushes, sending bytes, and a signal for bytes that arrived. The line settings are
// fixed: no parity, 8 data bits, 1 stop bit, no flow control, DTR and RTS asserted where the
// device allows it.
//
// Which device opens: the device path when one is set, otherwise the port number (1 is the
// first serial port); port number 0 asks the port chooser, and without one the open fails.
//
// The layer can keep a line trace (every byte, with its direction) and a dispatch log (every
// operation and arrival, with its time), each the last TraceCapacity entries, every byte in
// hexadecimal. They are written to their files when the open port closes; relative file names
// are placed in the per-user application data folder.
//
// Implementations provide the do*() functions; this base class does the bookkeeping.
class SerialPortLayer : public QObject {
    Q_OBJECT
public:
    // Returns the device path of the chosen port, or an empty string when the user cancelled.
    using PortChooser = std::function<QString()>;
    static constexpr int TraceCapacity = 10000;

    explicit SerialPortLayer(QObject *parent = nullptr);
    ~SerialPortLayer() override;

    // Opens the port; on failure errorString() says why. Opening an open port succeeds.
    [[nodiscard]] bool open();
    // Closes the port (writing the trace files when tracing); closing a closed port does nothing.
    void close();
    // Opens or closes as asked; the result is whether the port is in that state afterwards.
    [[nodiscard]] bool setOpen(bool open);
    bool isOpen() const { return m_open; }
    QString errorString() const { return m_error; }

    int portNumber() const { return m_portNumber; }
    // An open port is closed and reopened on the new number; the result is false when that
    // reopening failed.
    [[nodiscard]] bool setPortNumber(int portNumber);
    QString devicePath() const { return m_devicePath; }
    [[nodiscard]] bool setDevicePath(const QString &path); // empty = use the port number
    int baudRate() const { return m_baudRate; }
    void setBaudRate(int baud);
    void setPortChooser(PortChooser chooser) { m_chooser = std::move(chooser); }
    // The device a port number stands for on this system: "COM<n>" on Windows,
    // "/dev/ttyS<n-1>" elsewhere.
    static QString deviceForPortNumber(int portNumber);
    // The device the port is open on (empty when closed).
    QString openDevice() const { return m_openDevice; }
    // Whether the open port hands on received bytes at once: every open asks the device for
    // low latency, and a device that refuses still opens.
    bool lowLatency() const { return m_lowLatency; }

    // The reason given for a device that exists but that this user may not open, with the fix:
    // group is the group that owns the device, user the login name.
    static QString noAccessMessage(const QString &device, const QString &group,
                                   const QString &user);
    // The same for this process's user and the device's owning group ("dialout" when the
    // device cannot be examined).
    static QString noAccessMessage(const QString &device);

    // Discard bytes received and not yet delivered / bytes queued and not yet sent. False when
    // the port is not open.
    [[nodiscard]] bool flushInput();
    [[nodiscard]] bool flushOutput();
    // Hands on every received byte the device holds now, however few against the read
    // threshold, without waiting and without discarding anything. False when not open.
    bool deliverWaiting();
    // Queues bytes for sending and returns at once. False when the port is not open or the
    // device refused them.
    [[nodiscard]] bool put(QByteArrayView bytes);
    [[nodiscard]] bool putChar(char byte) { return put(QByteArrayView(&byte, 1)); }
    // Several puts that make one request: each is traced and logged as its own put, and the
    // device gets them in one go (one system write instead of one per part).
    [[nodiscard]] bool put(std::initializer_list<QByteArrayView> parts);

    // A request as the link sends it: the output flushed, every byte that has come handed on
    // (the input flush), then the bytes of the parts queued. sent runs as the request goes
    // out, with the time just before it was handed to the device (-1: now, on the caller's
    // clock): after every byte the flush handed on, before any byte that came after it. A
    // layer whose device runs on a thread of its own does all of it there in one turn, with
    // no wait here, and runs sent here when that turn is done; sent does not run when the
    // port closes first. Others do it at once. False when the port is not open (nothing is
    // sent and sent does not run), or when the device refused the bytes.
    using SentHandler = std::function<void(qint64 sentNs)>;
    [[nodiscard]] bool sendRequest(std::initializer_list<QByteArrayView> parts, SentHandler sent);

    // How many received bytes the device may gather before it hands them on (1: each byte as
    // it comes). The link raises it while it awaits a reply of known length, which spares a
    // wake-up per byte; every open sets it back to 1. A flush still hands on every byte that
    // is waiting, however few. A device that cannot gather ignores it.
    void setReadThreshold(int bytes);
    int readThreshold() const { return m_readThreshold; }
    // The rest of a record is not due before untilNs (on the system's monotonic clock): a
    // layer whose device runs on a thread of its own may leave the device unread until then,
    // so that the bytes meanwhile come in one read. Others ignore it.
    void holdReadsUntil(qint64 untilNs)
    {
        if (m_open)
            doHoldReadsUntil(untilNs);
    }
    // While bytesArrived is emitted: when the bytes reached the program, on the system's
    // monotonic clock, if the layer knows it; otherwise -1.
    qint64 lastArrivalNs() const { return m_arrivalNs; }

    // Line trace and dispatch log.
    void setTracing(bool on) { m_tracing = on; }
    bool tracing() const { return m_tracing; }
    void setLogging(bool on) { m_logging = on; }
    bool logging() const { return m_logging; }
    void setTraceFileName(const QString &name) { m_traceFileName = name; }
    QString traceFileName() const { return m_traceFileName; }
    void setLogFileName(const QString &name) { m_logFileName = name; }
    QString logFileName() const { return m_logFileName; }
    // Adds a line of the link's own to the dispatch log (a retry, stray bytes).
    void note(const QString &text) { addLog(text); }
    // Where a trace or log file name is written (relative names go to the per-user data folder).
    static QString resolveTraceFile(const QString &name);
    // The entries as they are written: "T 4F" per character; "<seconds> <operation>" per line.
    QStringList traceEntries() const;
    QStringList logEntries() const;

signals:
    void bytesArrived(const QByteArray &bytes);
    void opened();
    // The port closed, by request or because the device went away.
    void closed();

protected:
    virtual bool doOpen(const QString &device, int baud, QString &error) = 0;
    virtual void doClose() = 0;
    virtual bool doFlushInput() = 0;
    virtual bool doFlushOutput() = 0;
    virtual bool doPut(QByteArrayView bytes) = 0;
    // The parts of one request; by default one doPut() per part.
    virtual bool doPutParts(std::initializer_list<QByteArrayView> parts);
    virtual void doSetReadThreshold(int bytes) { Q_UNUSED(bytes); }
    // By default the device delivers on its own as bytes come (a device that cannot gather).
    virtual void doDeliverWaiting() {}
    virtual void doSetBaudRate(int baud) = 0; // only called while open
    // Asks the open device to hand on received bytes at once instead of holding them back:
    // many USB serial adapters wait up to 16 ms, and every record exchange would pay it.
    // True when granted; a device that refuses or cannot stays open as it is.
    virtual bool doRequestLowLatency() { return false; }
    virtual void doHoldReadsUntil(qint64 untilNs) { Q_UNUSED(untilNs); }
    // A layer whose device runs on a thread of its own sends a request there (see sendRequest)
    // and answers true; sent runs the bookkeeping of the put, then the caller's handler. By
    // default the request is sent here, step by step.
    virtual bool doSendRequest(const QByteArray &request, SentHandler sent)
    {
        Q_UNUSED(request);
        Q_UNUSED(sent);
        return false;
    }

    // For implementations: the parts of a request as one piece.
    static QByteArray joined(std::initializer_list<QByteArrayView> parts);
    // For implementations: bytes came in from the line.
    void deliver(const QByteArray &bytes);
    // The same, for bytes that arrived at a known time.
    void deliverAt(const QByteArray &bytes, qint64 arrivedNs);
    // For implementations: the device failed while open (unplugged, gone).
    void deviceLost(const QString &reason);

private:
    bool reopenIfOpen();
    // Entries are kept raw and formatted only when written: the trace sees every byte of a
    // download, so building text per byte would cost more than the download itself.
    struct TraceEntry {
        char direction; // 'T' sent, 'R' received
        quint8 byte;
    };
    struct LogEntry {
        qint64 ms;
        QString what;     // the operation, e.g. "Put"
        QByteArray bytes; // the bytes of a put or an arrival
        bool hasBytes;
    };
    void addLog(QString what, QByteArrayView bytes = {}, bool hasBytes = false);
    void addTrace(char direction, QByteArrayView bytes);
    static void appendTrace(QByteArray &out, const TraceEntry &e);
    static void appendLog(QByteArray &out, const LogEntry &e);
    QByteArray traceText() const;
    QByteArray logText() const;
    void writeTraceFiles();

    bool m_open = false;
    QString m_error;
    int m_portNumber = 0;
    QString m_devicePath;
    QString m_openDevice;
    bool m_lowLatency = false;
    int m_baudRate = 19200;
    int m_readThreshold = 1;
    qint64 m_arrivalNs = -1;
    PortChooser m_chooser;

    bool m_tracing = false;
    bool m_logging = false;
    QString m_traceFileName;
    QString m_logFileName;
    std::deque<TraceEntry> m_trace;
    std::deque<LogEntry> m_log;
    QElapsedTimer m_clock;
};

} // namespace tq
