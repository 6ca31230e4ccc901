// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/VASCIIExport.h"

#include "export/ExportError.h"
#include "export/TextMemo.h"
#include "export/VExportStream.h"
#include "store/AnsiCodePage.h"
#include "store/ThreadTeam.h"
#include "store/WorkerThreads.h"

#include <algorithm>
#include <cstring>

namespace tq {

// Writes a table's records either as right-aligned fixed-width text or as separated values.
// CheckBeforeCreate refuses bad settings, then WriteBody publishes the stream in m_stream and
// picks one of the two writers. The fixed-width writer may walk the rows twice, first to find
// column widths and then to write lines; the separated writer walks once. Both use worker threads
// only when no text handler has to see the cells. A stop ends either walk early, and DoStopExport
// then adds the closing lines if fixed-width rows were being written. The limit below, 33554432
// bytes, bounds the texts kept between the two walks.
qsizetype TVASCIIExport::kCacheLimit = qsizetype(32) << 20;

TVASCIIExport::TVASCIIExport(const QLocale &locale) : TVExport(locale) {}

// Only the separated kind changes the text: a"b becomes "a""b", quotes included. The replacement
// works on a copy because `text` belongs to the caller.
void TVASCIIExport::EscapeText(const QString &text, QString &result) const
{
    if (m_exportType != TASCIIExportType::etCSV) {
        result = text;
        return;
    }
    result = u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void TVASCIIExport::CheckBeforeCreate()
{
    if (m_exportType != TASCIIExportType::etTxt && m_exportType != TASCIIExportType::etCSV)
        throw ExportError(QStringLiteral("This text export kind is not supported."));
    if (m_exportType != TASCIIExportType::etTxt)
        return;
    // Cell widths are added up into line lengths: a negative or huge width would reach the
    // buffer arithmetic, so such settings are refused before the file exists.
    const int spacing = m_txtOptions.Spacing();
    if (spacing < 0 || spacing > kMaxCellWidth)
        throw ExportError(QStringLiteral("Invalid column spacing %1: it must be 0 to %2.")
                              .arg(spacing)
                              .arg(kMaxCellWidth));
    // Measured columns never read the width lines, so a bad line does no harm then and is not
    // refused.
    if (m_txtOptions.AutoCalc())
        return;
    for (const QString &line : m_txtOptions.ColumnsWidth()) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        bool ok = false;
        // Parsed in 64 bits so that 3000000000 is seen as too large and refused. As an int it
        // would merely fail to parse and be ignored. Lines without "=" or without a number pass,
        // because writeFixedWidth skips them as well.
        const qlonglong w = line.mid(eq + 1).trimmed().toLongLong(&ok);
        if (ok && w > kMaxCellWidth)
            throw ExportError(QStringLiteral("Invalid column width \"%1\": at most %2.")
                                  .arg(line)
                                  .arg(kMaxCellWidth));
    }
}

void TVASCIIExport::DoRecordFetched(qsizetype recNo)
{
    if (OnRecordFetched)
        OnRecordFetched(*this, recNo);
}

bool TVASCIIExport::WriteBody(TVExportStream &stream)
{
    m_stream = &stream;
    // Runs on every way out, exceptions included. DoStopExport tests m_stream, so the pointer must
    // not outlive the stream it points to. Assigning empty containers to the cache members also
    // gives their memory back.
    struct Reset {
        TVASCIIExport &w;
        ~Reset()
        {
            w.m_stream = nullptr;
            w.m_columnWidths.clear();
            w.m_cellCache = QByteArray();
            w.m_cellEnds = {};
        }
    } reset{*this};
    return m_exportType == TASCIIExportType::etCSV ? writeCsv() : writeFixedWidth();
}

void TVASCIIExport::plainCellText(qsizetype row, int field, std::u16string &cell) const
{
    // appendFieldText adds to what is there, so the reused buffer must be emptied first.
    cell.clear();
    appendFieldText(row, field, cell);
    if (m_exportType != TASCIIExportType::etCSV || !isStringField(field))
        return;
    QString escaped;
    EscapeText(QString::fromUtf16(cell.data(), qsizetype(cell.size())), escaped);
    cell.assign(reinterpret_cast<const char16_t *>(escaped.utf16()), std::size_t(escaped.size()));
}

// Reads the current row, m_row, so the caller must have moved it to the wanted record. In the
// separated kind the handler receives string cells already quoted, and what it returns is written
// as it stands, without a second escaping.
void TVASCIIExport::cellText(int field, std::u16string &cell)
{
    plainCellText(m_row, field, cell);
    if (!hasTextHandler())
        return;
    QString text = QString::fromUtf16(cell.data(), qsizetype(cell.size()));
    DoGetExportText(field, text);
    cell.assign(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
}

namespace {

// A cell: the text right-aligned in `width` characters; a longer text is written whole.
void appendCell(QByteArray &out, QStringView text, int width)
{
    // One character makes one byte, so the pad can be counted before conversion: "12.5" in a width
    // of 6 gets two spaces. A pad of zero or less adds nothing.
    const qsizetype pad = width - text.size();
    if (pad > 0)
        out.append(pad, ' ');
    appendAnsi(out, text);
}
// The same for text that is already in ANSI bytes, where the byte count is the character count.
void appendCell(QByteArray &out, std::string_view text, int width)
{
    const qsizetype pad = width - qsizetype(text.size());
    if (pad > 0)
        out.append(pad, ' ');
    out.append(text.data(), qsizetype(text.size()));
}

} // namespace

bool TVASCIIExport::writeFixedWidth()
{
    TVExportStream &out = *m_stream;
    const ExportRows &t = table();
    if (!Title().isEmpty()) {
        out.WriteLine(Title());
        out.WriteLine(QString(80, u'-'));
        out.WriteLine(u"");
    }
    for (const QString &line : Header())
        out.WriteLine(line);

    // A width of 0 means "not known yet" and turns the measuring pass on below.
    m_columnWidths.assign(std::size_t(t.fieldCount()), 0);
    if (!m_txtOptions.AutoCalc()) {
        for (int f = 0; f < t.fieldCount(); ++f) {
            if (isStringField(f))
                m_columnWidths[std::size_t(f)] = t.field(f).size + 1;
            if (!IsFieldExported(f))
                continue;
            // The loop does not end at a match, so the last line naming the column wins. The name
            // may be the caption or the field name, in any case, and a width that is not a number
            // leaves the earlier one standing.
            for (const QString &line : m_txtOptions.ColumnsWidth()) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq < 0)
                    continue;
                const QString name = line.left(eq).trimmed();
                if (name.compare(ColumnCaptions().at(f), Qt::CaseInsensitive) != 0 &&
                    name.compare(t.field(f).name, Qt::CaseInsensitive) != 0)
                    continue;
                bool ok = false;
                const int w = line.mid(eq + 1).trimmed().toInt(&ok);
                if (ok)
                    m_columnWidths[std::size_t(f)] = w;
            }
        }
    }
    // DoStopExport looks at this flag: a stop while measuring must not write the closing lines, as
    // no row has been written yet.
    m_writingRows = false;

