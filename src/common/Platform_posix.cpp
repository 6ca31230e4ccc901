// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Platform.h"

#include <QSocketNotifier>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace tq {

// Answers terminal and user queries through POSIX calls and turns SIGINT into a Qt signal. The
// handler puts a byte into a process-wide pipe, whose read end wakes a notifier that emits
// interrupted(). The watcher's thread must therefore run an event loop.
bool isTerminal(std::FILE *stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

void setBinaryStandardStreams() {}

QString currentUserName()
{
    if (const passwd *pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

namespace {
// A signal handler may only write to a pipe; the notifier reads it on the watcher's thread.
int g_interruptPipe[2] = {-1, -1};
void onInterrupt(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_interruptPipe[1], &c, 1);
}
} // namespace

struct InterruptWatcher::Posix {
    QSocketNotifier *notifier = nullptr;
    void (*previous)(int) = SIG_DFL;
};

InterruptWatcher::InterruptWatcher(QObject *parent) : QObject(parent)
{
    // An open pipe also marks the slot as taken: a second watcher stops here with m_posix null, so
    // its destructor leaves the first one's pipe alone.
    if (g_interruptPipe[0] >= 0 || ::pipe(g_interruptPipe) != 0)
        return;
    m_posix = new Posix;
    m_posix->notifier = new QSocketNotifier(g_interruptPipe[0], QSocketNotifier::Read, this);
    connect(m_posix->notifier, &QSocketNotifier::activated, this, [this] {
        char c;
        [[maybe_unused]] auto n = ::read(g_interruptPipe[0], &c, 1);
        emit interrupted();
    });
    m_posix->previous = std::signal(SIGINT, onInterrupt);
    m_watching = true;
}

InterruptWatcher::~InterruptWatcher()
{
    if (!m_posix)
        return;
    // Comes before the closes, or a late SIGINT would write to a closed descriptor.
    std::signal(SIGINT, m_posix->previous);
    m_posix->notifier->setEnabled(false);
    ::close(g_interruptPipe[0]);
    ::close(g_interruptPipe[1]);
    // Lets a later watcher pass the constructor's check.
    g_interruptPipe[0] = g_interruptPipe[1] = -1;
    delete m_posix;
}

} // namespace tq
