// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs tarnquillo-cli as a child process for the tests of its commands on log files.
#include "../common/ProgramRun.h"

#include <QTemporaryDir>

namespace tq::testing {

using CliRun = ProgramRun;

inline CliRun runCli(const QStringList &args)
{
    QProcessEnvironment env = programEnvironment();
    // Defaults follow the display settings: no settings file of the user's may change them.
    static const QTemporaryDir config;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    return runProgram(QStringLiteral(TQ_CLI_PATH), args, env);
}

} // namespace tq::testing
