// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/ImportDialog.h"

#include "store/LogTable.h"

#include <QComboBox>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tq {

namespace {
QString formatText(const LogImportFormat &f)
{
    QString layout;
    if (f.layout == LogImportFormat::Layout::FixedWidth)
        layout = ImportDialog::tr("Fixed-width columns");
    else if (f.delimiter == '\t')
        layout = ImportDialog::tr("Tab-separated");
    else if (f.delimiter == ';')
        layout = ImportDialog::tr("Semicolon-separated");
    else
        layout = ImportDialog::tr("Comma-separated");
    return ImportDialog::tr("%1, decimal %2, %3")
        .arg(layout, f.decimalPoint == ',' ? ImportDialog::tr("comma") : ImportDialog::tr("point"),
             f.hasHeader ? ImportDialog::tr("captions in the first line")
                         : ImportDialog::tr("no captions"));
}
} // namespace

ImportDialog::ImportDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(tr("Import log"));
    resize(720, 520);
    m_format = new QLabel(this);
    m_format->setObjectName(QStringLiteral("ImportFormat"));
    m_preview = new QTableWidget(this);
    m_preview->setObjectName(QStringLiteral("ImportPreview"));
    m_preview->setAccessibleName(tr("Preview of the first rows"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mapping = new QTableWidget(this);
    m_mapping->setObjectName(QStringLiteral("ImportMapping"));
    m_mapping->setAccessibleName(tr("Log field of each column"));
    m_mapping->setColumnCount(2);
    m_mapping->setHorizontalHeaderLabels({tr("Column"), tr("Log field")});
    m_mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mapping->horizontalHeader()->setStretchLastSection(true);
    auto *previewLabel = new QLabel(tr("&Preview:"), this);
    previewLabel->setBuddy(m_preview);
    auto *mappingLabel = new QLabel(tr("&Fields:"), this);
    mappingLabel->setBuddy(m_mapping);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("ImportButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_format);
    layout->addWidget(previewLabel);
    layout->addWidget(m_preview, 2);
    layout->addWidget(mappingLabel);
    layout->addWidget(m_mapping, 1);
    layout->addWidget(buttons);
}

ImportDialog::~ImportDialog() = default;

bool ImportDialog::open(const QString &path)
{
    if (!m_import.open(path))
        return false;
    fill();
    return true;
}

void ImportDialog::fill()
{
    m_format->setText(formatText(m_import.format()));
    const QStringList &captions = m_import.columnNames();
    const QList<QStringList> rows = m_import.preview(kPreviewRows);
    m_preview->clear();
    m_preview->setColumnCount(int(captions.size()));
    m_preview->setRowCount(int(rows.size()));
    m_preview->setHorizontalHeaderLabels(captions);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &cells = rows.at(r);
        for (int c = 0; c < cells.size() && c < captions.size(); ++c)
            m_preview->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }

    const QList<FieldDef> fields = LogTable::dataLogFields();
    const QList<int> &mapping = m_import.mapping();
    m_mapping->setRowCount(int(captions.size()));
    for (int c = 0; c < captions.size(); ++c) {
        m_mapping->setItem(c, 0, new QTableWidgetItem(captions.at(c)));
        auto *combo = new QComboBox(m_mapping);
        combo->setObjectName(QStringLiteral("ImportField%1").arg(c + 1));
        combo->setAccessibleName(tr("Log field of column %1").arg(captions.at(c)));
        combo->addItem(tr("(none)"), LogImport::kNoField);
        for (int f = 0; f < fields.size(); ++f)
            combo->addItem(fields.at(f).name, f);
        combo->setCurrentIndex(combo->findData(mapping.value(c, LogImport::kNoField)));
        m_mapping->setCellWidget(c, 1, combo);
    }
    m_mapping->resizeColumnToContents(0);
}

int ImportDialog::columnField(int column) const
{
    const auto *combo = qobject_cast<QComboBox *>(m_mapping->cellWidget(column, 1));
    return combo ? combo->currentData().toInt() : LogImport::kNoField;
}

void ImportDialog::setColumnField(int column, int field)
{
    if (auto *combo = qobject_cast<QComboBox *>(m_mapping->cellWidget(column, 1)))
        combo->setCurrentIndex(std::max(0, combo->findData(field)));
}

bool ImportDialog::readInto(LogTable &table)
{
    QList<int> mapping;
    for (int c = 0; c < m_import.columnCount(); ++c)
        mapping << columnField(c);
    m_import.setMapping(mapping);
    return m_import.read(table);
}

} // namespace tq
