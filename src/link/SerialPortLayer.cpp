// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SerialPortLayer.h"

#include "common/LogThreshold.h"
#include "common/Platform.h"
#include "common/SaveFile.h"
#include "link/LinkLog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace tq {

// Keeps the state, log and trace of a serial port and leaves the device work to the do*()
// functions of a subclass. open() settles which device to use and starts fresh records; sends and
// flushes need an open port and are recorded around the matching do*() call. Received bytes take
// the other way: the subclass calls deliver(), which records them and emits bytesArrived. close()
// ends the session by writing the records to their files, and deviceLost() goes through it too.
Q_LOGGING_CATEGORY(lcLink, "tq.link", kLogThreshold)

SerialPortLayer::SerialPortLayer(QObject *parent) : QObject(parent)
{
    // Log times count from construction, not from open(), so a reopened port's log does not start
    // at zero.
    m_clock.start();
}

SerialPortLayer::~SerialPortLayer()
{
    // Subclasses close their device in their own destructor; this only catches the rest.
    if (m_open) {
        // The subclass part is already destroyed here, so doClose() can no longer be called; just
        // the records are written, and closed() is not emitted.
        m_open = false;
        writeTraceFiles();
    }
}

QString SerialPortLayer::deviceForPortNumber(int portNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    // Numbers start at 1 but ttyS devices at 0: port 3 is COM3 on Windows and /dev/ttyS2 here.
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

QString SerialPortLayer::noAccessMessage(const QString &device, const QString &group,
                                         const QString &user)
{
    // The three-argument arg() fills all places in one pass, so a "%2" inside a device name is not
    // replaced in turn.
    return tr("Cannot open serial port %1: permission denied. The port belongs to the group "
              "\"%2\", and this program does not run as a member of it. Add your user to the "
              "group with\n"
              "    sudo usermod -a -G %2 %3\n"
              "then log out and back in for the change to take effect.")
        .arg(device, group, user);
}

QString SerialPortLayer::noAccessMessage(const QString &device)
{
    QString group = QFileInfo(device).group();
    if (group.isEmpty())
        group = QStringLiteral("dialout");
    QString user = currentUserName();
    if (user.isEmpty())
        user = QStringLiteral("$USER");
    return noAccessMessage(device, group, user);
}

bool SerialPortLayer::open()
{
    if (m_open)
        return true;
    m_error.clear();
    QString device = m_devicePath;
    if (device.isEmpty()) {
        // Only reached without a device path, which takes precedence over the number.
        if (m_portNumber > 0) {
            device = deviceForPortNumber(m_portNumber);
        } else if (m_portNumber < 0) {
            m_error = tr("Invalid serial port number %1.").arg(m_portNumber);
            return false;
        } else if (!m_chooser) {
            m_error = tr("No serial port selected: port number 0 needs a port to be chosen.");
            return false;
        } else {
            device = m_chooser();
            if (device.isEmpty()) {
                m_error = tr("No serial port selected.");
                return false;
            }
            // The chosen port is kept, so a reopen does not ask again.
            m_devicePath = device;
        }
    }

    QString error;
    if (!doOpen(device, m_baudRate, error)) {
        m_error = error.isEmpty() ? tr("Cannot open serial port %1.").arg(device) : error;
        qCDebug(lcLink) << "open failed:" << m_error;
        return false;
    }
    // Set only once the device is open: deliver() drops bytes while this is false.
    m_open = true;
    m_openDevice = device;
    m_readThreshold = 1; // a fresh device hands on every byte
    // Each successful open discards the records of the session before; a failed one leaves them
    // readable.
    m_trace.clear();
    m_log.clear();
    // Asked before the first log entry, because that entry states the answer.
    m_lowLatency = doRequestLowLatency();
    addLog(QStringLiteral("Open %1 at %2 baud%3")
               .arg(device)
               .arg(m_baudRate)
               .arg(m_lowLatency ? QStringLiteral(", low latency") : QString()));
    qCDebug(lcLink) << "port open on" << device << "at" << m_baudRate << "baud"
                    << (m_lowLatency ? "with low latency" : "without low latency");
    emit opened();
    return true;
}

void SerialPortLayer::close()
{
    if (!m_open)
        return;
    // m_open is still true during this call, so bytes the device hands on while closing are still
    // recorded and emitted.
    doClose();
    m_open = false;
    m_lowLatency = false;
    // Logged before the files are written, so that the log file ends with this entry.
    addLog(QStringLiteral("Close"));
    writeTraceFiles();
    qCDebug(lcLink) << "port closed:" << m_openDevice;
    m_openDevice.clear();
    // Emitted last: a handler sees a closed port with no open device and may open it again.
    emit closed();
}

bool SerialPortLayer::setOpen(bool open)
{
    if (!open) {
        close();
        return true;
    }
    // The parameter hides the method name, hence this->.
    return this->open();
}

bool SerialPortLayer::reopenIfOpen()
{
    // A closed port counts as success; the new setting simply waits for the next open().
    if (!m_open)
        return true;
    close();
    return open();
}

bool SerialPortLayer::setPortNumber(int portNumber)
{
    if (portNumber == m_portNumber)
        return true;
    m_portNumber = portNumber;
    // With a device path set, the number does not decide the device, so it is stored without
    // disturbing the open port.
    return m_devicePath.isEmpty() ? reopenIfOpen() : true;
}

bool SerialPortLayer::setDevicePath(const QString &path)
{
    if (path == m_devicePath)
        return true;
    m_devicePath = path;
    return reopenIfOpen();
}

void SerialPortLayer::setBaudRate(int baud)
{
    // Kept even while closed, since open() passes it to doOpen().
    m_baudRate = baud;
    if (m_open) {
        doSetBaudRate(baud);
        addLog(QStringLiteral("Baud %1").arg(baud));
    }
}

bool SerialPortLayer::flushInput()
{
    if (!m_open)
        return false;
    // Logged first, so that bytes handed on during the flush appear after it in the log.
    addLog(QStringLiteral("Flush input"));
    return doFlushInput();
}

bool SerialPortLayer::deliverWaiting()
{
    if (!m_open)
        return false;
    doDeliverWaiting();
    return true;
}

bool SerialPortLayer::flushOutput()
{
    if (!m_open)
        return false;
    addLog(QStringLiteral("Flush output"));
    return doFlushOutput();
}

bool SerialPortLayer::put(QByteArrayView bytes)
{
    if (!m_open)
        return false;
    // Recorded before the device is asked, so a put it refuses appears in the records as well.
    addTrace('T', bytes);
    addLog(QStringLiteral("Put"), bytes, true);
    return doPut(bytes);
}

bool SerialPortLayer::put(std::initializer_list<QByteArrayView> parts)
{
    if (!m_open)
        return false;
    for (QByteArrayView part : parts) {
        addTrace('T', part);
        addLog(QStringLiteral("Put"), part, true);
    }
    return doPutParts(parts);
}

bool SerialPortLayer::sendRequest(std::initializer_list<QByteArrayView> parts, SentHandler sent)
{
    if (!m_open)
        return false;
    // The put is traced and logged as it goes out, after what the flush handed on.
    std::vector<QByteArray> copies;
    // The views may no longer be valid when the handler runs later, so the handler owns copies of
    // the bytes.
    copies.reserve(parts.size());
    for (QByteArrayView part : parts)
        copies.push_back(part.toByteArray());
    // sent is copied, not moved, because the step-by-step path below still needs it.
    auto putDone = [this, copies = std::move(copies), sent](qint64 sentNs) {
        for (const QByteArray &part : copies) {
            addTrace('T', part);
            addLog(QStringLiteral("Put"), part, true);
        }
        sent(sentNs);
    };
    // True means the subclass has taken over the flushes and the put, and runs putDone itself.
    if (doSendRequest(joined(parts), putDone)) {
        addLog(QStringLiteral("Flush output"));
        addLog(QStringLiteral("Flush input"));
        return true;
    }
    (void)flushOutput();
    (void)flushInput();
    if (!m_open)
        return false; // the flush found the device gone
    // Runs the caller's handler directly, as put() does its own recording and putDone would record
    // the parts twice. It comes before the put so that the caller is prepared before any reply can
    // arrive.
    sent(-1);
    return put(parts);
}

bool SerialPortLayer::doPutParts(std::initializer_list<QByteArrayView> parts)
{
    for (QByteArrayView part : parts) {
        // Stops at the first refusal; parts before it have already gone to the device.
        if (!doPut(part))
            return false;
    }
    return true;
}

QByteArray SerialPortLayer::joined(std::initializer_list<QByteArrayView> parts)
{
    QByteArray whole;
    for (QByteArrayView part : parts)
        whole += part;
    return whole;
}

void SerialPortLayer::setReadThreshold(int bytes)
{
    // Out-of-range requests are pulled in: 0 becomes 1 and 300 becomes 255.
    bytes = std::clamp(bytes, 1, 255);
    // A request made while closed is dropped, not remembered. An unchanged value never reaches the
    // device.
    if (!m_open || bytes == m_readThreshold)
        return;
    m_readThreshold = bytes;
    doSetReadThreshold(bytes);
}

void SerialPortLayer::deliver(const QByteArray &bytes)
{
    if (!m_open || bytes.isEmpty())
        return;
    // Recorded before the signal, so an answer sent from a receiver's slot follows the bytes that
    // caused it.
    addTrace('R', bytes);
    addLog(QStringLiteral("Received"), bytes, true);
    emit bytesArrived(bytes);
}

void SerialPortLayer::deliverAt(const QByteArray &bytes, qint64 arrivedNs)
{
    m_arrivalNs = arrivedNs;
    deliver(bytes);
    // The time holds only during the emission; a slot that runs later through a queued connection
    // reads -1.
    m_arrivalNs = -1;
}

void SerialPortLayer::deviceLost(const QString &reason)
{
    if (!m_open)
        return;
    // close() leaves m_error alone, so handlers of closed() can still read the reason; the next
    // open() of the closed port clears it.
    m_error = reason;
    addLog(QStringLiteral("Device lost: %1").arg(reason));
    qCWarning(lcLink) << "serial device lost:" << reason;
    close();
}

void SerialPortLayer::addLog(QString what, QByteArrayView bytes, bool hasBytes)
{
    if (!m_logging)
        return;
    // The view is copied, as the entry outlives the caller's buffer. A put is one entry here
    // whatever its length, while the trace counts single bytes.
    m_log.push_back({m_clock.elapsed(), std::move(what), bytes.toByteArray(), hasBytes});
    while (m_log.size() > std::size_t(TraceCapacity))
        m_log.pop_front();
}

void SerialPortLayer::addTrace(char direction, QByteArrayView bytes)
{
    if (!m_tracing)
        return;
    // One entry per character, as the line saw it.
    for (char b : bytes)
        m_trace.push_back({direction, quint8(b)});
    // Trimmed after the whole block: 12000 bytes into an empty trace leave the last 10000.
    while (m_trace.size() > std::size_t(TraceCapacity))
        m_trace.pop_front();
}

// The files are built as bytes, not through QString formatting: they hold up to twice
// TraceCapacity entries and are written every time the port closes.
void SerialPortLayer::appendTrace(QByteArray &out, const TraceEntry &e)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out += e.direction;
    out += ' ';
    // The byte is unsigned, so both halves index 0 to 15: 0x4F gives "4F".
    out += digits[e.byte >> 4];
    out += digits[e.byte & 0xF];
}

