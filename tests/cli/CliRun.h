// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs tarnquillo-cli as a child process for the tests of its commands on log files.
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace tq::testing {

struct CliRun {
    int exitCode = -1; // -1: it crashed or did not end within a minute
    QByteArray out;
    QString err;
};

inline CliRun runCli(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    // Defaults follow the display settings: no settings file of the user's may change them.
    static const QTemporaryDir config;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(TQ_CLI_PATH));
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    CliRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace tq::testing
