// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Platform.h"

#include <QPointer>

#include <atomic>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace tq {

bool isTerminal(std::FILE *stream)
{
    return ::_isatty(::_fileno(stream)) != 0;
}

void setBinaryStandardStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

QString currentUserName()
{
    wchar_t name[256];
    DWORD size = DWORD(std::size(name));
    if (::GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, int(size) - 1);
    return qEnvironmentVariable("USERNAME");
}

namespace {
// The console calls its control handler on a thread of its own: the watcher is reached there
// through a queued call, never touched directly.
std::atomic<InterruptWatcher *> g_watcher{nullptr};
BOOL WINAPI onConsoleControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE; // closing the console or logging off still ends the process
    InterruptWatcher *w = g_watcher.load();
    if (!w)
        return FALSE;
    QMetaObject::invokeMethod(w, &InterruptWatcher::interrupted, Qt::QueuedConnection);
    return TRUE;
}
} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent) : QObject(parent)
{
    InterruptWatcher *none = nullptr;
    if (!g_watcher.compare_exchange_strong(none, this))
        return;
    m_watching = ::SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
    if (!m_watching)
        g_watcher.store(nullptr);
}

InterruptWatcher::~InterruptWatcher()
{
    if (!m_watching)
        return;
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    g_watcher.store(nullptr);
}

} // namespace tq
