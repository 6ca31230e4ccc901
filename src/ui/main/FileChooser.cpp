// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/FileChooser.h"

#include <QFileDialog>

namespace tq {

// Hands each request to Qt's ready-made file dialogs and returns their answer unchanged; these
// block until the user has finished, and the filter picked in the save dialog is not passed back.
QString FileChooser::openFile(QWidget *parent, const QString &caption, const QString &folder,
                              const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString FileChooser::saveFile(QWidget *parent, const QString &caption, const QString &proposed,
                              const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace tq
