// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/VExport.h"

#include "export/ExportError.h"
#include "export/TextMemo.h"
#include "export/VExportStream.h"
#include "store/AnsiCodePage.h"
#include "store/OrderedWork.h"
#include "store/WorkerThreads.h"

#include <bit>
#include <memory>

namespace tq {

namespace {

// Drives one export from the precondition checks to the shell action afterwards, and turns field
// values into text for the writers built on it. A run pins its row source, settles captions,
// exported fields and per-field formats, then gives the stream to the writer's WriteBody. The
// record walk formats rows and hands them back in order on the calling thread. The prepared
// formats stay untouched during the walk, because worker threads may read them while that thread
// runs events. A stop request is only a flag, which takes effect when the writer next tests it.
bool isIntegerType(FieldType t) {
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Word ||
           t == FieldType::AutoInc;
}

bool isDateTimeType(FieldType t) {
    return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

} // namespace

TVExport::TVExport(const QLocale &locale) : m_formats(locale), m_locale(locale) {}

TVExport::~TVExport() = default;

void TVExport::SetDataset(LogTable *table) {
    m_dataset = table;
}

bool TVExport::Execute() {
    return run(nullptr);
}

bool TVExport::Execute(QIODevice &device) {
    return run(&device);
}

bool TVExport::run(QIODevice *device) {
    if (!device && m_fileName.isEmpty())
        throw ExportError(QStringLiteral("Invalid file name!"));
    if (!m_dataset && !m_rows)
        throw ExportError(QStringLiteral("Dataset not assigned!"));
    // Must run while m_running is still false: this call picks the source afresh, and once the
    // flag is set every later call returns that same one.
    if (!selectSource()->isOpen())
        throw ExportError(QStringLiteral("Dataset not active!"));

    buildColumnCaptions();
    // A start beyond the table is clamped to the record count, so 500 in a table of 200 rows gives
    // 200 and the walk finds no rows. A negative start becomes 0.
    m_row = m_goToFirstRecord ? 0 : std::clamp<qsizetype>(m_startRecord, 0, table().recordCount());
    m_running = true;
    // Clears the flag on every way out, exceptions included; otherwise selectSource would keep
    // returning the source of a finished run.
    struct Idle {
        bool &running;
        ~Idle() { running = false; }
    } idle{m_running};

    DoBeginExport();
    // The handler may have set the fields and formats (the export dialog does).
    m_exported.clear();
    for (int f = 0; f < table().fieldCount(); ++f) {
        if (IsFieldExported(f))
            m_exported.push_back(f);
    }
    // Has to precede buildFieldFormats, which looks patterns up in the list made here.
    buildEffectiveUserFormats();
    buildFieldFormats();
    CheckBeforeCreate();

    qCDebug(lcExport) << "export of" << table().recordCount() << "rows to"
                      << (device ? QStringLiteral("a device") : m_fileName);
    // Made only after all the checks, so a refused export never gets as far as the output.
    std::unique_ptr<TVExportStream> stream = device ? std::make_unique<TVExportStream>(*device)
                                                    : std::make_unique<TVExportStream>(m_fileName);
    bool stopped = false;
    try {
        // Close is inside the try as well, so a failure while finishing the output discards it
        // just like a failure in the body.
        stopped = WriteBody(*stream);
        stream->Close();
    } catch (...) {
        stream->Discard();
        throw;
    }
    // A stopped export still has its stream closed and kept, but neither the end event nor the
    // shell action runs. OnStopExport has already been called from within WriteBody.
    if (stopped)
        return true;
    DoEndExport();
    if (!device)
        AfterExport();
    return true;
}

// Starts from the field's display name and lets matching "name=caption" lines replace it. There is
// no early exit, so the last match wins: "RPM=Engine" followed by "rpm = Revs" gives "Revs". The
// split is at the first '=', so a caption may itself contain one.
void TVExport::buildColumnCaptions() {
    m_columnCaptions.clear();
    const ExportRows &t = table();
    for (int f = 0; f < t.fieldCount(); ++f) {
        const QString name = t.field(f).displayName();
        QString caption = name;
        for (const QString &line : m_captions) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                caption = line.mid(eq + 1).trimmed();
        }
        m_columnCaptions.append(caption);
    }
}

// Const, yet it updates the mutable source. The emplace destroys the previous whole-table view, so
// a pointer obtained from an earlier idle call must not be kept. Returning early during a run is
// what keeps table() and the references taken from it valid.
const ExportRows *TVExport::selectSource() const {
    if (m_running)
        return m_source; // one source for the whole export
    if (m_rows) {
        m_source = m_rows;
    } else if (m_dataset) {
        m_wholeTable.emplace(*m_dataset);
        m_source = &*m_wholeTable;
    } else {
        m_source = nullptr;
    }
    return m_source;
}

bool TVExport::IsFieldExported(int field) const {
    const ExportRows *rows = selectSource();
    if (!rows || field < 0 || field >= rows->fieldCount())
        return false;
    const FieldDef &def = rows->field(field);
    // Visibility and the blob test matter only for this default choice. A field named in the list
    // is exported even when it is hidden or a blob.
    if (m_exportedFields.isEmpty())
        return def.visible && !isBlobFieldType(def.type);
    for (const QString &line : m_exportedFields) {
        if (line.compare(def.name, Qt::CaseInsensitive) == 0 ||
            (!def.displayLabel.isEmpty() &&
             line.compare(def.displayLabel, Qt::CaseInsensitive) == 0))
            return true;
    }
    return false;
}

void TVExport::buildEffectiveUserFormats() {
    // The copy comes first because userPattern searches this list. Lines appended in the loop are
    // therefore seen by later fields too. A calculated field Boost with display format 0.00 and no
    // line of its own adds "Boost=0.00".
    m_effectiveUserFormats = m_userFormats;
    const ExportRows &t = table();
    for (int f = 0; f < t.fieldCount(); ++f) {
        const FieldDef &def = t.field(f);
        QString given;
        if (def.kind == FieldKind::Calculated && !def.displayFormat.isEmpty() &&
            !userPattern(f, given))
            m_effectiveUserFormats << def.name + u'=' + def.displayFormat;
    }
}

// The first matching line wins, unlike the captions. A line such as "Speed=" counts as a match
// with an empty pattern, so the default pattern is not used. When nothing matches, the output
// argument is left as it was.
bool TVExport::userPattern(int field, QString &pattern) const {
    const FieldDef &def = table().field(field);
    for (const QString &line : m_effectiveUserFormats) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        if (name.compare(def.displayName(), Qt::CaseInsensitive) == 0 ||
            name.compare(def.name, Qt::CaseInsensitive) == 0) {
            pattern = line.mid(eq + 1).trimmed();
            return true;
        }
    }
    return false;
}

