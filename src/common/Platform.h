// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the operating system does differently, behind one interface: Platform_posix.cpp for
// Linux and the other Unix systems, Platform_win.cpp for Windows. Code elsewhere stays portable.

#include <QObject>
#include <QString>

#include <cstdio>

namespace tq {

// Whether a standard stream is a terminal (a console window on Windows).
bool isTerminal(std::FILE *stream);

// Standard output and error write their bytes as given: on Windows they would otherwise turn
// every "\n" into "\r\n". Elsewhere nothing changes.
void setBinaryStandardStreams();

// The login name of the user this process runs as; empty when the system does not say.
QString currentUserName();

// Ctrl+C for a long command: while one of these lives, an interrupt from the terminal does not
// end the process but emits interrupted() on this object's thread (a signal handler on Unix,
// the console control handler on Windows). One at a time.
class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;
    // False when the system refused the handler; interrupts then end the process as usual.
    bool isWatching() const { return m_watching; }

signals:
    void interrupted();

private:
    bool m_watching = false;
    struct Posix;
    Posix *m_posix = nullptr; // Unix only: the self-pipe and its notifier
};

} // namespace tq
