// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Win32SerialPortLayer.h"

#include "link/LinkLog.h"

#include <QMutexLocker>

#include <windows.h>

namespace tq {

namespace {

QString systemMessage(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = n ? QString::fromWCharArray(text, int(n)).trimmed()
                        : QStringLiteral("system error %1").arg(code);
    if (text)
        ::LocalFree(text);
    if (message.endsWith(u'.'))
        message.chop(1);
    return message;
}

HANDLE handleOf(void *h)
{
    return static_cast<HANDLE>(h);
}

// One overlapped transfer, waited for: the calls block as plain ReadFile and WriteFile do,
// without serialising a read and a write on the same handle.
class Transfer {
public:
    Transfer() { m_ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Transfer()
    {
        if (m_ov.hEvent)
            ::CloseHandle(m_ov.hEvent);
    }
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;
    OVERLAPPED *get()
    {
        ::ResetEvent(m_ov.hEvent);
        m_ov.Offset = m_ov.OffsetHigh = 0;
        return &m_ov;
    }
    HANDLE event() const { return m_ov.hEvent; }
    bool ok() const { return m_ov.hEvent != nullptr; }

private:
    OVERLAPPED m_ov{};
};

} // namespace

Win32SerialPortLayer::Win32SerialPortLayer(QObject *parent) : SerialPortLayer(parent) {}

Win32SerialPortLayer::~Win32SerialPortLayer()
{
    close();
}

QString Win32SerialPortLayer::win32DeviceName(const QString &device)
{
    if (device.startsWith(QLatin1String("\\\\.\\")))
        return device;
    return QStringLiteral("\\\\.\\") + device;
}

bool Win32SerialPortLayer::doOpen(const QString &device, int baud, QString &error)
{
    const std::wstring name = win32DeviceName(device).toStdWString();
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)
            error = tr("Serial port %1 is in use by another program.").arg(device);
        else if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            error = tr("Cannot open serial port %1: there is no such port.").arg(device);
        else
            error = tr("Cannot open serial port %1: %2.").arg(device, systemMessage(code));
        return false;
    }
    m_handle = h;
    if (!applyLineSettings(baud, &error)) {
        error = tr("Cannot set up serial port %1: %2.").arg(device, error);
        ::CloseHandle(h);
        m_handle = nullptr;
        return false;
    }
    // A read returns at once with what is there, or after the wait with nothing; the reader
    // then looks whether it is to stop.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = 200;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 5000; // a stuck line fails the write, not the program
    if (!::SetCommTimeouts(h, &timeouts)) {
        error =
            tr("Cannot set up serial port %1: %2.").arg(device, systemMessage(::GetLastError()));
        ::CloseHandle(h);
        m_handle = nullptr;
        return false;
    }
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    m_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_lost = false;
    {
        QMutexLocker lock(&m_pendingLock);
        m_pending.clear();
        m_deliveryPosted = false;
    }
    m_reader = std::thread([this] { readLoop(); });
    return true;
}

bool Win32SerialPortLayer::applyLineSettings(int baud, QString *error)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handleOf(m_handle), &dcb)) {
        if (error)
            *error = systemMessage(::GetLastError());
        return false;
    }
    dcb.BaudRate = DWORD(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // DTR and RTS asserted where the device has them.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!::SetCommState(handleOf(m_handle), &dcb)) {
        if (error)
            *error = systemMessage(::GetLastError());
        return false;
    }
    return true;
}

