// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ExportSettings.h"

#include "export/ExportError.h"
#include "export/VASCIIExport.h"
#include "export/VDBFExport.h"
#include "export/VExcelExport.h"
#include "export/VMslExport.h"
#include "store/LogTable.h"

#include <QFileInfo>

namespace tq {

// Connects export kinds and settings to the writers that produce the files. runExport settles the
// kind, narrows the rows when given a table, creates and configures a writer and runs it,
// gathering the result in an ExportOutcome. Settings reach the writer at two moments: some
// directly, the rest from its OnBeginExport handler. A new kind needs an entry in the extension
// lookup, in the three text switches and in createExportWriter. Copying a time range into a second
// table is a separate path that uses no writer.
std::optional<ExportKind> exportKindForFileName(QStringView fileName)
{
    // The suffix is what follows the last dot, so "run.old.CSV" gives "csv". A name without a dot
    // gives an empty suffix and so no kind.
    const QString ext = QFileInfo(fileName.toString()).suffix().toLower();
    if (ext == u"xls")
        return ExportKind::Excel;
    if (ext == u"txt")
        return ExportKind::Text;
    if (ext == u"dbf")
        return ExportKind::DBF;
    if (ext == u"csv")
        return ExportKind::CSV;
    if (ext == u"msl")
        return ExportKind::Msl;
    return std::nullopt;
}

// The options file stores this text as its kind, so exportKindForFileName has to recognise each of
// them.
QString exportKindExtension(ExportKind kind)
{
    // Without a default case, compilers can warn when an enumerator is left out. The empty string
    // after the switch is for values outside the enum.
    switch (kind) {
    case ExportKind::Excel:
        return QStringLiteral("xls");
    case ExportKind::Text:
        return QStringLiteral("txt");
    case ExportKind::DBF:
        return QStringLiteral("dbf");
    case ExportKind::CSV:
        return QStringLiteral("csv");
    case ExportKind::Msl:
        return QStringLiteral("msl");
    }
    return QString();
}

QString exportKindCaption(ExportKind kind)
{
    switch (kind) {
    case ExportKind::Excel:
        return QStringLiteral("MS Excel");
    case ExportKind::Text:
        return QStringLiteral("Text file");
    case ExportKind::DBF:
        return QStringLiteral("DBF");
    case ExportKind::CSV:
        return QStringLiteral("CSV file");
    case ExportKind::Msl:
        return QStringLiteral("Log viewer text (*.msl)");
    }
    return QString();
}

QString exportKindFilter(ExportKind kind)
{
    switch (kind) {
    case ExportKind::Excel:
        return QStringLiteral("Microsoft Excel files (*.xls)|*.xls");
    case ExportKind::Text:
        return QStringLiteral("Text files (*.txt)|*.txt");
    case ExportKind::DBF:
        return QStringLiteral("DBF files (*.dbf)|*.dbf");
    case ExportKind::CSV:
        return QStringLiteral("CSV files (*.csv)|*.csv");
    case ExportKind::Msl:
        return QStringLiteral("Log viewer text (*.msl)|*.msl");
    }
    return QString();
}

namespace {
// The one-letter sign of the starting currency pattern; a locale without one (the C locale of
// a command-line run) gets the dollar sign rather than a pattern with no sign at all.
QString currencySign(const QLocale &locale)
{
    const QString sign = locale.currencySymbol().left(1);
    return sign.isEmpty() ? QStringLiteral("$") : sign;
}
} // namespace

// A locale whose symbol is "€" starts with the pattern "00,00€.". Both uses of locale in the
// initialisers mean the parameter, so it does not matter that the member of that name is declared
// after currencyFormat.
ExportSettings::ExportSettings(const QLocale &locale)
    : currencyFormat(QStringLiteral("00,00") + currencySign(locale) + u'.'), locale(locale)
{
    rowHeaderFont.bold = true;
}

std::unique_ptr<TVExport> createExportWriter(ExportKind kind, const QLocale &locale)
{
    switch (kind) {
    case ExportKind::Excel:
        return std::make_unique<TVExcelExport>(locale);
    case ExportKind::DBF:
        return std::make_unique<TVDBFExport>(locale);
    case ExportKind::Msl:
        return std::make_unique<TVMslExport>(locale);
    case ExportKind::Text:
    // Text and CSV share one writer class and differ in its export type, so the type is set before
    // the writer is handed out.
    case ExportKind::CSV: {
        auto w = std::make_unique<TVASCIIExport>(locale);
        w->SetExportType(kind == ExportKind::CSV ? TASCIIExportType::etCSV
                                                 : TASCIIExportType::etTxt);
        return w;
    }
    }
    return nullptr;
}

// The writer should be of the given kind: the casts below pick the options by the writer's class,
// while the kind only tells CSV from plain text. Settings that belong to another class are left
// out without an error.
void applyExportSettings(TVExport &writer, ExportKind kind, const ExportSettings &s,
                         LogTable *table, const QString &fileName)
{
    writer.SetLocale(s.locale);
    writer.SetColHeaders(s.colHeaders);
    writer.SetTitle(s.title);
    if (auto *text = dynamic_cast<TVASCIIExport *>(&writer)) {
        text->SetExportType(kind == ExportKind::CSV ? TASCIIExportType::etCSV
                                                    : TASCIIExportType::etTxt);
        text->TxtOptions().SetSpacing(s.textSpacing);
        text->TxtOptions().SetAutoCalc(true);
        text->SetCSVComma(s.csvComma);
    }
    writer.ShellVerb = s.shell;
    // The callback is wrapped only when set, since calling an empty std::function throws. The
    // lambda holds its own copy and so does not depend on the settings object staying alive.
    if (s.progress) {
        auto progress = s.progress;
        writer.OnRecordExported = [progress](TVExport &w, qsizetype recNo) {
            if (!progress(recNo))
                w.Stop();
        };
    }

    // On "Start Export".
    writer.SetShowFile(s.showFile);
    writer.SetCaptions(s.captions);
    if (auto *excel = dynamic_cast<TVExcelExport *>(&writer)) {
        excel->ExcelOptions().SetPageHeader(s.pageHeader);
        excel->ExcelOptions().SetPageFooter(s.pageFooter);
        excel->ExcelOptions().SetDefaultFont(s.defaultFont);
        excel->ExcelOptions().SetRowHeaderFont(s.rowHeaderFont);
    }
    // May be null: the runExport that takes a view passes no table and sets the rows afterwards.
    writer.SetDataset(table);
    writer.SetFileName(fileName);

    // From OnBeginExport, inside Execute.
    auto previous = writer.OnBeginExport;
    // Runs later, during the export, so the settings and the earlier handler are captured by
    // value. The earlier handler goes first, which means these settings win where both set the
    // same thing.
    writer.OnBeginExport = [s, previous](TVExport &w) {
        if (previous)
            previous(w);
        w.SetExportedFields(s.exportedFields);
        TVFormats &f = w.Formats();
        f.SetIntegerFormat(s.integerFormat);
        f.SetFloatFormat(s.floatFormat);
        f.SetDateFormat(s.dateFormat);
        f.SetTimeFormat(s.timeFormat);
        f.SetDateTimeFormat(s.dateTimeFormat);
        f.SetCurrencyFormat(s.currencyFormat);
        w.SetUserFormats(s.userFormats);
        w.SetHeader(s.header);
        w.SetFooter(s.footer);
    };
}

namespace {
// The kind asked for, else the file's by its extension; false with the message in the outcome
// when neither is known.
bool chooseKind(const QString &fileName, std::optional<ExportKind> &kind, ExportOutcome &outcome)
{
    // A kind asked for wins over the extension: "a.txt" with CSV is written as CSV. The result
    // goes back through the reference, so after a true return the caller can dereference the
    // optional.
    if (!kind)
        kind = exportKindForFileName(fileName);
    if (!kind) {
        outcome.error = QStringLiteral("Unknown export file type of \"%1\": use .xls, .txt, "
                                       ".csv, .dbf or .msl.")
                            .arg(fileName);
        return false;
    }
    outcome.kind = *kind;
    return true;
}
} // namespace

ExportOutcome runExport(LogTable &table, const QString &fileName, const ExportSettings &s,
                        std::optional<ExportKind> kind)
{
    ExportOutcome outcome;
    if (!chooseKind(fileName, kind, outcome))
        return outcome;
    ExportRows rows(table);
    // No pass list here, so only the time range can drop rows. On failure the outcome already
    // carries the kind, and ok is still false.
    if (!narrowRows(rows, s, nullptr, &outcome.error))
        return outcome;
    // The kind is settled by now, so the second call does not derive it from the file name again.
    return runExport(rows, fileName, s, kind);
}

ExportOutcome runExport(const ExportRows &rows, const QString &fileName, const ExportSettings &s,
                        std::optional<ExportKind> kind)
{
    ExportOutcome outcome;
    if (!chooseKind(fileName, kind, outcome))
        return outcome;
    auto writer = createExportWriter(*kind, s.locale);
    applyExportSettings(*writer, *kind, s, nullptr, fileName);
    writer->SetRows(&rows);
    // Has to follow applyExportSettings, which assigns this hook when there is a progress callback
    // and would otherwise overwrite the wrapper below.
    auto progress = writer->OnRecordExported;
    writer->OnRecordExported = [&outcome, progress](TVExport &w, qsizetype recNo) {
        // Recorded before the progress callback runs, so the record at which the callback stops
        // the export is included.
        outcome.lastRecord = recNo;
        if (progress)
            progress(w, recNo);
    };
    // The hooks refer to the local outcome, which is declared before the writer and therefore
    // outlives it.
    writer->OnStopExport = [&outcome](TVExport &) { outcome.stopped = true; };
    // When Execute throws, ok keeps its initial false and the exception's text becomes the error.
    try {
        outcome.ok = writer->Execute();
    } catch (const ExportError &e) {
        outcome.error = e.message();
    } catch (const std::exception &e) {
        outcome.error = QString::fromLocal8Bit(e.what());
    }
    return outcome;
}

bool narrowRows(ExportRows &rows, const ExportSettings &s, const std::vector<std::uint8_t> *pass,
                QString *error)
{
    const LogTable &log = rows.log();
    const qsizetype count = log.recordCount();
    const int timeField = log.fieldIndex(u"LogTime");
    // Both checks come before the view is touched, so a false return leaves it as it was.
    if (s.timeRange && timeField < 0) {
        if (error)
            *error = QStringLiteral("The log has no LogTime field to take a time range from.");
        return false;
    }
    // An empty pass list counts as no filter; any other must have one entry for each log row, as
    // it is indexed by log row below.
    if (pass && !pass->empty() && qsizetype(pass->size()) != count) {
        if (error)
            *error = QStringLiteral("The filter's rows are not those of the log.");
        return false;
    }
    const bool filtered = pass && !pass->empty();
    // With neither a filter nor a range the view keeps the rows it has. Otherwise the choice is
    // made from the whole log, replacing any rows kept before.
    if (filtered || s.timeRange) {
        std::vector<qsizetype> kept;
        kept.reserve(std::size_t(count));
        for (qsizetype row = 0; row < count; ++row) {
            if (filtered && !(*pass)[std::size_t(row)])
                continue;
            if (s.timeRange) {
                // A row without a time cannot lie in the range, so it is dropped.
                if (log.isNull(row, timeField))
                    continue;
                const double time = log.floatValue(row, timeField);
                // Written as a negation so that a NaN time is dropped too. A range from 2 to 5
                // keeps both 2.0 and 5.0.
                if (!(time >= s.timeRange->from && time <= s.timeRange->to))
                    continue;
            }
            kept.push_back(row);
        }
        rows.keepRows(std::move(kept));
    }
    if (s.airFuelScale != 1.0) {
        for (QStringView name : {u"FR1", u"FR2"}) {
            // An index from the log also fits the view, because the view's first columns are the
            // log's fields in the same order. A log without one of these fields is not an error.
            const int f = log.fieldIndex(name);
            if (f >= 0 && log.field(f).storage() == StorageClass::Double)
                rows.scaleField(f, s.airFuelScale);
        }
    }
    return true;
}

bool copyRowsInTimeRange(const LogTable &table, const ExportTimeRange &range, LogTable &out)
{
    const int timeField = table.fieldIndex(u"LogTime");
    // Leaves before `out` is touched.
    if (timeField < 0)
        return false;
    out.setFields(table.fields());
    out.open();
    const int fields = table.fieldCount();
    // One buffer serves all the rows, so the null flag has to be set for every cell on each pass.
    std::vector<LogTable::CellValue> cells(static_cast<std::size_t>(fields));
    for (qsizetype row = 0; row < table.recordCount(); ++row) {
        if (table.isNull(row, timeField))
            continue;
        const double time = table.floatValue(row, timeField);
        if (!(time >= range.from && time <= range.to))
            continue;
        bool hasStrings = false;
        for (int f = 0; f < fields; ++f) {
            LogTable::CellValue &c = cells[std::size_t(f)];
            c.null = table.isNull(row, f);
            const StorageClass storage = table.field(f).storage();
            // Strings do not go into the cells; this notes that the second pass below is needed.
            hasStrings = hasStrings || storage == StorageClass::String;
            if (storage == StorageClass::Double)
                c.f = table.floatValue(row, f);
            else if (storage == StorageClass::Bool)
                c.i = table.boolValue(row, f) ? 1 : 0;
            else if (storage != StorageClass::String)
                c.i = table.intValue(row, f);
        }
        // Strings are set by row index, so the row has to be appended first. Rows left out make
        // the copy's index differ from the source's: if rows 0 to 9 are skipped, row 10 becomes
        // the first one appended.
        const qsizetype copy = out.appendRow(cells);
        if (hasStrings) {
            for (int f = 0; f < fields; ++f) {
                // Null strings are skipped, as their cells were already appended with the null
                // flag.
                if (table.field(f).storage() == StorageClass::String && !table.isNull(row, f))
                    out.setString(copy, f, table.stringValue(row, f));
            }
        }
    }
    out.post();
    return true;
}

QString exportedRecordsMessage(qsizetype lastRecord)
{
    // The last record number serves as the count, so an export that reported none says 0.
    return QStringLiteral("%1 record(s) are exported!").arg(lastRecord);
}

} // namespace tq
