// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/FileBrowserPanel.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tq {

// Lets the user walk through folders and pick, rename, move, trash or open log files. Every change
// of folder goes through setFolder(), the one place that writes m_folder; it points the list at
// the folder, sets the buttons, refills the folder box and reports the change. The typed path, the
// box's entries, the up button and an activated folder all lead there. Selections travel from the
// list's current index through onCurrentChanged() to entrySelected, unless m_quiet is set. The
// file system model does the listing and renaming itself, so the panel keeps no list of entries.
QString newFolderName(const QString &folder)
{
    const QDir dir(folder);
    const QString base = QStringLiteral("New Folder");
    if (!dir.exists(base))
        return base;
    // Counting starts at 2 because the plain name stands for the first: with "New Folder" and "New
    // Folder (2)" taken, the result is "New Folder (3)".
    for (int n = 2;; ++n) {
        const QString name = QStringLiteral("%1 (%2)").arg(base).arg(n);
        if (!dir.exists(name))
            return name;
    }
}

// The list gets its model before the signals are connected, and setFolder() comes last because it
// uses the finished widgets and brings them into their first, folderless state.
FileBrowserPanel::FileBrowserPanel(QWidget *parent)
    : QWidget(parent), m_folderBox(new QComboBox(this)), m_up(new QToolButton(this)),
      m_newFolder(new QPushButton(QStringLiteral("New Folder"), this)), m_list(new QTreeView(this)),
      m_model(new QFileSystemModel(this))
{
    m_folderBox->setObjectName(QStringLiteral("StShellComboBox1"));
    m_folderBox->setAccessibleName(QStringLiteral("Folder"));
    m_folderBox->setEditable(true);
    m_folderBox->setInsertPolicy(QComboBox::NoInsert);
    // The box's own completion would finish a typed path with one of its parents, and Enter
    // would then go there.
    m_folderBox->setCompleter(nullptr);
    m_folderBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_up->setObjectName(QStringLiteral("SpeedButton3"));
    m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_up->setAccessibleName(QStringLiteral("Up one folder"));
    m_up->setToolTip(QStringLiteral("Up one folder"));
    m_newFolder->setObjectName(QStringLiteral("SpeedButton6"));

    // Folders and log files only; the filter ignores letter case (no QDir::CaseSensitive).
    m_model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setNameFilters({QStringLiteral("*.TLG")});
    // Files that do not match are hidden rather than greyed out. Folders stay visible whatever
    // their name, since QDir::AllDirs exempts them from the name filter.
    m_model->setNameFilterDisables(false);
    m_model->setReadOnly(false); // rename in place, drops move files

    m_list->setObjectName(QStringLiteral("StShellListView1"));
    m_list->setAccessibleName(QStringLiteral("Log files"));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, Qt::AscendingOrder);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Double click is left out of the edit triggers, so it remains free for opening an entry.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->setDropIndicatorShown(true);
    m_list->setDragDropMode(QAbstractItemView::DragDrop);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setStretchLastSection(false);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(m_folderBox, 1);
    bar->addWidget(m_up);
    bar->addWidget(m_newFolder);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);

    connect(m_up, &QToolButton::clicked, this, &FileBrowserPanel::SpeedButton3Click);
    connect(m_newFolder, &QPushButton::clicked, this, &FileBrowserPanel::SpeedButton6Click);
    // This must follow setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FileBrowserPanel::onCurrentChanged);
    connect(m_list, &QTreeView::activated, this, &FileBrowserPanel::onActivated);
    connect(m_list, &QTreeView::customContextMenuRequested, this,
            &FileBrowserPanel::showContextMenu);
    connect(m_folderBox, &QComboBox::activated, this, &FileBrowserPanel::onFolderChosen);
    // With NoInsert the box ignores Enter itself: the typed folder is taken here.
    connect(m_folderBox->lineEdit(), &QLineEdit::returnPressed, this,
            &FileBrowserPanel::goToTypedFolder);
    // Text typed and left without Enter is not where the list is, nor where a save goes.
    connect(m_folderBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // The signal also comes with Enter, when the focus is still in the box; goToTypedFolder()
        // deals with that case.
        if (!m_folderBox->lineEdit()->hasFocus())
            updateFolderBox();
    });
    setFolder(QString());
}

// Makes the path absolute and clean first, so that showFile() can compare folders as strings. The
// selection is reported as empty on every call, but folderChanged is emitted only when the path
// really differs. An empty string means no folder, which also disables the up and new folder
// buttons.
void FileBrowserPanel::setFolder(const QString &folder)
{
    const QString previous = m_folder;
    m_folder = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    m_list->clearSelection();
    // clearSelection() leaves the current index in place. Clearing that too means that choosing
    // the same entry again later counts as a change and is reported.
    m_list->selectionModel()->clear();
    // Without a folder the list shows the file system's top level.
    m_list->setRootIndex(m_model->setRootPath(m_folder));
    m_up->setEnabled(!m_folder.isEmpty() && !QDir(m_folder).isRoot());
    m_newFolder->setEnabled(!m_folder.isEmpty());
    updateFolderBox();
    emit entrySelected(QString());
    if (m_folder != previous)
        emit folderChanged(m_folder);
}

