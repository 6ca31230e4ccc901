// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/ImportDialog.h"

#include "store/LogTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace tq {

namespace {
// The separator list's entries: a delimiter, or 0 for fixed-width columns.
constexpr char kSeparators[] = {',', ';', '\t', 0};
} // namespace

// Builds the controls and their connections only. No file is open yet, so both tables stay empty
// until open() succeeds and runs fill(); from then on the widgets hold the choices, and
// applyFormat() and applyMapping() carry them into m_import.
ImportDialog::ImportDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(tr("Import log"));
    resize(720, 520);
    m_separator = new QComboBox(this);
    m_separator->setObjectName(QStringLiteral("ImportSeparator"));
    m_separator->setAccessibleName(tr("Separator"));
    // The order must match kSeparators, because fill() and applyFormat() translate between the two
    // by index: 0 is the comma, 3 the fixed-width entry.
    m_separator->addItems({tr("Comma"), tr("Semicolon"), tr("Tab"), tr("Fixed-width columns")});
    m_decimal = new QComboBox(this);
    m_decimal->setObjectName(QStringLiteral("ImportDecimal"));
    m_decimal->setAccessibleName(tr("Decimal sign"));
    m_decimal->addItems({tr("Point"), tr("Comma")});
    m_header = new QCheckBox(tr("&Captions in the first line"), this);
    m_header->setObjectName(QStringLiteral("ImportHeader"));
    // activated and the check box's clicked come from the user only, so fill() can set these
    // controls without starting applyFormat() again.
    for (QComboBox *box : {m_separator, m_decimal})
        connect(box, &QComboBox::activated, this, &ImportDialog::applyFormat);
    connect(m_header, &QCheckBox::clicked, this, &ImportDialog::applyFormat);
    m_preview = new QTableWidget(this);
    m_preview->setObjectName(QStringLiteral("ImportPreview"));
    m_preview->setAccessibleName(tr("Preview of the first rows"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mapping = new QTableWidget(this);
    m_mapping->setObjectName(QStringLiteral("ImportMapping"));
    m_mapping->setAccessibleName(tr("Log field of each column"));
    m_mapping->setColumnCount(3);
    m_mapping->setHorizontalHeaderLabels({tr("Column"), tr("Log field"), tr("Unit")});
    m_mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mapping->horizontalHeader()->setStretchLastSection(true);
    m_rate = new QDoubleSpinBox(this);
    m_rate->setObjectName(QStringLiteral("ImportRate"));
    m_rate->setAccessibleName(tr("Rows per second when no column holds the time"));
    m_rate->setRange(0.01, 10000);
    m_rate->setDecimals(2);
    // Set before the connection below: applyMapping() writes to m_notes, which does not exist yet
    // at this point.
    m_rate->setValue(m_import.rowRate());
    connect(m_rate, &QDoubleSpinBox::valueChanged, this, &ImportDialog::applyMapping);
    auto *rateLabel = new QLabel(tr("&Rows per second without a time column:"), this);
    rateLabel->setBuddy(m_rate);
    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("ImportNotes"));
    m_notes->setWordWrap(true);
    m_notes->setTextFormat(Qt::PlainText);
    auto *previewLabel = new QLabel(tr("&Preview:"), this);
    previewLabel->setBuddy(m_preview);
    auto *mappingLabel = new QLabel(tr("&Fields:"), this);
    mappingLabel->setBuddy(m_mapping);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("ImportButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    auto *formatRow = new QHBoxLayout;
    auto *separatorLabel = new QLabel(tr("&Separator:"), this);
    separatorLabel->setBuddy(m_separator);
    auto *decimalLabel = new QLabel(tr("&Decimal sign:"), this);
    decimalLabel->setBuddy(m_decimal);
    formatRow->addWidget(separatorLabel);
    formatRow->addWidget(m_separator);
    formatRow->addSpacing(12);
    formatRow->addWidget(decimalLabel);
    formatRow->addWidget(m_decimal);
    formatRow->addSpacing(12);
    formatRow->addWidget(m_header);
    formatRow->addStretch(1);
    layout->addLayout(formatRow);
    layout->addWidget(previewLabel);
    layout->addWidget(m_preview, 2);
    layout->addWidget(mappingLabel);
    layout->addWidget(m_mapping, 1);
    auto *rateRow = new QHBoxLayout;
    rateRow->addWidget(rateLabel);
    rateRow->addWidget(m_rate);
    rateRow->addStretch(1);
    layout->addLayout(rateRow);
    layout->addWidget(m_notes);
    layout->addWidget(buttons);
}

ImportDialog::~ImportDialog() = default;

// The box shows the rate the import kept. If that changes the box, valueChanged runs
// applyMapping(), which stores the box's value back, limited to 0.01 to 10000 and two decimals:
// 20000 would come back as 10000.
void ImportDialog::setRowRate(double rowsPerSecond)
{
    m_import.setRowRate(rowsPerSecond);
    m_rate->setValue(m_import.rowRate());
}

void ImportDialog::setStoichiometric(double ratio)
{
    m_import.setStoichiometric(ratio);
}

void ImportDialog::setDerivedNames(const QStringList &names)
{
    m_import.setDerivedNames(names);
}

bool ImportDialog::open(const QString &path)
{
    if (!m_import.open(path))
        return false;
    fill();
    return true;
}

// Rebuilds every control from the import's current state, after open() and after each change of
// format. Field lists are made anew, so they show the import's mapping and not what an earlier
// list had selected.
void ImportDialog::fill()
{
    const LogImportFormat &format = m_import.format();
    // Fixed width becomes 0, the mark it has in kSeparators, so one search finds either layout: a
    // tab selects index 2, fixed width index 3.
    const char separator =
        format.layout == LogImportFormat::Layout::FixedWidth ? char(0) : format.delimiter;
    for (int i = 0; i < int(std::size(kSeparators)); ++i) {
        if (kSeparators[i] == separator)
            m_separator->setCurrentIndex(i);
    }
    m_decimal->setCurrentIndex(format.decimalPoint == ',' ? 1 : 0);
    m_header->setChecked(format.hasHeader);
    const QStringList &captions = m_import.columnNames();
    const QList<QStringList> rows = m_import.preview(kPreviewRows);
    m_preview->clear();
    m_preview->setColumnCount(int(captions.size()));
    m_preview->setRowCount(int(rows.size()));
    m_preview->setHorizontalHeaderLabels(captions);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &cells = rows.at(r);
        // Bounded by both counts: with 3 captions, a row of 5 cells shows its first 3, and a row
        // of 2 leaves the last cell empty.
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
        // Each entry carries its field number as data. With "(none)" in front, field f stands at
        // index f + 1, so lookups go through the data and not the index.
        combo->addItem(tr("(none)"), LogImport::kNoField);
        for (int f = 0; f < fields.size(); ++f)
            combo->addItem(fields.at(f).name, f);
        combo->setCurrentIndex(combo->findData(mapping.value(c, LogImport::kNoField)));
        m_mapping->setCellWidget(c, 1, combo);
        auto *unit = new QComboBox(m_mapping);
        unit->setObjectName(QStringLiteral("ImportUnit%1").arg(c + 1));
        unit->setAccessibleName(tr("Unit of column %1").arg(captions.at(c)));
        m_mapping->setCellWidget(c, 2, unit);
        // Connected after the guess is selected. Filling the list also changes its index, and
        // applyMapping() would then run with later rows still unbuilt and count their columns as
        // kNoField. This signal, unlike activated, also reports the changes setColumnField()
        // makes.
        connect(combo, &QComboBox::currentIndexChanged, this, &ImportDialog::applyMapping);
        connect(unit, &QComboBox::activated, this, &ImportDialog::applyMapping);
    }
    m_mapping->resizeColumnToContents(0);
    // Must come before applyMapping(): a unit list without its "field" property reads as 0 there,
    // which would pass for field 0 and leave that list empty.
    for (int c = 0; c < captions.size(); ++c)
        fillUnit(c);
    applyMapping();
}

