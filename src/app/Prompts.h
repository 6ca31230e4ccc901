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
    // True only for Yes: a box put aside (Escape, its close button) counts as No.
    virtual bool ask(const QString &text) = 0;

    enum class Answer { Yes, No, Dismissed };
    // A question whose No loses something (the save question on closing): a box put aside is
    // neither answer, so the caller can treat it like the answer that loses nothing. Where
    // nothing can be put aside, it is the answer of ask().
    virtual Answer question(const QString &text) { return ask(text) ? Answer::Yes : Answer::No; }
};

} // namespace tq
