// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/export/ExportFieldsPage.h"

#include "export/ExportRows.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tq {

namespace {

// Lets the user choose which table fields to export, and in what order, by moving entries between
// two lists. Each entry carries its field name and table position as item data, so it stays
// identified wherever it goes. Buttons and double-clicks pass through moveItem, which appends to
// the exported list but puts a returned field back by table position; dragging is handled by Qt
// and bypasses it. The order of the exported list is the result: exportedFields reads it, and
// setExportedFields rebuilds both lists from such names.
constexpr int kFieldRole = Qt::UserRole;     // the field name
constexpr int kIndexRole = Qt::UserRole + 1; // the field's position in the table

QListWidget *makeList(const QString &objectName, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Entries move between the lists, and within "Exported fields:" to reorder them.
    list->setDragDropMode(QAbstractItemView::DragDrop);
    // Without a move action Qt would copy an entry dragged to the other list, and the field would
    // then stand in both.
    list->setDefaultDropAction(Qt::MoveAction);
    return list;
}

QPushButton *makeButton(const QString &text, const QString &objectName, const QString &a11y,
                        QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    // The button face shows only arrows, so one phrase serves both as tooltip and as the name a
    // screen reader announces.
    b->setAccessibleName(a11y);
    b->setToolTip(a11y);
    return b;
}

} // namespace

ExportFieldsPage::ExportFieldsPage(const ExportRows &table, QWidget *parent)
    : QWidget(parent), m_table(table)
{
    m_available = makeList(QStringLiteral("AvailableFieldsList"), this);
    m_exported = makeList(QStringLiteral("ExportedFieldsList"), this);
    m_available->setAccessibleName(QStringLiteral("Available fields"));
    m_exported->setAccessibleName(QStringLiteral("Exported fields"));
    auto *availableLabel = new QLabel(QStringLiteral("Available fields:"), this);
    auto *exportedLabel = new QLabel(QStringLiteral("Exported fields:"), this);
    availableLabel->setBuddy(m_available);
    exportedLabel->setBuddy(m_exported);

    auto *add = makeButton(QStringLiteral(">"), QStringLiteral("AddFieldButton"),
                           QStringLiteral("Export the selected fields"), this);
    auto *addAllButton = makeButton(QStringLiteral(">>"), QStringLiteral("AddAllFieldsButton"),
                                    QStringLiteral("Export all fields"), this);
    auto *remove = makeButton(QStringLiteral("<"), QStringLiteral("RemoveFieldButton"),
                              QStringLiteral("Do not export the selected fields"), this);
    auto *removeAllButton =
        makeButton(QStringLiteral("<<"), QStringLiteral("RemoveAllFieldsButton"),
                   QStringLiteral("Do not export any field"), this);

    auto *buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {add, addAllButton, remove, removeAllButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *grid = new QGridLayout(this);
    grid->addWidget(availableLabel, 0, 0);
    grid->addWidget(exportedLabel, 0, 2);
    grid->addWidget(m_available, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(m_exported, 1, 2);

    for (int f = 0; f < table.fieldCount(); ++f)
        m_available->addItem(makeItem(f));

    connect(add, &QPushButton::clicked, this, &ExportFieldsPage::addSelected);
    connect(addAllButton, &QPushButton::clicked, this, &ExportFieldsPage::addAll);
    connect(remove, &QPushButton::clicked, this, &ExportFieldsPage::removeSelected);
    connect(removeAllButton, &QPushButton::clicked, this, &ExportFieldsPage::removeAll);
    connect(m_available, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { moveItem(m_available, item, m_exported); });
    connect(m_exported, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { moveItem(m_exported, item, m_available); });
}

// The item is created without a list; the caller must add it to one, which then owns it.
QListWidgetItem *ExportFieldsPage::makeItem(int field) const
{
    const FieldDef &def = m_table.field(field);
    auto *item = new QListWidgetItem(def.displayName());
    item->setData(kFieldRole, def.name);
    item->setData(kIndexRole, field);
    return item;
}

// Steps past entries with a smaller table position. With positions 0, 2 and 5 listed, field 3 gets
// row 2, just before 5; field 7 gets row 3, the count, so it is inserted at the end.
int ExportFieldsPage::availableRowFor(int field) const
{
    int row = 0;
    while (row < m_available->count() && m_available->item(row)->data(kIndexRole).toInt() < field)
        ++row;
    return row;
}

void ExportFieldsPage::moveItem(QListWidget *from, QListWidgetItem *item, QListWidget *to)
{
    if (!item)
        return;
    // takeItem gives up the list's ownership, so the item has to go straight into the other list;
    // its stored name and position travel with it.
    QListWidgetItem *taken = from->takeItem(from->row(item));
    if (to == m_available)
        m_available->insertItem(availableRowFor(taken->data(kIndexRole).toInt()), taken);
    else
        m_exported->addItem(taken);
}

void ExportFieldsPage::addSelected()
{
    // In list order, whatever order the user selected them in.
    for (int row = 0; row < m_available->count();) {
        // The row advances only when the entry stays, because a move pulls the next entry up into
        // the same row. With A and C selected in A, B, C: A leaves row 0, B stays there, then C
        // leaves row 1.
        QListWidgetItem *item = m_available->item(row);
        if (item->isSelected())
            moveItem(m_available, item, m_exported);
        else
            ++row;
    }
}

void ExportFieldsPage::addAll()
{
    while (m_available->count() > 0)
        moveItem(m_available, m_available->item(0), m_exported);
}

void ExportFieldsPage::removeSelected()
{
    for (int row = 0; row < m_exported->count();) {
        QListWidgetItem *item = m_exported->item(row);
        if (item->isSelected())
            moveItem(m_exported, item, m_available);
        else
            ++row;
    }
}

void ExportFieldsPage::removeAll()
{
    while (m_exported->count() > 0)
        moveItem(m_exported, m_exported->item(0), m_available);
}

QStringList ExportFieldsPage::exportedFields() const
{
    QStringList names;
    // Reads the stored name rather than the visible text, which is the display label.
    for (int row = 0; row < m_exported->count(); ++row)
        names << m_exported->item(row)->data(kFieldRole).toString();
    return names;
}

void ExportFieldsPage::setExportedFields(const QStringList &names)
{
    m_available->clear();
    m_exported->clear();
    // Marks the fields already placed, so that none is listed twice. A repeated name goes to the
    // next unmarked field it matches, or is dropped: "Id", "id" with a single matching field lists
    // it once.
    std::vector<bool> taken(std::size_t(m_table.fieldCount()), false);
    for (const QString &name : names) {
        for (int f = 0; f < m_table.fieldCount(); ++f) {
            const FieldDef &def = m_table.field(f);
            if (!taken[std::size_t(f)] &&
                (name.compare(def.name, Qt::CaseInsensitive) == 0 ||
                 name.compare(def.displayName(), Qt::CaseInsensitive) == 0)) {
                taken[std::size_t(f)] = true;
                m_exported->addItem(makeItem(f));
                break;
            }
        }
    }
    // Going up by position gives the available list the table order that availableRowFor builds
    // on.
    for (int f = 0; f < m_table.fieldCount(); ++f) {
        if (!taken[std::size_t(f)])
            m_available->addItem(makeItem(f));
    }
}

} // namespace tq
