// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/config/EcuBinding.h"

#include "app/Prompts.h"
#include "common/ScopeExit.h"
#include "ui/common/UiLog.h"

#include <QPalette>
#include <QWidget>

namespace tq {

// Holds what the ECU-bound controls share: the outcome colour, the write bracket and the reporting
// of exceptions. Red is painted through the widget's palette, and another colour hands the look
// back to the style.
void TEcuBinding::SetColor(TControlColor color)
{
    m_color = color;
    if (color != clRed) {
        // The style's own colours: the window colour of a list, the face of a button.
        m_self->setPalette(QPalette());
        m_self->setAutoFillBackground(false);
        return;
    }
    QPalette p = m_self->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
        p.setColor(role, Qt::red);
    m_self->setPalette(p);
    m_self->setAutoFillBackground(true);
}

void TEcuBinding::runWriteGesture(const std::function<void()> &write)
{
    {
        m_writing = true;
        // Clears the flag before OnWriteEnded is raised, so the handler sees Writing() as false.
        // If write() throws, the flag is cleared but OnWriteEnded is not raised.
        const ScopeExit done([this] { m_writing = false; });
        write();
    }
    if (OnWriteEnded)
        OnWriteEnded();
}

void TEcuBinding::showException(const std::exception &e) const
{
    const QString text = QString::fromLocal8Bit(e.what());
    qCWarning(lcUi) << m_self->objectName() << text;
    if (m_prompts)
        m_prompts->notice(text);
}

} // namespace tq
