// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/VExport.h"

#include <QDate>

#include <functional>

namespace tq {

// A dBASE III table of the exported columns. Values are the table's plain text of each value
// with "." as decimal point (whatever the locale), numbers right-aligned; formats, captions,
// header and footer do not apply. The header's record count is brought up to date when the
// file is closed, so a stopped export is a readable table of the records written (only the
// final 0x1A is missing).
class TVDBFExport : public TVExport {
public:
    explicit TVDBFExport(const QLocale &locale = QLocale());

    // The date written into the header; tests pin it.
    std::function<QDate()> Clock = [] { return QDate::currentDate(); };

protected:
    bool WriteBody(TVExportStream &stream) override;

private:
    // The record of a row, into a blank record at `record`; safe on several threads at once.
    // Fills the blank records of rows [first, last), which start at `records`, a column at a
    // time: one column's values and texts stay at hand while its rows are filled.
    void writeColumns(const class TDBF &dbf, qsizetype first, qsizetype last, char *records,
                      std::vector<class TextMemo> &memos) const;
    std::vector<int> m_columns; // exported fields that get a column (no BLOB fields)
};

} // namespace tq
