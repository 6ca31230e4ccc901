// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/ExcelOptions.h"
#include "export/VExport.h"

namespace tq {

// A single-sheet Excel 2.1 (BIFF2) worksheet: fonts, page texts, the patterns of Formats and
// UserFormats as number formats, header rows, caption row, one row per record with values as
// numbers, footer rows and column widths.
//
// The format holds at most 65535 rows (header, caption, data and footer rows together), 256
// columns and 64 formats and cell styles; an export beyond them is refused before the file is
// created.
class TVExcelExport : public TVExport {
public:
    static constexpr int kMaxRows = 65535;
    static constexpr int kMaxColumns = 256;
    static constexpr int kMaxFormats = 64;

    explicit TVExcelExport(const QLocale &locale = QLocale());

    TExcelOptions &ExcelOptions() { return m_excelOptions; }
    const TExcelOptions &ExcelOptions() const { return m_excelOptions; }
    void SetExcelOptions(const TExcelOptions &v) { m_excelOptions.Assign(v); }
    const QStringList &ColumnsWidth() const { return m_columnsWidth; } // "name=width" lines
    void SetColumnsWidth(const QStringList &v) { m_columnsWidth = v; }

protected:
    void CheckBeforeCreate() override;
    bool WriteBody(TVExportStream &stream) override;
    void DoStopExport() override;

private:
    enum class CellType { Integer, Float, Currency, Date, Time, DateTime, Text };
    CellType cellType(int field) const;
    void writeRecord(QByteArray &buf, int outRow);
    void writeCellFromText(QByteArray &buf, int outRow, int col, int field, CellType type,
                           const QString &text);
    void writeColumnWidths(bool stopped);
    int styleFor(int field, CellType type) const;

    TExcelOptions m_excelOptions;
    QStringList m_columnsWidth;

    // One export's numbering.
    QStringList m_userFormatPatterns;  // formats 1..U
    std::vector<int> m_fieldStyle;     // per table field: own style, or -1
    std::vector<CellType> m_cellTypes; // per table field
    int m_fieldsWithFormat = 0;        // F
    bool m_colour = false;
    TVExportStream *m_stream = nullptr;
};

} // namespace tq