void Win32SerialPortLayer::readLoop()
{
    Transfer read;
    if (!read.ok())
        return;
    const HANDLE h = handleOf(m_handle);
    const HANDLE stop = handleOf(m_stopEvent);
    const HANDLE waits[] = {read.event(), stop};
    char buffer[4096];
    // One read of size bytes into to, waited for; false when asked to stop or when the device
    // failed.
    const auto readSome = [&](char *to, DWORD size, DWORD &got) {
        got = 0;
        OVERLAPPED *ov = read.get();
        bool done = ::ReadFile(h, to, size, &got, ov);
        DWORD code = done ? 0 : ::GetLastError();
        if (!done && code == ERROR_IO_PENDING) {
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                ::CancelIo(h);
                ::GetOverlappedResult(h, ov, &got, TRUE);
                return false;
            }
            done = ::GetOverlappedResult(h, ov, &got, FALSE);
            code = done ? 0 : ::GetLastError();
        }
        if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
            return false;
        if (!done && code != ERROR_OPERATION_ABORTED) { // an abort is a purge of a read
            m_lost = true;
            const QString reason = systemMessage(code);
            QMetaObject::invokeMethod(
                this, [this, reason] { deviceLost(reason); }, Qt::QueuedConnection);
            return false;
        }
        return true;
    };
    for (;;) {
        // The first byte, waited for; then whatever else the driver holds, which is there at
        // once. (wine's serial reads wait for as many bytes as asked, whatever the time-outs
        // say; Windows returns early. One byte first suits both.)
        DWORD got = 0;
        if (!readSome(buffer, 1, got))
            return;
        if (got == 0)
            continue;
        qsizetype total = qsizetype(got);
        COMSTAT status{};
        DWORD errors = 0;
        if (::ClearCommError(h, &errors, &status) && status.cbInQue > 0) {
            const DWORD more = std::min<DWORD>(status.cbInQue, DWORD(sizeof buffer - 1));
            if (!readSome(buffer + 1, more, got))
                return;
            total += qsizetype(got);
        }
        QMutexLocker lock(&m_pendingLock);
        m_pending.append(buffer, total);
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            QMetaObject::invokeMethod(this, &Win32SerialPortLayer::deliverPending,
                                      Qt::QueuedConnection);
        }
    }
}

void Win32SerialPortLayer::deliverPending()
{
    QByteArray bytes;
    {
        QMutexLocker lock(&m_pendingLock);
        bytes.swap(m_pending);
        m_deliveryPosted = false;
    }
    if (!bytes.isEmpty())
        deliver(bytes);
}

void Win32SerialPortLayer::doClose()
{
    if (!m_handle)
        return;
    ::SetEvent(handleOf(m_stopEvent));
    if (m_reader.joinable())
        m_reader.join();
    ::CloseHandle(handleOf(m_handle));
    ::CloseHandle(handleOf(m_stopEvent));
    m_handle = nullptr;
    m_stopEvent = nullptr;
    QMutexLocker lock(&m_pendingLock);
    m_pending.clear(); // a queued delivery finds nothing
}

void Win32SerialPortLayer::doDeliverWaiting()
{
    deliverPending();
}

bool Win32SerialPortLayer::doFlushInput()
{
    // What was read is handed on first, so that the link counts it as stray bytes of the
    // exchange that just ended; the driver's queue is then dropped.
    deliverPending();
    return m_handle && ::PurgeComm(handleOf(m_handle), PURGE_RXCLEAR);
}

bool Win32SerialPortLayer::doFlushOutput()
{
    return m_handle && ::PurgeComm(handleOf(m_handle), PURGE_TXCLEAR);
}

bool Win32SerialPortLayer::doPut(QByteArrayView bytes)
{
    if (!m_handle || m_lost)
        return false;
    Transfer write;
    if (!write.ok())
        return false;
    while (!bytes.isEmpty()) {
        DWORD sent = 0;
        OVERLAPPED *ov = write.get();
        const DWORD size = DWORD(std::min<qsizetype>(bytes.size(), 1 << 16));
        bool done = ::WriteFile(handleOf(m_handle), bytes.data(), size, &sent, ov);
        if (!done && ::GetLastError() == ERROR_IO_PENDING)
            done = ::GetOverlappedResult(handleOf(m_handle), ov, &sent, TRUE);
        if (!done || sent == 0) {
            qCWarning(lcLink) << "serial write failed:" << systemMessage(::GetLastError());
            return false;
        }
        bytes = bytes.sliced(sent);
    }
    return true;
}

void Win32SerialPortLayer::doSetBaudRate(int baud)
{
    QString error;
    if (!applyLineSettings(baud, &error))
        qCWarning(lcLink) << "cannot set" << baud << "baud:" << error;
}

} // namespace tq
