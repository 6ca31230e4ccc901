// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QModelIndex;
class QToolButton;
class QPushButton;
class QTreeView;

namespace tq {

// The log file browser: folder box "StShellComboBox1", up button "SpeedButton3", "New Folder"
// button "SpeedButton6" and the list "StShellListView1" of folders and *.TLG files (any letter
// case), sorted by name, with rename in place, drag and drop and a context menu.
class FileBrowserPanel : public QWidget {
    Q_OBJECT
public:
    explicit FileBrowserPanel(QWidget *parent = nullptr);

    // The folder the list shows ("" = none).
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder);
    // The selected entry's full path, or "".
    QString selectedPath() const;
    // Selects an entry of the shown folder by its full path (the selection event follows).
    void selectPath(const QString &path);
    // Shows the folder of a file opened elsewhere (a recent log, a drop, the Open dialog) with
    // the file selected, without a selection event: it is open already.
    void showFile(const QString &path);
    // Enter in the folder box: the list goes to the folder typed (a relative path from the one
    // shown), or, when there is no such folder, says so and the box shows the list's folder
    // again.
    void goToTypedFolder();

    void SpeedButton3Click(); // up one folder
    // Creates "New Folder" (or "New Folder (2)", ...) in the shown folder and opens its name for
    // editing; returns its path, or "" when it could not be made.
    QString SpeedButton6Click();

    QTreeView *list() const { return m_list; }

signals:
    // An entry of the list became selected (full path; "" when nothing is selected).
    void entrySelected(const QString &path);
    // The user asked to open an entry (double click or Enter on a file, or the context menu).
    void openRequested(const QString &path);
    // The list shows another folder.
    void folderChanged(const QString &folder);
    // Something the user should be told (a folder typed that does not exist).
    void message(const QString &text);

private:
    void onCurrentChanged(const QModelIndex &current);
    void onActivated(const QModelIndex &index);
    void onFolderChosen(int index);
    void showContextMenu(const QPoint &pos);
    void updateFolderBox();

    QComboBox *m_folderBox;
    QToolButton *m_up;
    QPushButton *m_newFolder;
    QTreeView *m_list;
    QFileSystemModel *m_model;
    QString m_folder;
    bool m_quiet = false; // a selection made by showFile()
};

// The name "New Folder", or "New Folder (n)" with the smallest n from 2 not taken in the folder.
QString newFolderName(const QString &folder);

} // namespace tq
