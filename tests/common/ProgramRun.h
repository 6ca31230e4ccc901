// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs one of the programs (or a reader script) as a child process to its end, for the tests
// that start them, and hands back its exit code and output.
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <functional>

namespace tq::testing {

struct ProgramRun {
    int exitCode = -1; // -1: it crashed or did not end in time
    QByteArray out;
    QString err;
    double seconds = 0; // from its start to its end
};

// The caller's environment without its logging rules, so that a program's output is its own.
inline QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    return env;
}

// Standard input is the null device: with no terminal, questions count as No. `prepare` may set
// up the process further before it starts (a file-size limit, say).
inline ProgramRun runProgram(const QString &program, const QStringList &args,
                             const QProcessEnvironment &env = programEnvironment(),
                             int timeoutMs = 60000,
                             const std::function<void(QProcess &)> &prepare = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    if (prepare)
        prepare(p);
    QElapsedTimer clock;
    clock.start();
    p.start();
    ProgramRun r;
    if (!p.waitForFinished(timeoutMs)) {
        if (p.error() == QProcess::FailedToStart) {
            r.err = program + QStringLiteral(" did not start: ") + p.errorString();
            return r;
        }
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("no end within %1 s").arg(timeoutMs / 1000);
        return r;
    }
    r.seconds = clock.elapsed() / 1000.0;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace tq::testing