TVExport::FieldFormat TVExport::fieldFormat(int field) const {
    using Kind = FieldFormat::Kind;
    const FieldType type = table().field(field).type;
    FieldFormat ff;
    QString pattern;
    if (userPattern(field, pattern)) {
        ff.userFormat = true;
        // A user pattern turns a Boolean into a number: it is then read through intValue and
        // formatted by the pattern, not written as the true or false word.
        if (isIntegerType(type) || type == FieldType::Boolean)
            ff.kind = Kind::Integer;
        else if (type == FieldType::Float || type == FieldType::BCD || type == FieldType::Currency)
            ff.kind = Kind::Float;
        else if (isDateTimeType(type))
            ff.kind = Kind::DateTime;
        else
            ff.kind = Kind::Plain;
    } else if (isIntegerType(type)) {
        ff.kind = Kind::Integer;
        pattern = m_formats.IntegerFormat();
    } else if (type == FieldType::Boolean) {
        ff.kind = Kind::Boolean;
    } else if (type == FieldType::Float || type == FieldType::BCD) {
        ff.kind = Kind::Float;
        pattern = m_formats.FloatFormat();
    } else if (type == FieldType::Currency) {
        ff.kind = Kind::Float;
        pattern = m_formats.CurrencyFormat();
    } else if (isDateTimeType(type)) {
        ff.kind = Kind::DateTime;
        pattern = type == FieldType::Date   ? m_formats.DateFormat()
                  : type == FieldType::Time ? m_formats.TimeFormat()
                                            : m_formats.DateTimeFormat();
    }
    // The pattern is turned into a formatter once per field, not once per value. A Plain field
    // drops its pattern and keeps only the userFormat flag.
    if (ff.kind == Kind::Integer || ff.kind == Kind::Float)
        ff.number = NumberFormat(pattern, m_locale);
    else if (ff.kind == Kind::DateTime)
        ff.dateTimePattern = pattern;
    return ff;
}

