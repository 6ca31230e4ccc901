// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace tq {

// The standard file dialogs the File menu shows, behind a seam that tests script. Each returns
// the path chosen, or "" when the dialog was cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual QString openFile(QWidget *parent, const QString &caption, const QString &folder,
                             const QString &filter);
    // `proposed` is the folder and name the dialog starts on. It does not ask before replacing
    // a file: the save command asks that itself, the same way for every way in.
    virtual QString saveFile(QWidget *parent, const QString &caption, const QString &proposed,
                             const QString &filter);
};

} // namespace tq
