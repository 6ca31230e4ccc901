// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliPrompts.h"

#include "common/Platform.h"

#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

namespace tq::cli {

// Puts notices, questions and download progress on stderr, which leaves stdout to the commands'
// results. Whether a terminal is attached is tested once, when CliPrompts or ProgressPrinter is
// constructed, and decides how each behaves from then on. A bar drawn by update() leaves its line
// open, so finish() has to follow the last update() before other text goes out.
bool stdinIsTerminal()
{
    return isTerminal(stdin);
}

bool stderrIsTerminal()
{
    return isTerminal(stderr);
}

CliPrompts::CliPrompts(bool assumeYes) : m_assumeYes(assumeYes), m_interactive(stdinIsTerminal()) {}

void CliPrompts::notice(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

bool CliPrompts::ask(const QString &text)
{
    if (m_assumeYes) {
        std::fprintf(stderr, "%s yes (--yes)\n", qPrintable(text));
        return true;
    }
    if (!m_interactive) {
        std::fprintf(stderr, "%s no (no terminal to ask; pass --yes)\n", qPrintable(text));
        return false;
    }
    std::fprintf(stderr, "%s [y/N] ", qPrintable(text));
    std::fflush(stderr);
    std::string line;
    // End of input counts as No, like an empty line.
    if (!std::getline(std::cin, line))
        return false;
    return line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES";
}

ProgressPrinter::ProgressPrinter() : m_terminal(stderrIsTerminal()) {}

void ProgressPrinter::update(const DownloadProgress &p)
{
    // The records read can pass the estimate; the larger of the two keeps share at 1 or less, so
    // width - filled cannot go negative below.
    const qsizetype total = std::max(p.estimatedTotal, p.records);
    const double share = total > 0 ? double(p.records) / double(total) : 0.0;
    const int left = int(p.secondsLeft + 0.5);
    if (m_terminal) {
        constexpr int width = 30;
        const int filled = int(share * width);
        std::fprintf(stderr, "\r[%s%s] %lld/%lld records  %.0f rec/s  %d:%02d left ",
                     std::string(std::size_t(filled), '#').c_str(),
                     std::string(std::size_t(width - filled), ' ').c_str(),
                     static_cast<long long>(p.records), static_cast<long long>(total),
                     p.recordsPerSecond, left / 60, left % 60);
        m_drawn = true;
        return;
    }
    const int decile = int(share * 10);
    // One line per new tenth: 37 of 100 records give decile 3 and print 30%, and nothing more
    // until 40.
    if (decile > m_lastDecile) {
        m_lastDecile = decile;
        std::fprintf(stderr, "%d%%: %lld records, %.0f rec/s\n", decile * 10,
                     static_cast<long long>(p.records), p.recordsPerSecond);
    }
}

void ProgressPrinter::finish()
{
    if (m_drawn)
        std::fprintf(stderr, "\n");
    m_drawn = false;
}

} // namespace tq::cli