void SerialPortLayer::appendLog(QByteArray &out, const LogEntry &e)
{
    // Seconds with three decimals, right-aligned in ten characters.
    const QByteArray seconds = QByteArray::number(e.ms / 1000) + '.' +
                               QByteArray::number(e.ms % 1000).rightJustified(3, '0');
    // 12345 ms becomes "12.345" with four spaces before it; 5 ms gives "0.005". Longer times are
    // not cut.
    out += seconds.rightJustified(10, ' ');
    out += ' ';
    out += e.what.toUtf8();
    // The flag tells an empty put, written as "Put 0: ", from an operation without bytes. Two
    // bytes give "Put 2: C4 0F".
    if (e.hasBytes) {
        out += ' ';
        out += QByteArray::number(e.bytes.size());
        out += ": ";
        out += e.bytes.toHex(' ').toUpper();
    }
}

QStringList SerialPortLayer::traceEntries() const
{
    QStringList out;
    out.reserve(qsizetype(m_trace.size()));
    QByteArray line;
    for (const TraceEntry &e : m_trace) {
        line.clear();
        appendTrace(line, e);
        out << QString::fromLatin1(line);
    }
    return out;
}

QStringList SerialPortLayer::logEntries() const
{
    QStringList out;
    out.reserve(qsizetype(m_log.size()));
    QByteArray line;
    for (const LogEntry &e : m_log) {
        line.clear();
        appendLog(line, e);
        // UTF-8, unlike the trace, because operation texts can hold a device name or a reason in
        // any script.
        out << QString::fromUtf8(line);
    }
    return out;
}

