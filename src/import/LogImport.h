// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/AirFuel.h"
#include "import/TextCells.h"
#include "store/LogNotes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace tq {

class LogTable;

// Why an import failed, and where: line and column from 1, 0 when the failure has no place.
// The message names both.
struct LogImportError {
    qint64 line = 0;
    int column = 0;
    QString message;
};

// How the text of a log is laid out. open() guesses it; a dialog may correct it.
struct LogImportFormat {
    enum class Layout {
        Delimited,  // cells separated by `delimiter`, optionally in double quotes
        FixedWidth, // right-aligned columns (our text export): captions, a blank line, rows
    };
    Layout layout = Layout::Delimited;
    char delimiter = ',';    // '\t', ';' or ','
    char decimalPoint = '.'; // '.' or ','; the other one may group thousands
    bool hasHeader = true;   // the first line of the data holds the column captions
    // A quoted title line above the captions and a units line below them (log-viewer text).
    bool logViewer = false;
    bool operator==(const LogImportFormat &) const = default;
};

// How a column's numbers become its field's: as they are, milliseconds into seconds (a column
// that fills LogTime), or lambda into the air/fuel ratio (a column that fills FR1 or FR2).
enum class ColumnUnit { AsIs, Milliseconds, Lambda };

// Reads CSV (comma or semicolon), tab-separated, log-viewer (.msl) and our fixed-width text into
// the log's thirteen fields.
//
// open() reads the file and guesses its format and which column holds which field (by the
// column's caption: field names, the grid's and the export's captions). The mapping can then be
// corrected. read() converts every row: numbers with "." or "," as decimal point and the other
// one as thousands separator in groups of three, empty cells as nulls, integer fields rounded
// to nearest (ties to even). Rows get RecordNumber 1, 2, ... when no column holds it; the table
// is sorted by RecordNumber. The first bad cell stops the import with one error naming its line
// and column, and the target table is left untouched.
//
// Nothing is dropped without a word: notes() says which columns no field takes, which are math
// channels (derived, so not imported), how LogTime is made when no column holds it, and which
// columns are converted (a time in milliseconds, lambda into the ratio). A "Marker" column (our
// exports write the markers' notes there) becomes markers at its rows' times.
//
// The file is read into memory when it is opened, in UTF-8, Windows-1252 or UTF-16 (by its byte
// order mark); lines end in LF, CR LF or CR. A line is at most kMaxLineBytes long.
class LogImport {
public:
    static constexpr int kNoField = -1;
    static constexpr qsizetype kMaxLineBytes = qsizetype(1) << 20;
    static constexpr int kMaxColumns = 1000;
    // Rows per second that make LogTime when no column holds it and nobody said otherwise.
    static constexpr double kDefaultRowRate = 10.0;

    LogImport();
    ~LogImport();
    LogImport(const LogImport &) = delete;
    LogImport &operator=(const LogImport &) = delete;

    // Reads a file (a copy in memory: a file changed or truncated later changes nothing) and
    // guesses the format and the mapping. False when the file cannot be read or holds no lines;
    // error() tells why.
    [[nodiscard]] bool open(const QString &fileName);
    // The same for text in memory.
    [[nodiscard]] bool setData(const QByteArray &text);

    const LogImportFormat &format() const { return m_format; }
    // Takes a corrected format; the columns and the mapping are guessed again for it.
    void setFormat(const LogImportFormat &format);

    int columnCount() const { return int(m_captions.size()); }
    // The captions of the columns, or "Column 1", "Column 2", ... without a header.
    const QStringList &columnNames() const { return m_captions; }
    // The cells of the first `rows` data lines as text, for a preview.
    QList<QStringList> preview(int rows) const;

    // Per column: the LogTable field it fills, or kNoField.
    const QList<int> &mapping() const { return m_mapping; }
    void setMapping(const QList<int> &mapping);
    // Applies "CAPTION=FIELD,..." (captions and field names in any case; a column by its
    // number from 1 when no caption matches; FIELD "none" leaves the column out). The other
    // column that held a field given here loses it. False with the reason on a bad pair.
    [[nodiscard]] bool applyMappingText(const QString &text, QString *error);

