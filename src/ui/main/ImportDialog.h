// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "import/LogImport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTableWidget;

namespace tq {

class LogTable;

// File > Import...: the layout of a CSV, tab-separated, .msl or text log as guessed (the
// separator "ImportSeparator", the decimal sign "ImportDecimal", captions in the first line
// "ImportHeader"; a correction reads the columns again), its first rows as read
// ("ImportPreview"), and per column the log field it fills ("ImportMapping": the column's
// caption, a list of the fields, "ImportField1"..., guessed from the captions, and the unit of
// a time or air/fuel column, "ImportUnit1"...: s or ms, AFR or lambda). Below it, what the
// import will do beyond that ("ImportNotes": columns not imported, conversions, a made-up
// time) and the rows per second that make the time when no column holds it ("ImportRate").
// OK takes the mapping; the caller then reads the file with readInto().
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewRows = 20;

    explicit ImportDialog(QWidget *parent = nullptr);
    ~ImportDialog() override;

    // Before open(): the rows per second of a log without a time column, the stoichiometric
    // ratio that turns lambda into the air/fuel ratio, and the names of the math channels
    // (columns so named are derived, not imported).
    void setRowRate(double rowsPerSecond);
    void setStoichiometric(double ratio);
    void setDerivedNames(const QStringList &names);

    // Reads the file and guesses its layout and mapping; false with error() when it cannot be
    // read.
    [[nodiscard]] bool open(const QString &path);
    // Reads every row into the table with the chosen mapping. On failure the table is not
    // touched and error() names the line and column.
    [[nodiscard]] bool readInto(LogTable &table);
    const LogImportError &error() const { return m_import.error(); }
    // The markers of the file's marker column, after readInto().
    const QList<LogMarker> &markers() const { return m_import.markers(); }

    // The field chosen for a column (LogImport::kNoField for none), and choosing one.
    int columnField(int column) const;
    void setColumnField(int column, int field);

private:
    void fill();
    // The layout as the controls show it, given to the import.
    void applyFormat();
    // The fields and units as the controls show them, given to the import; the unit lists,
    // the rate and the notes follow.
    void applyMapping();
    void fillUnit(int column);

    LogImport m_import;
    QComboBox *m_separator = nullptr;
    QComboBox *m_decimal = nullptr;
    QCheckBox *m_header = nullptr;
    QTableWidget *m_preview = nullptr;
    QTableWidget *m_mapping = nullptr;
    QDoubleSpinBox *m_rate = nullptr;
    QLabel *m_notes = nullptr;
};

} // namespace tq
