// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QFile;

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
class LogImport {
public:
    static constexpr int kNoField = -1;

    LogImport();
    ~LogImport();
    LogImport(const LogImport &) = delete;
    LogImport &operator=(const LogImport &) = delete;

    // Reads a file (mapped, not copied) and guesses the format and the mapping. False when the
    // file cannot be read or holds no lines; error() tells why.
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

    // The field a caption names, or kNoField.
    static int fieldForCaption(QStringView caption);

    // Converts every row into a fresh table that replaces the target's fields and rows on
    // success. On failure the target is not touched and error() has the first bad place.
    [[nodiscard]] bool read(LogTable &target);

    const LogImportError &error() const { return m_error; }

private:
    struct Line {
        const char *begin;
        const char *end; // without the line break
        qint64 number;   // from 1
    };
    struct Span {
        const char *begin;
        const char *end;
    };
    void analyse();
    void guessFormat(const std::vector<Line> &lines);
    void findColumns(const std::vector<Line> &lines);
    std::vector<Line> sampleLines(qsizetype maxLines) const;
    // Cells of a line; false (and m_error) when the line is malformed.
    bool splitLine(const Line &line, std::vector<Span> &cells, std::string &scratch);
    bool fail(qint64 line, int column, const QString &message);
    QString cellText(Span cell) const;

    std::unique_ptr<QFile> m_file;
    QByteArray m_text; // the file's bytes (raw data over the mapping) or text given in memory
    const char *m_begin = nullptr;
    const char *m_end = nullptr;
    bool m_utf8 = true; // captions in UTF-8 (else Windows-1252)

    LogImportFormat m_format;
    const char *m_dataBegin = nullptr; // the first data line
    qint64 m_dataLine = 1;             // its number
    QStringList m_captions;
    std::vector<int> m_columnEnds; // fixed width: one past each column's last character
    QList<int> m_mapping;
    LogImportError m_error;
};

// The guessed format and mapping, read into the table; false with the error otherwise.
[[nodiscard]] bool importLogFile(const QString &fileName, LogTable &target,
                                 LogImportError *error = nullptr);

} // namespace tq
