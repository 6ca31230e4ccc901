// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/MessageBoxPrompts.h"

#include "app/DMTarn1.h"

#include <QApplication>
#include <QMessageBox>

namespace tq {

namespace {
// Keeps a question answerable under an hourglass: the arrow comes back while the box is open.
class ArrowWhileOpen {
public:
    // An override cursor already in place is the sign of a busy state; without one nothing is
    // pushed, and m_active makes the destructor pop exactly what was pushed.
    ArrowWhileOpen() : m_active(QApplication::overrideCursor() != nullptr)
    {
        if (m_active)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileOpen()
    {
        if (m_active)
            QApplication::restoreOverrideCursor();
    }

private:
    bool m_active;
};

QString title()
{
    return QString::fromLatin1(kApplicationTitle);
}
} // namespace

void MessageBoxPrompts::notice(const QString &text)
{
    ArrowWhileOpen arrow;
    QMessageBox::information(m_parent, title(), text, QMessageBox::Ok);
}

bool MessageBoxPrompts::ask(const QString &text)
{
    ArrowWhileOpen arrow;
    // No is the default button, so Enter pressed without choosing counts as a refusal.
    return QMessageBox::warning(m_parent, title(), text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

// Qt stacks override cursors, so this push needs its one pop in the destructor; an inner
// BusyCursor that ends leaves the outer hourglass up.
BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace tq