// Holds an entry for every table field, exported or not, so it can be indexed by field number and
// a handler can ask for the text of an unexported field.
void TVExport::buildFieldFormats() {
    m_fieldFormats.clear();
    for (int f = 0; f < table().fieldCount(); ++f)
        m_fieldFormats.push_back(fieldFormat(f));
}

void TVExport::appendFieldText(qsizetype row, int field, std::u16string &out) const {
    const ExportRows &t = table();
    // A null appends nothing, so it reads the same as an empty text.
    if (t.isNull(row, field))
        return;
    const FieldFormat &ff = m_fieldFormats[std::size_t(field)];
    switch (ff.kind) {
    case FieldFormat::Kind::Integer:
        ff.number.appendInteger(t.intValue(row, field), out);
        return;
    case FieldFormat::Kind::Float:
        ff.number.append(t.floatValue(row, field), out);
        return;
    case FieldFormat::Kind::Boolean: {
        const QString s =
            t.boolValue(row, field) ? m_formats.BooleanTrue() : m_formats.BooleanFalse();
        out.append(reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size()));
        return;
    }
    // The value is read as a number of days and converted before the pattern is applied.
    case FieldFormat::Kind::DateTime: {
        const QString s = formatDateTime(ff.dateTimePattern,
                                         dateTimeFromDays(t.floatValue(row, field)), m_locale);
        out.append(reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size()));
        return;
    }
    case FieldFormat::Kind::Plain: {
        const QString s = t.text(row, field);
        out.append(reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size()));
        return;
    }
    }
}

// Only non-null numbers go through the memo; other values are formatted every time. The lambda
// returns a view into `out`, valid only until `out` grows again, so it is passed to the memo at
// once.
void TVExport::appendFieldBytes(qsizetype row, int field, std::string &out, TextMemo &memo,
                                std::u16string &scratch) const {
    const ExportRows &t = table();
    const FieldFormat::Kind kind = m_fieldFormats[std::size_t(field)].kind;
    const bool number = kind == FieldFormat::Kind::Integer || kind == FieldFormat::Kind::Float;
    const auto made = [&] {
        scratch.clear();
        appendFieldText(row, field, scratch);
        const std::size_t start = out.size();
        appendAnsi(out, scratch);
        return std::string_view(out).substr(start);
    };
    if (!number || t.isNull(row, field)) {
        made();
        return;
    }
    // The key is the value alone, with neither field nor pattern. A memo must therefore not be
    // shared between differently formatted fields: 1.5 under 0.0 and under 0.00 would collide.
    // Floats are keyed by their bits, so 0.0 and -0.0 are separate entries.
    const quint64 key = kind == FieldFormat::Kind::Integer
                            ? quint64(t.intValue(row, field))
                            : std::bit_cast<quint64>(t.floatValue(row, field));
    std::string_view text;
    if (memo.find(key, text))
        out.append(text);
    else
        memo.put(key, made());
}

void TVExport::GetFieldText(int field, QString &text) {
    text.clear();
    const ExportRows *rows = selectSource();
    if (!rows || field < 0 || field >= rows->fieldCount() || m_row < 0 ||
        m_row >= rows->recordCount())
        return;
    // Skipped during a run because a handler may call this from `take` while workers are reading
    // the same formats; rebuilding them then would be a data race.
    if (!m_running)
        buildFieldFormats();
    std::u16string out;
    appendFieldText(m_row, field, out);
    text = QString::fromUtf16(out.data(), qsizetype(out.size()));
}

namespace {

// Rows formatted by a worker: their bytes end to end, and where each row's bytes end.
struct RowChunk {
    qsizetype first = 0;
    qsizetype last = 0;
    QByteArray bytes;
    // Offsets into `bytes`, one per row. With ends 10, 25 and 25, the second row is bytes 10 to 24
    // and the third is empty.
    std::vector<qsizetype> ends;
};

} // namespace

#ifdef Q_OS_WIN
// The Windows build (MinGW's threads) hangs one text export in two when the walk's worker
// threads end while they hold thread-local formatting buffers; one thread is safe, and fast
// enough there.
bool TVExport::parallelWalks = false;
#else
bool TVExport::parallelWalks = true;
#endif

