// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/FormatPattern.h"
#include "export/ExportRows.h"
#include "export/VFormats.h"
#include "store/LogTable.h"

#include <QIODevice>
#include <QLocale>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tq {

class TVExportStream;

// The writer base: checks, choice of exported fields, column captions, per-type value text,
// the record walk with its events and stop request, and the action after export.
//
// A writer walks the rows of a LogTable, or of a view of the rows to export (SetRows), from its
// current record (the first one when GoToFirstRecord) to the end. Events are single-subscriber
// callbacks with the sender first; OnRecordExported is the progress callback, and calling Stop()
// from it cancels after the record in progress. Failures throw ExportError; the three precondition
// errors come before OnBeginExport and before any file is touched.
class TVExport {
public:
    using TNotifyEvent = std::function<void(TVExport &sender)>;
    using TRecordExportedEvent = std::function<void(TVExport &sender, qsizetype recNo)>;
    using TGetExportTextEvent = std::function<void(TVExport &sender, int field, QString &text)>;
    // Performs a shell verb ("open" or "print") on a file. The desktop program supplies it; the
    // core has no way of its own to open files.
    using ShellVerbHook = std::function<void(const QString &verb, const QString &fileName)>;

    explicit TVExport(const QLocale &locale = QLocale());
    virtual ~TVExport();
    TVExport(const TVExport &) = delete;
    TVExport &operator=(const TVExport &) = delete;

    // Properties. Setting a list copies its lines.
    QString About() const { return m_about; }
    void SetAbout(const QString &v) { m_about = v; }
    const QStringList &ExportedFields() const { return m_exportedFields; }
    void SetExportedFields(const QStringList &v) { m_exportedFields = v; }
    bool GoToFirstRecord() const { return m_goToFirstRecord; }
    void SetGoToFirstRecord(bool v) { m_goToFirstRecord = v; }
    bool PrintFile() const { return m_printFile; }
    void SetPrintFile(bool v) { m_printFile = v; }
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &v) { m_fileName = v; }
    LogTable *Dataset() const { return m_dataset.data(); } // none once the table is destroyed
    virtual void SetDataset(LogTable *table);
    // The rows to export, read in place: the writer reads them instead of the whole Dataset,
    // which it still needs (the view reads it). The view must outlive the export.
    void SetRows(const ExportRows *rows) { m_rows = rows; }
    QString Title() const { return m_title; }
    void SetTitle(const QString &v) { m_title = v; }
    TVFormats &Formats() { return m_formats; }
    const TVFormats &Formats() const { return m_formats; }
    void SetFormats(const TVFormats &v) { m_formats.Assign(v); }
    const QStringList &UserFormats() const { return m_userFormats; }
    void SetUserFormats(const QStringList &v) { m_userFormats = v; }
    const QStringList &Header() const { return m_header; }
    void SetHeader(const QStringList &v) { m_header = v; }
    const QStringList &Footer() const { return m_footer; }
    void SetFooter(const QStringList &v) { m_footer = v; }
    const QStringList &Captions() const { return m_captions; }
    void SetCaptions(const QStringList &v) { m_captions = v; }
    bool ShowFile() const { return m_showFile; }
    void SetShowFile(bool v) { m_showFile = v; }
    bool ColHeaders() const { return m_colHeaders; }
    void SetColHeaders(bool v) { m_colHeaders = v; }
    // Separators for the formats (the "system locale" of the writer).
    const QLocale &Locale() const { return m_locale; }
    void SetLocale(const QLocale &v) { m_locale = v; }
    // The table has no cursor of its own: this row (from 0) is the current record an export
    // starts from when GoToFirstRecord is false.
    qsizetype StartRecord() const { return m_startRecord; }
    void SetStartRecord(qsizetype row) { m_startRecord = row; }

    TNotifyEvent OnBeginExport;
    TRecordExportedEvent OnRecordExported;
    TNotifyEvent OnEndExport;
    TNotifyEvent OnStopExport;
    TGetExportTextEvent OnGetExportText;
    ShellVerbHook ShellVerb;

    // Runs one export to FileName; true when it ran, also when it was stopped.
    [[nodiscard]] bool Execute();
    // The same into a device opened for writing (FileName is not needed, nothing is opened
    // afterwards). A device that cannot seek gets no record count updates (dBASE).
    [[nodiscard]] bool Execute(QIODevice &device);
    void Stop() { m_stopRequested = true; }
    bool ExportStopRequested() const { return m_stopRequested; }

    bool IsFieldExported(int field) const;
    // Text of the field's value in the current record, by the formats of the running export
    // (or the current ones when idle).
    void GetFieldText(int field, QString &text);
    virtual void EscapeText(const QString &text, QString &result) const;
    virtual void AfterExport();

    // One caption per table field, in field order; rebuilt by every export.
    const QStringList &ColumnCaptions() const { return m_columnCaptions; }
    // The current record's number (from 1).
    qsizetype RecNo() const { return m_row + 1; }

    // Whether large record walks may use worker threads; tests turn it off to compare.
    static bool parallelWalks;