    // Measuring pass.
    m_row = 0;
    // One unknown width is enough to measure all exported columns. The widths only grow from their
    // set values, so a column set to 8 becomes 10 if a text of 10 characters is found.
    bool measure = m_txtOptions.AutoCalc();
    for (int w : m_columnWidths)
        measure = measure || w == 0;
    // A cell's text in ANSI bytes (one a character); numbers come from the memos.
    std::u16string cell;
    std::string bytes;
    const bool handler = hasTextHandler();
    // One memo a field, because the key is only the value's bits and two fields may show the same
    // bits in different ways.
    std::vector<TextMemo> memos(std::size_t(t.fieldCount())); // both passes run on this thread
    // The returned view points into `bytes` and holds only until the next call.
    const auto cellBytes = [&](int f) {
        bytes.clear();
        if (handler) {
            cellText(f, cell);
            appendAnsi(bytes, cell);
        } else {
            appendFieldBytes(m_row, f, bytes, memos[std::size_t(f)], cell);
        }
        return std::string_view(bytes);
    };
    bool cached = false;
    // Without a handler to see the cells or the rows in order, and without the cache, the widths
    // are the largest of the widths of parts of the rows, measured on worker threads.
    const qsizetype rowsLeft = t.recordCount() - m_row;
    const qsizetype cells = rowsLeft * qsizetype(exportedFields().size());
    // Each cell needs a 4-byte end offset. With the default limit a quarter is 8388608 bytes,
    // enough for 2097152 cells, or 209715 rows of ten columns.
    const bool cacheFits = cells * qsizetype(sizeof(quint32)) <= kCacheLimit / 4;
    if (measure && !handler && !OnRecordFetched && !cacheFits && parallelWalks &&
        rowsLeft >= kParallelMeasureRows) {
        const auto threads = unsigned(workerThreads());
        const std::size_t parts = std::size_t(threads) * 4;
        // Each part has its own widths, started from the set ones, so the threads share nothing
        // they write and need no lock.
        std::vector<std::vector<int>> widths(parts, m_columnWidths);
        const qsizetype first = m_row;
        ThreadTeam team(threads);
        team.run(parts, [&](std::size_t part) {
            std::vector<TextMemo> partMemos(std::size_t(t.fieldCount()));
            std::string text;
            std::u16string scratch;
            std::vector<int> &w = widths[part];
            // Neighbouring parts use the same formula for their common border, so no row is missed
            // or measured twice: 10 rows in 4 parts split at 2, 5 and 7.
            const qsizetype end = first + rowsLeft * qsizetype(part + 1) / qsizetype(parts);
            for (qsizetype r = first + rowsLeft * qsizetype(part) / qsizetype(parts); r < end;
                 ++r) {
                for (int f : exportedFields()) {
                    text.clear();
                    appendFieldBytes(r, f, text, partMemos[std::size_t(f)], scratch);
                    w[std::size_t(f)] = std::max(w[std::size_t(f)], int(text.size()));
                }
            }
        });
        // The largest width does not depend on the order of the parts, so the result equals that
        // of a single walk.
        for (const std::vector<int> &w : widths) {
            for (std::size_t f = 0; f < w.size(); ++f)
                m_columnWidths[f] = std::max(m_columnWidths[f], w[f]);
        }
        // Leaves the row where the sequential loop would have left it, and skips that loop.
        m_row = t.recordCount();
        measure = false;
    }
    if (measure) {
        // The cache, texts and end offsets together, never grows past kCacheLimit: it is
        // started only when the offsets take at most a quarter of it, its text buffer never
        // reallocates, and it is dropped whole when a text does not fit. A large log is thus
        // formatted twice rather than held a second time.
        const qsizetype cells = t.recordCount() * qsizetype(exportedFields().size());
        const qsizetype endsBytes = cells * qsizetype(sizeof(quint32));
        cached = !handler && endsBytes <= kCacheLimit / 4;
        m_cellCache = QByteArray();
        m_cellEnds = {};
        if (cached) {
            m_cellEnds.reserve(std::size_t(cells));
            // Reserves 8 bytes a cell, or what the offsets leave of the limit if that is less. For
            // 1000000 cells the offsets take 4000000 bytes and the texts get 8000000.
            m_cellCache.reserve(std::min(cells * 8, kCacheLimit - endsBytes));
        }
        for (; m_row < t.recordCount(); ++m_row) {
            for (int f : exportedFields()) {
                const std::string_view text = cellBytes(f);
                int &w = m_columnWidths[std::size_t(f)];
                w = std::max(w, int(text.size()));
                if (!cached)
                    continue;
                // Dropping the cache does not end the pass: the remaining rows must still be
                // measured, and `cached` now sends the writing pass to the path that formats
                // again.
                if (m_cellCache.size() + qsizetype(text.size()) > m_cellCache.capacity()) {
                    cached = false;
                    m_cellCache = QByteArray();
                    m_cellEnds = {};
                    continue;
                }
                m_cellCache.append(text.data(), qsizetype(text.size()));
                // Only ends are kept, as a cell begins where the one before it ended. Texts of 3,
                // 0 and 5 bytes give 3, 3 and 8.
                m_cellEnds.push_back(quint32(m_cellCache.size()));
            }
            DoRecordFetched(RecNo());
            // A stop here leaves the output with the title and header lines only.
            if (stopHonoured())
                return true;
        }
    }

