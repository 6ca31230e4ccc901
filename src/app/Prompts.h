// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tq {

// How the core talks to the user: notices and Yes/No questions. The desktop program shows
// message boxes, the command-line tool prints and reads answers, tests script them.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void notice(const QString &text) = 0;
    // True only for Yes.
    virtual bool ask(const QString &text) = 0;
};

} // namespace tq
