// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/LogDownload.h"
#include "app/Prompts.h"

#include <cstdio>

namespace tq::cli {

// Prompts on a terminal: notices go to stderr; a question is answered Yes by --yes, asked on
// the terminal when stdin is one, and counts as No otherwise.
class CliPrompts : public Prompts {
public:
    explicit CliPrompts(bool assumeYes);
    void notice(const QString &text) override;
    bool ask(const QString &text) override;

private:
    bool m_assumeYes;
    bool m_interactive;
};

// Download progress on stderr: a bar redrawn in place on a terminal, a line every 10 %
// otherwise.
class ProgressPrinter {
public:
    ProgressPrinter();
    void update(const DownloadProgress &p);
    void finish();

private:
    bool m_terminal;
    int m_lastDecile = -1;
    bool m_drawn = false;
};

bool stdinIsTerminal();
bool stderrIsTerminal();

} // namespace tq::cli