    // The field a caption names, or kNoField. A unit after the name ("MAP kPa", "Time (ms)")
    // is no part of it.
    static int fieldForCaption(QStringView caption);

    // Per column: how its numbers are converted (guessed: milliseconds for a time caption
    // ending in "ms" or values that step by more than 10 a row; lambda for a caption with
    // "lambda" or values all between 0.5 and 2). It applies only to the fields it names.
    ColumnUnit columnUnit(int column) const { return m_units.value(column, ColumnUnit::AsIs); }
    void setColumnUnit(int column, ColumnUnit unit);
    // The rows per second that make LogTime (RecordNumber / rate, as a download's) when no
    // column fills it; above 0.
    double rowRate() const { return m_rowRate; }
    void setRowRate(double rowsPerSecond);
    // The fuel's stoichiometric ratio that turns lambda into the air/fuel ratio.
    double stoichiometric() const { return m_stoichiometric; }
    void setStoichiometric(double ratio);
    // Names of math channels: columns so named are derived from the log's fields, and are not
    // imported (said in notes()). Give them before open().
    void setDerivedNames(const QStringList &names);

    // The column that holds markers' notes, or -1.
    int markerColumn() const;
    // What the import will do beyond reading the mapped columns as they are, one sentence each.
    QStringList notes() const;
    // The captions of the columns that nothing takes (no field, no markers, not derived).
    QStringList unimportedColumns() const;

    // Converts every row into a fresh table that replaces the target's fields and rows on
    // success. On failure the target is not touched and error() has the first bad place.
    [[nodiscard]] bool read(LogTable &target);

    const LogImportError &error() const { return m_error; }
    // The markers of the last read(), from the marker column; in time order.
    const QList<LogMarker> &markers() const { return m_markers; }

private:
    using Span = text::Cell;
    struct Line {
        const char *begin;
        const char *end; // without the line break
        qint64 number;   // from 1
    };
    bool takeText(QByteArray text);
    void analyse();
    void guessFormat(const std::vector<Line> &lines);
    // No columns, captions or mapping: what a text without a layout has.
    void clearColumns();
    void findColumns(const std::vector<Line> &lines);
    std::vector<Line> sampleLines(qsizetype maxLines) const;
    // Cells of a line; false (and m_error) when the line is malformed.
    bool splitLine(const Line &line, text::LineCells &cells);
    bool fail(qint64 line, int column, const QString &message);
    QString cellText(Span cell) const;
    // A cell or caption as a message quotes it: at most 40 characters, control characters
    // shown as \xNN.
    QString quotedText(Span cell) const;
    void guessUnits(const std::vector<Line> &lines);
    void markDerived();

    QByteArray m_text; // the file's bytes, or the text given in memory, in UTF-8 or Windows-1252
    const char *m_begin = nullptr;
    const char *m_end = nullptr;
    bool m_utf8 = true; // captions in UTF-8 (else Windows-1252)

    LogImportFormat m_format;
    const char *m_dataBegin = nullptr; // the first data line
    qint64 m_dataLine = 1;             // its number
    QStringList m_captions;
    std::vector<int> m_columnEnds; // fixed width: one past each column's last character
    QList<int> m_mapping;
    QList<ColumnUnit> m_units;
    QList<bool> m_derived; // per column: a math channel's
    QStringList m_derivedNames;
    int m_markerColumn = -1;
    double m_rowRate = kDefaultRowRate;
    double m_stoichiometric = AirFuelDisplay::kPetrol;
    QString m_layoutError; // why the columns could not be found (too many)
    LogImportError m_error;
    QList<LogMarker> m_markers;
};

// Shows control characters of a text as \xNN and cuts it to `maxChars` characters ("..." after).
QString visibleText(QStringView text, qsizetype maxChars = 40);

// The guessed format and mapping, read into the table; false with the error otherwise.
[[nodiscard]] bool importLogFile(const QString &fileName, LogTable &target,
                                 LogImportError *error = nullptr);

} // namespace tq