bool TVExport::walkRows(const RowFormat &format, const RowTake &take, bool parallel,
                        qsizetype rowBytes) {
    const qsizetype count = table().recordCount();
    // Rows of 1000 bytes give 2097 per chunk. Rows of 100 bytes would give 20971 and are cut to
    // 8192, while rows of 10000 bytes would give 209 and are raised to 512.
    const qsizetype chunkRows =
        rowBytes > 0 ? std::clamp<qsizetype>(kWalkChunkBytes / rowBytes, 512, kWalkChunkRows)
                     : kWalkChunkRows;
    // With the default chunk size, fewer than 32768 remaining rows stay on this thread.
    if (!parallel || !parallelWalks || count - m_row < kWalkMinChunks * chunkRows) {
        QByteArray bytes;
        std::vector<qsizetype> ends;
        for (qsizetype r = m_row; r < count; ++r) {
            m_row = r; // a text handler may ask for other fields of the row
            // Resizing to zero keeps the allocated buffer for the next row.
            bytes.resize(0);
            ends.clear();
            format(r, r + 1, bytes, ends);
            if (!take(r, bytes))
                return false;
        }
        return true;
    }
    std::vector<RowChunk> chunks;
    for (qsizetype first = m_row; first < count; first += chunkRows)
        chunks.push_back({first, std::min(count, first + chunkRows), {}, {}});
    OrderedWork<RowChunk> work(
        chunks,
        [&format](RowChunk &c) {
            c.bytes.resize(0); // a buffer handed on from an earlier chunk
            c.ends.clear();
            format(c.first, c.last, c.bytes, c.ends);
        },
        [](RowChunk &from, RowChunk &to) {
            // Swapping passes a used chunk's storage to a later one without copying or allocating.
            to.bytes.swap(from.bytes);
            to.ends.swap(from.ends);
        },
        unsigned(workerThreads()));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const RowChunk &c = work.take(i);
        qsizetype begin = 0;
        for (qsizetype r = c.first; r < c.last; ++r) {
            // Ends are indexed from the chunk's own first row: in a chunk starting at 8192, row
            // 8200 uses entry 8.
            const qsizetype end = c.ends[std::size_t(r - c.first)];
            m_row = r;
            if (!take(r, QByteArrayView(c.bytes.constData() + begin, end - begin)))
                return false;
            begin = end;
        }
        // Only after the last row has been taken: the views given to `take` point into this
        // chunk's bytes, and its buffers may then be handed to another chunk.
        work.done(i);
    }
    return true;
}

bool TVExport::isStringField(int field) const {
    const FieldType t = table().field(field).type;
    return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::WideString;
}

void TVExport::EscapeText(const QString &text, QString &result) const {
    result = text;
}

void TVExport::AfterExport() {
    if (!ShellVerb)
        return;
    if (m_showFile)
        ShellVerb(QStringLiteral("open"), m_fileName);
    if (m_printFile)
        ShellVerb(QStringLiteral("print"), m_fileName);
}

// The event comes before the test, so a Stop() called from the progress callback takes effect on
// that very record.
bool TVExport::recordDone() {
    DoRecordExported(RecNo());
    return stopHonoured();
}

bool TVExport::stopHonoured() {
    if (!m_stopRequested)
        return false;
    // The flag is cleared after the event, so ExportStopRequested() is still true inside the
    // handler, and the request does not carry over into the next export.
    DoStopExport();
    m_stopRequested = false;
    return true;
}

void TVExport::DoBeginExport() {
    if (OnBeginExport)
        OnBeginExport(*this);
}

void TVExport::DoEndExport() {
    if (OnEndExport)
        OnEndExport(*this);
}

void TVExport::DoRecordExported(qsizetype recNo) {
    if (OnRecordExported)
        OnRecordExported(*this, recNo);
}

void TVExport::DoStopExport() {
    if (OnStopExport)
        OnStopExport(*this);
}

// The handler edits the text in place; without one it passes through unchanged.
void TVExport::DoGetExportText(int field, QString &text) {
    if (OnGetExportText)
        OnGetExportText(*this, field, text);
}

} // namespace tq