// Offers the units that fit the column's current field and selects the one the import holds for
// it.
void ImportDialog::fillUnit(int column)
{
    auto *unit = qobject_cast<QComboBox *>(m_mapping->cellWidget(column, 2));
    if (!unit)
        return;
    const int field = columnField(column);
    const QSignalBlocker block(unit);
    unit->clear();
    // Records which field the entries belong to; applyMapping() compares it to learn whether the
    // list is out of date.
    unit->setProperty("field", field);
    if (field == LogTable::LogTime) {
        unit->addItem(tr("s"), int(ColumnUnit::AsIs));
        unit->addItem(tr("ms"), int(ColumnUnit::Milliseconds));
    } else if (field == LogTable::FR1 || field == LogTable::FR2) {
        unit->addItem(tr("AFR"), int(ColumnUnit::AsIs));
        unit->addItem(tr("lambda"), int(ColumnUnit::Lambda));
    }
    // Other fields have no unit choice: their list stays empty and disabled, and applyMapping()
    // sets no unit for them.
    unit->setEnabled(unit->count() > 0);
    // A unit the list lacks falls back to the first entry: Milliseconds sought among AFR and
    // lambda gives -1, which becomes 0, AFR.
    unit->setCurrentIndex(std::max(0, unit->findData(int(m_import.columnUnit(column)))));
}

