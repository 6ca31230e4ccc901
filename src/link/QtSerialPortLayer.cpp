// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/QtSerialPortLayer.h"

#include "link/LinkLog.h"
#include "link/PortLock.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#endif

namespace tq {

namespace {

// A device that exists but that this user may not read and write: the usual case is a user
// who is not in the group that owns the serial ports.
bool lacksAccess(const QString &device)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    return ::access(path.constData(), F_OK) == 0 && ::access(path.constData(), R_OK | W_OK) != 0 &&
           errno == EACCES;
#else
    Q_UNUSED(device);
    return false;
#endif
}

bool isPseudoTerminal(int fd)
{
#ifdef Q_OS_LINUX
    // The slave ends of Unix 98 pseudo-terminals have majors 136 to 143.
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::major(st.st_rdev) >= 136 &&
           ::major(st.st_rdev) <= 143;
#else
    Q_UNUSED(fd);
    return false;
#endif
}

} // namespace

QtSerialPortLayer::QtSerialPortLayer(QObject *parent) : SerialPortLayer(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialPortLayer::readArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPortLayer::portError);
}

QtSerialPortLayer::~QtSerialPortLayer()
{
    close();
}

bool QtSerialPortLayer::doOpen(const QString &device, int baud, QString &error)
{
    // A lock that names a process which no longer runs goes first; one that names a running
    // program is honoured even where QSerialPort would not see it.
    if (!clearStalePortLock(device, &error))
        return false;
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        if (lacksAccess(device))
            error = noAccessMessage(device);
        else if (m_port.error() == QSerialPort::PermissionError &&
                 QFile::exists(portLockFilePath(device)))
            error = portInUseMessage(device, readPortLock(portLockFilePath(device)));
        else
            error = tr("Cannot open serial port %1: %2").arg(device, m_port.errorString());
        m_port.clearError();
        return false;
    }
    const bool lineOk = m_port.setBaudRate(baud) && m_port.setDataBits(QSerialPort::Data8) &&
                        m_port.setParity(QSerialPort::NoParity) &&
                        m_port.setStopBits(QSerialPort::OneStop) &&
                        m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!lineOk) {
        error = tr("Cannot set up serial port %1: %2").arg(device, m_port.errorString());
        m_port.clearError();
        m_port.close();
        return false;
    }
    // Pseudo-terminals and some adapters have no modem lines; the link works without them.
    if (!m_port.setDataTerminalReady(true) || !m_port.setRequestToSend(true)) {
        qCDebug(lcLink) << "DTR/RTS not available on" << device;
        m_port.clearError();
    }
    m_port.clear(QSerialPort::AllDirections);
#ifdef Q_OS_LINUX
    m_pseudoTerminal = isPseudoTerminal(int(m_port.handle()));
    m_terminalSettingsRead = false;
#endif
    return true;
}

void QtSerialPortLayer::doClose()
{
    m_port.close();
    m_port.clearError();
}