QByteArray SerialPortLayer::traceText() const
{
    // Consecutive characters of one direction share a line: "T 00 C4 0F 00 00".
    QByteArray text;
    // Three characters per byte plus some room for direction changes; only an estimate, the text
    // grows if needed.
    text.reserve(qsizetype(m_trace.size()) * 3 + 64);
    char current = 0;
    QByteArray entry;
    for (const TraceEntry &e : m_trace) {
        entry.clear();
        appendTrace(entry, e);
        if (e.direction != current) {
            // Zero means no line has begun, so the text does not start with a line break. T 4F, T
            // 50, R 06 gives "T 4F 50" and then "R 06" on a line of its own.
            if (current)
                text += '\n';
            current = e.direction;
            text += entry;
        } else {
            text += entry.sliced(1); // " 4F"
        }
    }
    if (!m_trace.empty())
        text += '\n';
    return text;
}

QByteArray SerialPortLayer::logText() const
{
    QByteArray text;
    text.reserve(qsizetype(m_log.size()) * 40);
    for (const LogEntry &e : m_log) {
        appendLog(text, e);
        text += '\n';
    }
    return text;
}

QString SerialPortLayer::resolveTraceFile(const QString &name)
{
    if (QFileInfo(name).isAbsolute())
        return name;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir(folder).filePath(name);
}

void SerialPortLayer::writeTraceFiles()
{
    // An empty name means no file. A failed write is only logged as a warning, so closing goes on.
    const auto write = [](const QString &name, const QByteArray &text) {
        if (name.isEmpty())
            return;
        const QString path = resolveTraceFile(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (QString cause; !saveWholeFile(path, text, &cause))
            qCWarning(lcLink) << "cannot write" << path << cause;
    };
    // The switch counts as it stands at closing: entries gathered before tracing was turned off
    // are not written.
    if (m_tracing)
        write(m_traceFileName, traceText());
    if (m_logging)
        write(m_logFileName, logText());
}

} // namespace tq