void ImportDialog::applyMapping()
{
    QList<int> mapping;
    bool timed = false;
    for (int c = 0; c < m_import.columnCount(); ++c) {
        mapping << columnField(c);
        timed = timed || mapping.last() == LogTable::LogTime;
    }
    // Passed on before the units, since fillUnit() below asks the import for the column's unit
    // under the new mapping.
    m_import.setMapping(mapping);
    for (int c = 0; c < m_import.columnCount(); ++c) {
        // A column given another field gets that field's units (the guess shown first); the
        // unit shown for a time or air/fuel column is the one read.
        auto *unit = qobject_cast<QComboBox *>(m_mapping->cellWidget(c, 2));
        if (!unit)
            continue;
        if (unit->property("field").toInt() != mapping.at(c))
            fillUnit(c);
        if (unit->count() > 0)
            m_import.setColumnUnit(c, ColumnUnit(unit->currentData().toInt()));
    }
    // One time column is enough to make the rate irrelevant; its value is still handed over.
    m_rate->setEnabled(!timed);
    m_import.setRowRate(m_rate->value());
    // Read last, so the notes reflect the mapping, units and rate just set.
    m_notes->setText(m_import.notes().join(u'\n'));
}

void ImportDialog::applyFormat()
{
    // Starts from a copy, so whatever the controls do not show is kept.
    LogImportFormat format = m_import.format();
    const char separator =
        kSeparators[std::clamp(m_separator->currentIndex(), 0, int(std::size(kSeparators)) - 1)];
    format.layout =
        separator == 0 ? LogImportFormat::Layout::FixedWidth : LogImportFormat::Layout::Delimited;
    // Fixed width leaves the previous delimiter in place, as 0 is only a mark and not a character
    // to split at.
    if (separator != 0)
        format.delimiter = separator;
    format.decimalPoint = m_decimal->currentIndex() == 1 ? ',' : '.';
    format.hasHeader = m_header->isChecked();
    // activated also fires when the entry already shown is picked again; returning here keeps the
    // field lists from being rebuilt for nothing.
    if (format == m_import.format())
        return;
    m_import.setFormat(format);
    // Another layout can give other columns and captions, so both tables are filled again.
    fill();
}

int ImportDialog::columnField(int column) const
{
    const auto *combo = qobject_cast<QComboBox *>(m_mapping->cellWidget(column, 1));
    return combo ? combo->currentData().toInt() : LogImport::kNoField;
}

// A changed selection runs applyMapping() at once through the list's signal. A field not in the
// list selects "(none)", and a column without a list is ignored.
void ImportDialog::setColumnField(int column, int field)
{
    if (auto *combo = qobject_cast<QComboBox *>(m_mapping->cellWidget(column, 1)))
        combo->setCurrentIndex(std::max(0, combo->findData(field)));
}

// Hands over the controls' state once more before reading, so the dialog must still exist when the
// caller reads after OK.
bool ImportDialog::readInto(LogTable &table)
{
    applyMapping();
    return m_import.read(table);
}

} // namespace tq
