// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/ExcelOptions.h"
#include "export/VExport.h"

#include <QLocale>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tq {

class LogTable;

// The kinds the export dialog offers, in its order: the four of the writer family and the
// tab-separated text of engine-log viewers.
enum class ExportKind { Excel, Text, DBF, CSV, Msl };
inline constexpr ExportKind kExportKinds[] = {ExportKind::Excel, ExportKind::Text, ExportKind::DBF,
                                              ExportKind::CSV, ExportKind::Msl};

// The kind for a file name by its extension (xls, txt, dbf, csv, msl; any case); none otherwise.
std::optional<ExportKind> exportKindForFileName(QStringView fileName);
QString exportKindExtension(ExportKind kind); // "xls", "txt", "dbf", "csv", "msl"
QString exportKindCaption(ExportKind kind);   // "MS Excel", "Text file", "DBF", "CSV file", ...
QString exportKindFilter(ExportKind kind);    // "Microsoft Excel files (*.xls)|*.xls", ...

// What the export dialog hands to a writer. The defaults are the dialog's starting values;
// the command-line tool starts from the same ones.
struct ExportSettings {
    explicit ExportSettings(const QLocale &locale = QLocale());

    // Handed over before Execute.
    bool showFile = true; // "Open file after export"
    QStringList captions; // "Field=Caption" lines (the caption grid)
    QString pageHeader;   // Excel
    QString pageFooter = QStringLiteral("Page &P of &N");
    TExcelFont defaultFont;   // Excel: Arial 10 regular
    TExcelFont rowHeaderFont; // Excel: Arial 10 bold (its colour sets the caption colour)

    // Handed over from the writer's OnBeginExport, for every kind.
    QStringList exportedFields; // empty: every visible non-BLOB field
    QString integerFormat = QStringLiteral("#,###,##0");
    QString floatFormat = QStringLiteral("#,###,##0.000");
    QString dateFormat = QStringLiteral("dd.MM.yyyy");
    QString timeFormat = QStringLiteral("h:mm");
    QString dateTimeFormat = QStringLiteral("dd.MM.yyyy");
    QString currencyFormat;  // "00,00", the currency sign's first letter, "."
    QStringList userFormats; // "Field=pattern" lines
    QStringList header;
    QStringList footer;

    // Fixed in the dialog; the command-line tool may change them.
    bool colHeaders = true;
    QString title;       // fixed-width text and log viewer text
    int textSpacing = 2; // fixed-width text only
    QChar csvComma = u';';
    // Only the rows whose LogTime lies in the range (the chart's zoomed range); none: all rows.
    std::optional<ExportTimeRange> timeRange;
    // FR1 and FR2 are written times this: 1 / the stoichiometric ratio writes lambda. 1 (the
    // default) writes the ratio the logger recorded.
    double airFuelScale = 1.0;

    QLocale locale;                // separators and locale patterns
    TVExport::ShellVerbHook shell; // opens the file after export when showFile
    // Called after each record with its number; returning false stops the export.
    std::function<bool(qsizetype recNo)> progress;
};

// A fresh writer of the kind (the text writer for Text and CSV, its ExportType set).
std::unique_ptr<TVExport> createExportWriter(ExportKind kind, const QLocale &locale = QLocale());

// Hands the settings to a writer of the kind as the dialog does on "Start Export": ShowFile,
// Captions, Excel page texts and fonts, Dataset and FileName now; ExportedFields, the six
// Formats patterns (an empty one gives its fallback), UserFormats, Header and Footer from the
// writer's OnBeginExport (any handler already set still runs first).
void applyExportSettings(TVExport &writer, ExportKind kind, const ExportSettings &settings,
                         LogTable *table, const QString &fileName);

struct ExportOutcome {
    bool ok = false;
    bool stopped = false;
    qsizetype lastRecord = 0; // the last number reported after a record (0 when none)
    ExportKind kind = ExportKind::Excel;
    QString error; // the message when !ok
};

// One export of the table to the file, the writer chosen by `kind` or else by the file's
// extension. With a time range only the rows inside it are written, numbered from 1. Errors
// come back in the outcome, never as an exception. Safe to run on a worker thread while
// nothing changes the table; the shell hook and the progress callback then run on that thread.
[[nodiscard]] ExportOutcome runExport(LogTable &table, const QString &fileName,
                                      const ExportSettings &settings,
                                      std::optional<ExportKind> kind = std::nullopt);
// The same of rows already chosen: the settings' time range and air/fuel scale are those the
// view was made with (narrowRows), so they are not applied again.
[[nodiscard]] ExportOutcome runExport(const ExportRows &rows, const QString &fileName,
                                      const ExportSettings &settings,
                                      std::optional<ExportKind> kind = std::nullopt);

// Narrows a view to the rows an export of these settings writes: those the pass list lets
// through (1 = passes; none: every row) whose LogTime lies in the settings' time range, with
// FR1 and FR2 written times the settings' air/fuel scale. False with the reason when a range is
// asked of a log without LogTime, or the pass list is of another log.
[[nodiscard]] bool narrowRows(ExportRows &rows, const ExportSettings &settings,
                              const std::vector<std::uint8_t> *pass, QString *error);

// Rows [from, to] of LogTime copied into `out` (same fields, open); false when the table has no
// LogTime field.
[[nodiscard]] bool copyRowsInTimeRange(const LogTable &table, const ExportTimeRange &range,
                                       LogTable &out);


// The dialog's closing message: "%d record(s) are exported!".
QString exportedRecordsMessage(qsizetype lastRecord);

} // namespace tq