protected:
    virtual void DoBeginExport();
    virtual void DoEndExport();
    virtual void DoRecordExported(qsizetype recNo);
    // Run when a stop is honoured: writers first write their closing records, then call this.
    virtual void DoStopExport();
    virtual void DoGetExportText(int field, QString &text);

    // Checks of a writer after OnBeginExport and before the output exists.
    virtual void CheckBeforeCreate() {}
    // The writer's whole body including its closing part. Returns true when a stop was
    // honoured (DoStopExport has run).
    virtual bool WriteBody(TVExportStream &stream) = 0;

    // For the writers.
    const ExportRows &table() const { return *m_source; }
    const std::vector<int> &exportedFields() const { return m_exported; }
    qsizetype m_row = 0; // the current record
    // DoRecordExported(RecNo()), then the stop test; true when the stop was honoured.
    bool recordDone();
    // The stop test alone.
    bool stopHonoured();
    // Appends the text of a field of a row (GetFieldText without the QString). Reads only the
    // table and the formats, so rows may be formatted on several threads at once.
    void appendFieldText(qsizetype row, int field, std::u16string &out) const;
    // The same as ANSI bytes; a number's text is taken from `memo` when it holds the value,
    // and kept there when not. `scratch` is the caller's, to make texts in.
    void appendFieldBytes(qsizetype row, int field, std::string &out, class TextMemo &memo,
                          std::u16string &scratch) const;
    bool isStringField(int field) const;

    // The record walk shared by the writers: rows from the current record to the end, made
    // into bytes by `format`, then handed to `take` one row at a time, in order, on this
    // thread, with the current record on that row; `take` ends the walk early by returning
    // false. `format` appends the bytes of rows [first, last) to `out` and the end of each
    // row's bytes in `out` to `ends`. With `parallel`, a large table is formatted in chunks on
    // worker threads ahead of `take`: `format` must then read nothing but the table and the
    // formats. Otherwise it is given one row at a time. Events and the stop run in `take`, so
    // they keep their thread and their order either way. False when `take` ended the walk.
    using RowFormat = std::function<void(qsizetype first, qsizetype last, QByteArray &out,
                                         std::vector<qsizetype> &ends)>;
    using RowTake = std::function<bool(qsizetype row, QByteArrayView bytes)>;
    // `rowBytes`, when known (a dBASE record's length), keeps a chunk near kWalkChunkBytes, so
    // that the chunks made ahead hold a few megabytes however wide the rows are.
    bool walkRows(const RowFormat &format, const RowTake &take, bool parallel,
                  qsizetype rowBytes = 0);
    // Rows per chunk of a parallel walk, and how many chunks make a walk worth the threads.
    static constexpr qsizetype kWalkChunkRows = 8192;
    static constexpr qsizetype kWalkChunkBytes = 2 * 1024 * 1024;
    static constexpr qsizetype kWalkMinChunks = 4;

    bool hasTextHandler() const { return bool(OnGetExportText); }

    // Per field: how its value becomes text in this export.
    struct FieldFormat {
        enum class Kind : quint8 { Integer, Float, Boolean, DateTime, Plain } kind = Kind::Plain;
        NumberFormat number;
        QString dateTimePattern;
        bool userFormat = false;
    };
    const std::vector<FieldFormat> &fieldFormats() const { return m_fieldFormats; }
    // The pattern of the first line of effectiveUserFormats() naming the field (by label or
    // name).
    bool userPattern(int field, QString &pattern) const;
    // UserFormats, then "NAME=PATTERN" for each calculated field (a math channel) whose display
    // pattern no line names: a derived column is written in its own pattern unless the user
    // gave one. Set when an export starts.
    const QStringList &effectiveUserFormats() const { return m_effectiveUserFormats; }

private:
    bool run(QIODevice *device);
    void buildColumnCaptions();
    void buildFieldFormats();
    void buildEffectiveUserFormats();
    FieldFormat fieldFormat(int field) const;

    QString m_about;
    QStringList m_exportedFields;
    bool m_goToFirstRecord = true;
    bool m_printFile = false;
    QString m_fileName;
    QPointer<LogTable> m_dataset;
    const ExportRows *m_rows = nullptr;
    // The Dataset's rows when no view is given, made afresh for each use: the table may have
    // changed since.
    mutable std::optional<ExportRows> m_wholeTable;
    mutable const ExportRows *m_source = nullptr; // what the writer reads
    // Points m_source at what the writer reads now (the view, else the whole Dataset); null
    // without a table.
    const ExportRows *selectSource() const;
    QString m_title;
    TVFormats m_formats;
    QStringList m_userFormats, m_header, m_footer, m_captions;
    QStringList m_effectiveUserFormats;
    bool m_showFile = false;
    bool m_colHeaders = true;
    QLocale m_locale;
    qsizetype m_startRecord = 0;

    QStringList m_columnCaptions;
    bool m_stopRequested = false;
    bool m_running = false;
    std::vector<int> m_exported;
    std::vector<FieldFormat> m_fieldFormats;
};

} // namespace tq
