// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Prompts.h"

#include <QPointer>

class QWidget;

namespace tq {

// Prompts as the desktop program shows them: notices in a plain message box with OK, questions
// in a warning box with Yes and No (only Yes goes ahead), both titled with the application
// title. Escape and the box's close button put a question aside: ask() takes that as No,
// question() tells it apart. The busy cursor is lifted while a box is open so the user can
// answer it.
class MessageBoxPrompts : public Prompts {
public:
    explicit MessageBoxPrompts(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    void notice(const QString &text) override;
    bool ask(const QString &text) override;
    // Enter takes Yes here: No is the answer that loses something.
    Answer question(const QString &text) override;

private:
    QPointer<QWidget> m_parent;
};

// The application-wide busy (hourglass) cursor for the lifetime of the object; nests.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace tq
