// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tq {

class ExportRows;

// The "F&ields" page: "Available fields:" and "Exported fields:" with the four move buttons,
// double-click and drag and drop between (and within) the lists. Entries show the display
// labels; each carries its field name.
class ExportFieldsPage : public QWidget {
public:
    explicit ExportFieldsPage(const ExportRows &table, QWidget *parent = nullptr);

    // Field names of "Exported fields:", in its order (empty: every field is exported).
    QStringList exportedFields() const;
    // Puts the named fields (name or label, any case; unknown ones are dropped) in "Exported
    // fields:" in the given order, and every other field in "Available fields:".
    void setExportedFields(const QStringList &names);

    void addSelected();
    void addAll();
    void removeSelected();
    void removeAll();

private:
    QListWidgetItem *makeItem(int field) const;
    void moveItem(QListWidget *from, QListWidgetItem *item, QListWidget *to);
    // Where a field returned to "Available fields:" goes: the table's field order.
    int availableRowFor(int field) const;

    const ExportRows &m_table;
    QListWidget *m_available;
    QListWidget *m_exported;
};

} // namespace tq