void FileBrowserPanel::updateFolderBox()
{
    // The box lists the shown folder and its parents, nearest first.
    QSignalBlocker block(m_folderBox);
    // Clearing also empties the edit line, which is all that is wanted when no folder is shown.
    m_folderBox->clear();
    if (m_folder.isEmpty())
        return;
    QDir dir(m_folder);
    for (;;) {
        // The text has the platform's separators for the user, and the item data keeps Qt's form
        // for onFolderChosen(). For /logs/car the entries are /logs/car, /logs and /.
        m_folderBox->addItem(QDir::toNativeSeparators(dir.absolutePath()), dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    m_folderBox->setCurrentIndex(0);
}

// An entry without stored data falls back to the text in the box. A listed folder may have gone
// since the box was filled, so it is checked again, and on failure the box returns to the shown
// folder.
void FileBrowserPanel::onFolderChosen(int index)
{
    QString path = m_folderBox->itemData(index).toString();
    if (path.isEmpty())
        path = QDir::fromNativeSeparators(m_folderBox->currentText());
    if (QFileInfo(path).isDir())
        setFolder(path);
    else
        updateFolderBox();
}

void FileBrowserPanel::goToTypedFolder()
{
    const QString typed = m_folderBox->lineEdit()->text().trimmed();
    // As in a shell: "~" is the home folder, and a relative path starts from the shown folder.
    QString path = QDir::fromNativeSeparators(typed);
    // Only "~" alone or before a slash is expanded: "~/logs" becomes the home path plus "/logs",
    // while "~logs" stays an ordinary name.
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    // filePath() returns an absolute path unchanged, so only relative ones are joined. With
    // /logs/car shown, "../old" gives /logs/car/../old, which setFolder() cleans to /logs/old.
    if (!m_folder.isEmpty())
        path = QDir(m_folder).filePath(path);
    if (!typed.isEmpty() && QFileInfo(path).isDir()) {
        setFolder(path);
        return;
    }
    // The box is put back before the message goes out; the message still has the rejected text
    // because it was copied at the start.
    updateFolderBox();
    if (!typed.isEmpty())
        emit message(QStringLiteral("The folder \"%1\" does not exist.").arg(typed));
}

// The folder is set only when it differs, so a file in the shown folder does not reset the list.
// m_quiet covers just the selection call, during which onCurrentChanged() runs, and must be
// cleared straight after it or later clicks would go unreported.
void FileBrowserPanel::showFile(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = QDir::cleanPath(file.absolutePath());
    if (folder != m_folder)
        setFolder(folder);
    const QModelIndex index = m_model->index(file.absoluteFilePath());
    if (!index.isValid())
        return;
    m_quiet = true; // the view still draws the selection; only the event is left out
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_quiet = false;
    m_list->scrollTo(index);
}

// An entry can stay current after it has been deselected, so both are checked. With several
// entries selected, the result is the current one.
QString FileBrowserPanel::selectedPath() const
{
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    if (!current.isValid() || !m_list->selectionModel()->isSelected(current))
        return QString();
    return m_model->filePath(current);
}

void FileBrowserPanel::selectPath(const QString &path)
{
    const QModelIndex index = m_model->index(path);
    if (!index.isValid())
        return;
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
}

void FileBrowserPanel::SpeedButton3Click()
{
    if (m_folder.isEmpty())
        return;
    QDir dir(m_folder);
    if (dir.cdUp())
        setFolder(dir.absolutePath());
}

// The new entry is selected without m_quiet, so entrySelected is emitted for it. The editor is
// only opened here, so the returned path has the proposed name, not what the user types next.
QString FileBrowserPanel::SpeedButton6Click()
{
    if (m_folder.isEmpty())
        return QString();
    const QString name = newFolderName(m_folder);
    const QModelIndex index = m_model->mkdir(m_model->index(m_folder), name);
    if (!index.isValid()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Cannot create the folder \"%1\".").arg(name));
        return QString();
    }
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_list->scrollTo(index);
    m_list->edit(index);
    return m_model->filePath(index);
}

// Follows the current entry, not the whole selection: extending a selection reports the entry
// moved to.
void FileBrowserPanel::onCurrentChanged(const QModelIndex &current)
{
    if (m_quiet)
        return;
    emit entrySelected(current.isValid() ? m_model->filePath(current) : QString());
}

void FileBrowserPanel::onActivated(const QModelIndex &index)
{
    const QString path = m_model->filePath(index);
    if (m_model->isDir(index))
        setFolder(path);
    else
        emit openRequested(path);
}

// A click on empty space offers only the new folder action. The other actions work on the entry
// under the mouse, even when several are selected.
void FileBrowserPanel::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    QMenu menu(this);
    if (index.isValid()) {
        const QString path = m_model->filePath(index);
        menu.addAction(QStringLiteral("&Open"), this, [this, index] { onActivated(index); });
        menu.addAction(QStringLiteral("&Rename"), this, [this, index] { m_list->edit(index); });
        menu.addAction(QStringLiteral("Move to &Trash"), this, [this, path] {
            // No is the default button, so a stray Enter moves nothing.
            if (QMessageBox::warning(
                    this, windowTitle(),
                    QStringLiteral("Move \"%1\" to the trash?").arg(QFileInfo(path).fileName()),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return;
            if (!QFile::moveToTrash(path))
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("\"%1\" cannot be moved to the trash.")
                                         .arg(QFileInfo(path).fileName()));
        });
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("New &Folder"), this, &FileBrowserPanel::SpeedButton6Click)
        ->setEnabled(!m_folder.isEmpty());
    // The view gives the position in viewport coordinates, so it is the viewport that maps it to
    // the screen.
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}

} // namespace tq
