// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Commands.h"

#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace tq::cli {

// A finding of this severity or worse was found, with --fail-on.
inline constexpr int FindingsFound = 3;

// The subcommands that read a log for the moments that matter: check, pulls and delay.
class FindingsCommands {
public:
    void add(CLI::App &app);
    // The exit code of the subcommand that was chosen, or none when it was another.
    std::optional<int> run(const GlobalOptions &g) const;

private:
    CLI::App *m_check = nullptr, *m_pulls = nullptr, *m_delay = nullptr;
    std::string m_file, m_checksFile, m_channelsFile, m_failOn;
    double m_throttle = 90.0;
};

} // namespace tq::cli