    // Writing pass.
    m_writingRows = true;
    m_row = 0;
    const int spacing = m_txtOptions.Spacing();
    if (ColHeaders()) {
        QByteArray &buf = out.buffer();
        for (int f : exportedFields()) {
            const QString &caption = ColumnCaptions().at(f);
            int &w = m_columnWidths[std::size_t(f)];
            // Captions may widen a column, so this has to come before the line length is added up
            // and before the widths are copied for the threads.
            w = std::max(w, int(caption.size()));
            appendCell(buf, caption, w + spacing);
        }
        buf.append("\r\n\r\n", 4);
        out.maybeFlush();
    }
    // With the measured texts at hand every line has the same length: each text fits its cell.
    qsizetype lineLength = 0;
    // Widths of 5 and 8 with a spacing of 1 give 6 + 9 = 15 characters, without the line end.
    for (int f : exportedFields())
        lineLength += m_columnWidths[std::size_t(f)] + spacing;
    if (!cached && !handler) {
        // Each line is made of its own row alone: lines are made on worker threads, taken here
        // in order.
        const quint64 walk = TextMemo::newWalk();
        // The threads read this copy, since writeClosing empties m_columnWidths.
        const std::vector<int> widths = m_columnWidths;
        const auto format = [&](qsizetype first, qsizetype last, QByteArray &bytes,
                                std::vector<qsizetype> &ends) {
            std::vector<TextMemo> &lineMemos = TextMemo::forWalk(walk, t.fieldCount());
            // Kept per thread between calls, so the buffers are not allocated again for each run
            // of rows.
            thread_local std::string text;
            thread_local std::u16string scratch;
            for (qsizetype r = first; r < last; ++r) {
                for (int f : exportedFields()) {
                    text.clear();
                    appendFieldBytes(r, f, text, lineMemos[std::size_t(f)], scratch);
                    appendCell(bytes, std::string_view(text), widths[std::size_t(f)] + spacing);
                }
                bytes.append("\r\n", 2);
                // The end is noted after the line break, so each piece handed to `take` is a whole
                // line.
                ends.push_back(bytes.size());
            }
        };
        const auto take = [&](qsizetype, QByteArrayView bytes) {
            out.buffer().append(bytes);
            out.maybeFlush();
            return !recordDone();
        };
        // A false result means the walk was stopped. The closing lines are then left to
        // DoStopExport, otherwise they would be written twice.
        if (!walkRows(format, take, true))
            return true;
        writeClosing();
        return false;
    }
    // Runs on over all rows. It is valid because both passes visit rows, and the fields within a
    // row, in the same order.
    std::size_t cellIndex = 0;
    for (; m_row < t.recordCount(); ++m_row) {
        QByteArray &buf = out.buffer();
        if (cached) {
            const qsizetype base = buf.size();
            buf.resize(base + lineLength + 2);
            char *line = buf.data() + base;
            // The line is filled with spaces first, so only the texts need copying.
            std::memset(line, ' ', std::size_t(lineLength));
            qsizetype cellEnd = 0;
            for (int f : exportedFields()) {
                // Each text is copied so that it ends at its cell's right edge. In a first cell of
                // width 5 and spacing 1, "12" ends at 6 and so starts at offset 4.
                cellEnd += m_columnWidths[std::size_t(f)] + spacing;
                const quint32 begin = cellIndex ? m_cellEnds[cellIndex - 1] : 0;
                const quint32 end = m_cellEnds[cellIndex++];
                std::memcpy(line + cellEnd - (end - begin), m_cellCache.constData() + begin,
                            end - begin);
            }
            line[lineLength] = '\r';
            line[lineLength + 1] = '\n';
        } else {
            // Reached only with a handler. It is asked again here and may return a longer text
            // than it did while measuring, so the cells are appended one by one and the line
            // length is not assumed.
            for (int f : exportedFields()) {
                appendCell(buf, cellBytes(f),
                           m_columnWidths[std::size_t(f)] + spacing);
            }
            buf.append("\r\n", 2);
        }
        out.maybeFlush();
        if (recordDone())
            return true;
    }
    if (m_row > 0)
        --m_row; // the table stays on its last record
    writeClosing();
    return false;
}