void QtSerialPortLayer::doDeliverWaiting()
{
    if (m_port.bytesAvailable() > 0)
        readArrived();
#ifdef Q_OS_UNIX
    // Read straight from the device until it is empty: a non-blocking read returns whatever
    // is there, however few against a raised read threshold.
    QByteArray waiting;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(int(m_port.handle()), buffer, sizeof buffer);
        if (n > 0)
            waiting.append(buffer, n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    if (!waiting.isEmpty())
        deliver(waiting);
#else
    if (m_port.waitForReadyRead(0))
        readArrived();
    m_port.clearError(); // a poll that found nothing reports a time-out
#endif
}

bool QtSerialPortLayer::doFlushInput()
{
    // Bytes already handed on are no longer ours; this drops the rest. They are handed on
    // first, so that the link can count them as stray bytes of the exchange that just ended
    // rather than lose sight of them.
#ifdef Q_OS_UNIX
    // Reading is the flush: a discard after it would drop, uncounted, any byte that came in
    // between.
    doDeliverWaiting();
    return true;
#else
    if (m_port.bytesAvailable() > 0)
        readArrived();
    if (m_port.waitForReadyRead(0))
        readArrived();
    m_port.clearError(); // a poll that found nothing reports a time-out
    const bool ok = m_port.clear(QSerialPort::Input);
    m_port.clearError();
    return ok;
#endif
}

bool QtSerialPortLayer::doFlushOutput()
{
    // Clearing the error reports it (as "no error") to every listener: only after a failure.
    const bool ok = m_port.clear(QSerialPort::Output);
    if (!ok)
        m_port.clearError();
    return ok;
}

bool QtSerialPortLayer::doPut(QByteArrayView bytes)
{
#ifdef Q_OS_UNIX
    // Straight to the device when nothing waits in Qt's buffer: the bytes leave now, and Qt
    // arms no write notification for bytes already gone (an extra wake-up per request).
    if (m_port.bytesToWrite() == 0) {
        const int fd = int(m_port.handle());
        while (!bytes.isEmpty()) {
            const ssize_t n = ::write(fd, bytes.data(), size_t(bytes.size()));
            if (n > 0)
                bytes = bytes.sliced(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // the device is full or failed: Qt queues the rest or reports the error
        }
        if (bytes.isEmpty())
            return true;
    }
#endif
    if (m_port.write(bytes.data(), bytes.size()) != bytes.size())
        return false;
    // Hand the bytes to the device now: a flush or a pause that follows must find them there,
    // not waiting in Qt's buffer for the event loop.
    m_port.flush();
    return true;
}

bool QtSerialPortLayer::doPutParts(std::initializer_list<QByteArrayView> parts)
{
    return doPut(joined(parts));
}

void QtSerialPortLayer::doSetReadThreshold(int bytes)
{
#ifdef Q_OS_LINUX
    if (!m_pseudoTerminal)
        return;
    // In raw mode with no inter-byte timer, a read-readiness wait ends once this many bytes
    // are there; a non-blocking read still returns whatever has come. The settings are read
    // once per open (and after a speed change), not before every change.
    const int fd = int(m_port.handle());
    if (!m_terminalSettingsRead) {
        if (::tcgetattr(fd, &m_terminalSettings) != 0)
            return;
        m_terminalSettingsRead = true;
    }
    m_terminalSettings.c_cc[VMIN] = cc_t(bytes);
    m_terminalSettings.c_cc[VTIME] = 0;
    (void)::tcsetattr(fd, TCSANOW, &m_terminalSettings);
#else
    Q_UNUSED(bytes);
#endif
}

void QtSerialPortLayer::doSetBaudRate(int baud)
{
#ifdef Q_OS_LINUX
    m_terminalSettingsRead = false; // the speed is in them
#endif
    if (!m_port.setBaudRate(baud)) {
        qCWarning(lcLink) << "cannot set" << baud << "baud:" << m_port.errorString();
        m_port.clearError();
    }
}

bool QtSerialPortLayer::doRequestLowLatency()
{
#ifdef Q_OS_LINUX
    // Pseudo-terminals and many built-in ports refuse these requests; that is not an error.
    const int fd = int(m_port.handle());
    serial_struct serial{};
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    if (!(serial.flags & ASYNC_LOW_LATENCY)) {
        serial.flags |= ASYNC_LOW_LATENCY;
        if (::ioctl(fd, TIOCSSERIAL, &serial) != 0 || ::ioctl(fd, TIOCGSERIAL, &serial) != 0)
            return false;
    }
    return (serial.flags & ASYNC_LOW_LATENCY) != 0;
#else
    return false;
#endif
}

void QtSerialPortLayer::readArrived()
{
    const QByteArray bytes = m_port.readAll();
    if (!bytes.isEmpty())
        deliver(bytes);
}

void QtSerialPortLayer::portError(QSerialPort::SerialPortError error)
{
    // A device that went away shows as a resource error, or (a pseudo-terminal whose other
    // end closed) as reads that keep failing; either way the port is of no further use, and
    // leaving it open would spin on the failing reads.
    const bool lost = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    if (!lost || !m_port.isOpen() || m_closePending)
        return;
    m_closePending = true;
    const QString reason = m_port.errorString();
    // Closed from the event loop, not from inside QSerialPort's own notification.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            m_closePending = false;
            deviceLost(reason);
        },
        Qt::QueuedConnection);
}

} // namespace tq
