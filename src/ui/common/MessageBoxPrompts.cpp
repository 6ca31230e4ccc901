// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/MessageBoxPrompts.h"

#include "app/DMTarn1.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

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

namespace {
Prompts::Answer warningQuestion(QWidget *parent, const QString &text,
                                QMessageBox::StandardButton defaultButton)
{
    ArrowWhileOpen arrow;
    QMessageBox box(QMessageBox::Warning, title(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setDefaultButton(defaultButton);
    // Without a button of its own, Escape and the close button would press No. A hidden one
    // takes them, so that putting the box aside is an answer of its own.
    QPushButton *aside = box.addButton(QMessageBox::Cancel);
    aside->hide();
    box.setEscapeButton(aside);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Yes))
        return Prompts::Answer::Yes;
    if (box.clickedButton() == box.button(QMessageBox::No))
        return Prompts::Answer::No;
    return Prompts::Answer::Dismissed;
}
} // namespace

bool MessageBoxPrompts::ask(const QString &text)
{
    return warningQuestion(m_parent, text, QMessageBox::No) == Answer::Yes;
}

Prompts::Answer MessageBoxPrompts::question(const QString &text)
{
    return warningQuestion(m_parent, text, QMessageBox::Yes);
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