// Ends both a complete and a stopped fixed-width export: an empty line, then the footer. The
// stream must still be set.
void TVASCIIExport::writeClosing()
{
    m_columnWidths.clear();
    m_stream->WriteLine(u"");
    for (const QString &line : Footer())
        m_stream->WriteLine(line);
}

bool TVASCIIExport::writeCsv()
{
    TVExportStream &out = *m_stream;
    const char comma = toAnsi(m_csvComma.unicode());
    if (ColHeaders()) {
        QByteArray &buf = out.buffer();
        // The buffer may already hold bytes, so the last separator is removed only if this line
        // added something. With no exported fields the line is just the line break.
        const qsizetype start = buf.size();
        for (int f : exportedFields()) {
            appendAnsi(buf, ColumnCaptions().at(f));
            buf.append(comma);
        }
        if (buf.size() > start)
            buf.chop(1);
        buf.append("\r\n", 2);
        out.maybeFlush();
    }
    m_row = 0;
    // A text handler sees each cell on this thread, in order; without one the rows are
    // formatted on worker threads.
    const bool handler = hasTextHandler();
    const char16_t separator = m_csvComma.unicode();
    std::vector<char> quoted(std::size_t(table().fieldCount()), 0);
    for (int f : exportedFields())
        quoted[std::size_t(f)] = isStringField(f);
    const quint64 walk = TextMemo::newWalk();
    const auto formatRow = [&](qsizetype row, QByteArray &bytes, std::vector<TextMemo> &memos) {
        thread_local std::u16string line, cell;
        if (handler) {
            // The line is made whole, then turned into bytes at once.
            line.clear();
            for (int f : exportedFields()) {
                // cellText reads m_row and not `row`, so this branch relies on the walk being at
                // the record it formats. That is why walkRows gets false as its last argument when
                // there is a handler.
                cellText(f, cell);
                line += cell;
                line.push_back(separator);
            }
            // Each cell is followed by a separator, so one too many is removed. A single empty
            // cell leaves an empty line.
            if (!line.empty())
                line.pop_back();
            line.append(u"\r\n");
            appendAnsi(bytes, line);
            return;
        }
        // The line is made in bytes, numbers from the memos, then appended at once.
        thread_local std::string bytesLine;
        bytesLine.clear();
        for (int f : exportedFields()) {
            // String fields take the longer way through UTF-16 because they must be escaped; the
            // others go straight to bytes.
            if (quoted[std::size_t(f)]) {
                plainCellText(row, f, cell);
                appendAnsi(bytesLine, cell);
            } else {
                appendFieldBytes(row, f, bytesLine, memos[std::size_t(f)], cell);
            }
            bytesLine.push_back(comma);
        }
        if (!bytesLine.empty())
            bytesLine.pop_back();
        bytesLine.append("\r\n");
        bytes.append(bytesLine.data(), qsizetype(bytesLine.size()));
    };
    const auto format = [&](qsizetype first, qsizetype last, QByteArray &bytes,
                            std::vector<qsizetype> &ends) {
        // The thread's memos, looked up once for the rows it is given.
        std::vector<TextMemo> &memos = TextMemo::forWalk(walk, table().fieldCount());
        for (qsizetype r = first; r < last; ++r) {
            formatRow(r, bytes, memos);
            ends.push_back(bytes.size());
        }
    };
    const auto take = [&](qsizetype, QByteArrayView bytes) {
        out.buffer().append(bytes);
        out.maybeFlush();
        return !recordDone();
    };
    // walkRows returns true when it reached the end, while WriteBody returns true when the export
    // was stopped.
    return !walkRows(format, take, !handler);
}

// The closing lines must go out before the base class handles the stop. The row flag stays set
// after a finished export, so it is the stream test that keeps a later stop from writing.
void TVASCIIExport::DoStopExport()
{
    if (m_exportType == TASCIIExportType::etTxt && m_writingRows && m_stream)
        writeClosing();
    TVExport::DoStopExport();
}

} // namespace tq
