// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/VExport.h"

namespace tq {

enum class TASCIIExportType { etTxt, etCSV, etDIF, etSYLK };

// Options of the fixed-width kind.
class TTxtOptions {
public:
    const QStringList &ColumnsWidth() const { return m_columnsWidth; } // "name=width" lines
    void SetColumnsWidth(const QStringList &v) { m_columnsWidth = v; }
    bool AutoCalc() const { return m_autoCalc; } // measure every column from the data
    void SetAutoCalc(bool v) { m_autoCalc = v; }
    int Spacing() const { return m_spacing; } // characters added to every column width
    void SetSpacing(int v) { m_spacing = v; }

private:
    QStringList m_columnsWidth;
    bool m_autoCalc = true;
    int m_spacing = 1;
};

// Fixed-width text (etTxt: title block, header lines, right-aligned columns measured from the
// data, caption row, footer lines) or separated values (etCSV: caption line, one line per
// record, only string fields quoted). Lines end with CR LF; text is Windows-1252.
// The DIF and SYLK kinds are not written: Execute refuses them.
class TVASCIIExport : public TVExport {
public:
    explicit TVASCIIExport(const QLocale &locale = QLocale());

    TASCIIExportType ExportType() const { return m_exportType; }
    void SetExportType(TASCIIExportType v) { m_exportType = v; }
    QChar CSVComma() const { return m_csvComma; }
    void SetCSVComma(QChar v) { m_csvComma = v; }
    TTxtOptions &TxtOptions() { return m_txtOptions; }
    const TTxtOptions &TxtOptions() const { return m_txtOptions; }
    void SetTxtOptions(const TTxtOptions &v) { m_txtOptions = v; }

    // Fired after each record of the measuring pass.
    TRecordExportedEvent OnRecordFetched;

    void EscapeText(const QString &text, QString &result) const override;

protected:
    void CheckBeforeCreate() override;
    bool WriteBody(TVExportStream &stream) override;
    void DoStopExport() override;
    virtual void DoRecordFetched(qsizetype recNo);

private:
    bool writeFixedWidth();
    bool writeCsv();
    void writeClosing();
    // The cell text of an exported field of the current row, escaped and offered to
    // OnGetExportText as the kind requires.
    void cellText(int field, std::u16string &cell);
    // The same of any row without the handler: safe on several threads at once.
    void plainCellText(qsizetype row, int field, std::u16string &cell) const;

    TASCIIExportType m_exportType = TASCIIExportType::etTxt;
    QChar m_csvComma = u';';
    TTxtOptions m_txtOptions;

    TVExportStream *m_stream = nullptr;
    std::vector<int> m_columnWidths; // per table field; lives for one fixed-width export
    bool m_writingRows = false;

    // Cell texts of the measuring pass (Windows-1252 bytes, and where each cell ends), so that
    // the writing pass need not format every value a second time. Kept only when no
    // OnGetExportText handler must see the texts again, and only up to kCacheLimit bytes.
    QByteArray m_cellCache;
    std::vector<quint32> m_cellEnds;

public:
    // The widest column and the largest spacing accepted (characters).
    static constexpr int kMaxCellWidth = 32767;
    static qsizetype kCacheLimit; // bytes; tests lower it to check the path without the cache
    // Rows from which the widths are measured on worker threads (without the cache).
    static constexpr qsizetype kParallelMeasureRows = 65536;
};

} // namespace tq
