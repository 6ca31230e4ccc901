// SPDX-License-Identifier: GPL-3.0-or-later
// The import's reading of every row into the table, once the format and the columns are set.
#include "import/LogImport.h"

#include "import/ImportBlocks.h"
#include "import/ImportNames.h"
#include "import/TextCells.h"
#include "store/AnsiCodePage.h"
#include "store/LogTable.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

namespace tq {

namespace {

constexpr int kFieldCount = 13;
// Word 0 holds one null bit per field, so kFieldCount has to stay within 64. Field f sits in word
// 1 + f, and row r of a block starts at word r * 14.
constexpr std::size_t kRowWords = 1 + kFieldCount; // a converted row: null bits, then values

using namespace text;
using namespace importnames;

} // namespace

// Checks the column mapping first, then converts every line into a private table and swaps that
// into the target as the last step. Each failure returns before the swap, so the target keeps its
// old rows.
bool LogImport::read(LogTable &target)
{
    // Cleared up front so that a failed read leaves no error or markers from an earlier call.
    m_error = {};
    m_markers.clear();
    if (!m_layoutError.isEmpty())
        return fail(0, 0, m_layoutError);
    if (m_captions.isEmpty()) {
        // isBlank() accepts only spaces and tabs, so a file holding nothing but line breaks gets
        // the second message.
        if (m_begin == m_end || isBlank(m_begin, m_end))
            return fail(0, 0, QStringLiteral("The file is empty."));
        return fail(0, 0, QStringLiteral("The file has no rows to import."));
    }
    // Two inverse maps: the first turns a bad cell's column back into its field, the second finds
    // duplicate mappings and tells which fields have a column at all.
    std::vector<int> fieldOfColumn(std::size_t(m_captions.size()), kNoField);
    std::vector<int> columnOfField(kFieldCount, -1);
    for (int c = 0; c < m_mapping.size() && c < m_captions.size(); ++c) {
        const int f = m_mapping[c];
        if (f < 0 || f >= kFieldCount)
            continue;
        // A field takes one column at most. With columns 0 and 2 mapped to the same field, the
        // message names columns 1 and 3, since users count from one.
        if (columnOfField[std::size_t(f)] >= 0)
            return fail(0, 0,
                        QStringLiteral("Columns %1 and %2 are both mapped to %3.")
                            .arg(columnOfField[std::size_t(f)] + 1)
                            .arg(c + 1)
                            .arg(fieldName(f)));
        columnOfField[std::size_t(f)] = c;
        fieldOfColumn[std::size_t(c)] = f;
    }
    if (std::all_of(columnOfField.begin(), columnOfField.end(), [](int c) { return c < 0; }))
        return fail(0, 0, QStringLiteral("No column is mapped to a log field."));
    const bool numbered = columnOfField[LogTable::RecordNumber] >= 0;
    const bool timed = columnOfField[LogTable::LogTime] >= 0;
    const double rowRate = m_rowRate;
    const double stoichiometric = m_stoichiometric;
    struct Mapped {
        int column;
        int field;
        int power10; // milliseconds: -3
        bool lambda; // multiplied by the stoichiometric ratio
    };
    // Only mapped columns are listed, so text in an unmapped column cannot fail the import. The
    // list runs in column order, which makes the leftmost bad cell the one reported.
    std::vector<Mapped> mapped;
    for (std::size_t c = 0; c < fieldOfColumn.size(); ++c) {
        const int f = fieldOfColumn[c];
        if (f == kNoField)
            continue;
        const ColumnUnit unit = columnUnit(int(c));
        // The power of ten goes into the parser's exponent instead of being multiplied in
        // afterwards: 1500 milliseconds becomes 1500 / 1000 = 1.5 with a single rounding.
        mapped.push_back(
            {int(c), f, f == LogTable::LogTime && unit == ColumnUnit::Milliseconds ? -3 : 0,
             (f == LogTable::FR1 || f == LogTable::FR2) && unit == ColumnUnit::Lambda});
    }
    const int markers = markerColumn();
    static const QList<FieldDef> fields = LogTable::dataLogFields();
    std::vector<bool> integer(kFieldCount);
    std::vector<double> lowest(kFieldCount), highest(kFieldCount);
    for (int f = 0; f < kFieldCount; ++f) {
        const StorageClass storage = fields[f].storage();
        // Every storage class but Double is converted as a whole number, and any of those other
        // than Int64 is held to the 32-bit range.
        integer[std::size_t(f)] = storage != StorageClass::Double;
        const bool wide = storage == StorageClass::Int64;
        lowest[std::size_t(f)] = wide ? -9223372036854775808.0 : -2147483648.0;
        highest[std::size_t(f)] = wide ? 9223372036854775807.0 : 2147483647.0;
    }

    // Rows collect here, so a bad line late in the file simply drops this table on return.
    LogTable fresh;
    const bool fixed = m_format.layout == LogImportFormat::Layout::FixedWidth;
    const char decimalPoint = m_format.decimalPoint;
    {
        // Room for the rows, from the length of the first lines.
        const char *p = m_dataBegin;
        // The average length of at most 64 lines gives the estimate: 64 lines in 3200 bytes are 50
        // bytes a line, so 1000000 bytes of data reserve 20001 rows.
        int n = 0;
        while (p < m_end && n < 64) {
            const auto *nl =
                static_cast<const char *>(std::memchr(p, '\n', std::size_t(m_end - p)));
            p = nl ? nl + 1 : m_end;
            ++n;
        }
        if (n > 0 && p > m_dataBegin)
            fresh.reserve(
                qsizetype((m_end - m_dataBegin) / std::max<qsizetype>(1, (p - m_dataBegin) / n)) +
                1);
    }

    // The row a line's mapped cells give (RecordNumber left to the caller when no column holds
    // it); -1, or the column of the first cell that is no number or out of its field's range
    // (its result in `bad`).
    const auto parseCells = [&](const std::vector<Span> &cells, LogTable::CellValue *row,
                                Number *bad) {
        // The row buffer is reused from line to line. Only the null flags are reset, so a null
        // cell may still carry an earlier line's value and must not be read.
        for (int f = 0; f < kFieldCount; ++f)
            row[f].null = true;
        for (const Mapped &m : mapped) {
            const Span cell = cells[std::size_t(m.column)];
            double value = 0.0;
            const Number result = parseNumber(cell.begin, cell.end, decimalPoint, value, m.power10);
            // An empty cell leaves its field null rather than zero, and is no error.
            if (result == Number::Empty)
                continue;
            if (result != Number::Ok) {
                *bad = result;
                return m.column;
            }
            if (m.lambda)
                value *= stoichiometric;
            LogTable::CellValue &v = row[m.field];
            v.null = false;
            v.f = value;
            if (integer[std::size_t(m.field)]) {
                // Ties to even, as the table's setters round; never clamped into the field.
                const double r = std::nearbyint(value);
                // The range is tested after rounding: for a 32-bit field 2147483647.4 rounds down
                // and passes, while 2147483647.5 rounds to 2147483648 and is refused. Written as a
                // negated test, it refuses NaN too.
                if (!(r >= lowest[std::size_t(m.field)] && r <= highest[std::size_t(m.field)])) {
                    *bad = Number::OutOfRange;
                    return m.column;
                }
                v.i = qint64(r);
            }
        }
        return -1;
    };
    std::vector<LogTable::CellValue> row(kFieldCount);
    // This buffer and the row above are shared by the steps for one line: readRow() fills both,
    // then append() takes the row and noteOf() the cells, before the next line overwrites them.
    LineCells cells;
    cells.cells.reserve(std::size_t(m_captions.size()));
    // One line into `row`: false, with the error naming its line and column, when it is bad.
    const auto readRow = [&](const Line &line) {
        if (!splitLine(line, cells))
            return false;
        Number result = Number::Ok;
        const int c = parseCells(cells.cells, row.data(), &result);
        if (c < 0)
            return true;
        const QString where = m_format.hasHeader && !m_captions[c].isEmpty()
                                  ? QStringLiteral(" (%1)").arg(visibleText(m_captions[c]))
                                  : QString();
        // Never kNoField here, because parseCells() looks at mapped columns only.
        const int f = fieldOfColumn[std::size_t(c)];
        QString why =
            result == Number::Bad ? QStringLiteral("not a number") : QStringLiteral("out of range");
        if (result == Number::OutOfRange && integer[std::size_t(f)])
            why += QStringLiteral(" (whole numbers from %1 to %2)")
                       .arg(qint64(lowest[std::size_t(f)]))
                       .arg(qint64(highest[std::size_t(f)]));
        m_error = {};
        return fail(line.number, c + 1,
                    QStringLiteral("\"%1\"%2 is %3.")
                        .arg(quotedText(cells.cells[std::size_t(c)]), where, why));
    };
    qint64 rows = 0;
    QList<LogMarker> found;
    // Takes rows strictly in file order, since the running count becomes the record number when no
    // column holds one.
    const auto append = [&](LogTable::CellValue *values, const QString &note) {
        ++rows;
        LogTable::CellValue &number = values[LogTable::RecordNumber];
        if (!numbered) {
            number.null = false;
            number.i = rows;
        }
        // Without a time column the time follows the record number, not the position in the file:
        // number 40 at a rate of 20 gives 2.0. If the number cell was empty, the time is null as
        // well.
        LogTable::CellValue &time = values[LogTable::LogTime];
        if (!timed) {
            // As a download times its records: the first at 1 / rate.
            time.null = number.null;
            time.f = double(number.i) / rowRate;
        }
        // A marker is placed by its time, so a note on a row without one is dropped.
        if (!note.isEmpty() && !time.null)
            found << LogMarker{time.f, note};
        fresh.appendRow(std::span<const LogTable::CellValue>(values, kFieldCount));
    };
    const auto noteOf = [&](const std::vector<Span> &lineCells) {
        if (markers < 0)
            return QString();
        const Span cell = lineCells[std::size_t(markers)];
        return isBlank(cell.begin, cell.end) ? QString() : cellText(cell);
    };

    // Fixed-width files stay on the serial path, where a blank line ends the data only once a row
    // has been read; a block cannot know what came before it. hardware_concurrency() may return 0
    // when the count is unknown, which also selects the serial path.
    if (!fixed && m_end - m_dataBegin >= ImportBlock::kBytes * 4 &&
        std::thread::hardware_concurrency() > 1) {
        // Big delimited files: the lines are split and converted block by block on worker
        // threads, and the blocks appended in file order here. A block stops at its first bad
        // line, which is then read again here to report it as the serial reader does.
        const char delimiter = m_format.delimiter;
        const qsizetype columns = m_captions.size();
        std::vector<ImportBlock> blocks;
        // Each block is stretched to the end of the line it stops in, so no line is split between
        // two blocks. If kBytes were 100 and line breaks stood at offsets 95 and 120, the first
        // block would end at 121.
        for (const char *b = m_dataBegin; b < m_end;) {
            const char *e = b + std::min<qsizetype>(ImportBlock::kBytes, m_end - b);
            if (e < m_end) {
                const auto *nl =
                    static_cast<const char *>(std::memchr(e, '\n', std::size_t(m_end - e)));
                e = nl ? nl + 1 : m_end;
            }
            ImportBlock block;
            block.begin = b;
            block.end = e;
            blocks.push_back(std::move(block));
            b = e;
        }
        // Runs on several threads at once, so its buffers are locals and it writes only to its own
        // block. The shared row, cells, error and table belong to the calling thread.
        const auto parseBlock = [&](ImportBlock &block) {
            LineCells lineCells;
            QString why;
            LogTable::CellValue values[kFieldCount];
            qsizetype blockRows = 0;
            // The line count also advances over blank lines, but not on the early return, so after
            // a failure it is the number of lines before the bad one.
            for (const char *p = block.begin; p < block.end; ++block.lines) {
                const auto *nl =
                    static_cast<const char *>(std::memchr(p, '\n', std::size_t(block.end - p)));
                const char *lineEnd = nl ? nl : block.end;
                const char *end = lineEnd > p && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
                const char *start = p;
                p = nl ? nl + 1 : block.end;
                if (isBlank(start, end))
                    continue;
                Number result = Number::Ok;
                // The order matters: parseCells() indexes cells by column, so the cell count must
                // have been checked before it runs.
                if (end - start > kMaxLineBytes ||
                    DelimitedSplitter{delimiter}.split(start, end, lineCells, why) != 0 ||
                    qsizetype(lineCells.cells.size()) != columns ||
                    parseCells(lineCells.cells, values, &result) >= 0) {
                    block.failed = start;
                    block.failedEnd = end;
                    return;
                }
                // Notes are stored apart from the values, with the row's zero-based index in the
                // block, and so in rising order.
                if (QString note = noteOf(lineCells.cells); !note.isEmpty())
                    block.notes.emplace_back(blockRows, std::move(note));
                ++blockRows;
                const std::size_t at = block.values.size();
                block.values.resize(at + kRowWords);
                std::uint64_t *w = block.values.data() + at;
                std::uint64_t nulls = 0;
                // With only fields 0 and 2 null, the null word is 5. The value word of a null
                // field is not written and means nothing.
                for (int f = 0; f < kFieldCount; ++f) {
                    if (values[f].null)
                        nulls |= std::uint64_t(1) << f;
                    else
                        w[1 + f] = integer[std::size_t(f)]
                                       ? std::uint64_t(values[f].i)
                                       : std::bit_cast<std::uint64_t>(values[f].f);
                }
                w[0] = nulls;
            }
        };
        // Declared after the blocks and the lambda it is given, so it is destroyed before them on
        // every return.
        ImportBlockQueue queue(blocks, parseBlock);
        // File line number of the current block's first line. It is known only by adding up the
        // lines of all earlier blocks, one more reason to take them in order.
        qint64 number = m_dataLine;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            ImportBlock &block = queue.take(i);
            std::size_t nextNote = 0;
            for (std::size_t at = 0, r = 0; at < block.values.size(); at += kRowWords, ++r) {
                const std::uint64_t *w = block.values.data() + at;
                for (int f = 0; f < kFieldCount; ++f) {
                    LogTable::CellValue &v = row[std::size_t(f)];
                    v.null = (w[0] >> f) & 1;
                    if (integer[std::size_t(f)])
                        v.i = qint64(w[1 + f]);
                    else
                        v.f = std::bit_cast<double>(w[1 + f]);
                }
                // One forward cursor is enough, as the notes lie in row order.
                const bool noted =
                    nextNote < block.notes.size() && block.notes[nextNote].first == qsizetype(r);
                append(row.data(), noted ? block.notes[nextNote++].second : QString());
            }
            if (block.failed)
                return readRow(Line{block.failed, block.failedEnd, number + block.lines})
                           ? fail(number + block.lines, 0, QStringLiteral("cannot be read."))
                           : false;
            number += block.lines;
            queue.done(i);
        }
    } else {
        const char *p = m_dataBegin;
        // The number counts physical lines, blank ones included, so that errors match what an
        // editor shows.
        for (qint64 number = m_dataLine; p < m_end; ++number) {
            const auto *nl =
                static_cast<const char *>(std::memchr(p, '\n', std::size_t(m_end - p)));
            const char *end = nl ? nl : m_end;
            Line line{p, end > p && end[-1] == '\r' ? end - 1 : end, number};
            // Advanced before the blank test, so that skipping a line still moves on.
            p = nl ? nl + 1 : m_end;
            if (isBlank(line.begin, line.end)) {
                // Blank lines ahead of the first row are skipped in either layout; delimited files
                // skip later ones too.
                if (fixed && rows > 0)
                    break; // the footer follows
                continue;
            }
            if (!readRow(line))
                return false;
            append(row.data(), noteOf(cells.cells));
        }
    }
    if (rows == 0)
        return fail(0, 0, QStringLiteral("The file has no rows to import."));
    // Sorting waits until all rows are in, because numbers read from a column may come in any
    // order.
    fresh.sortByRecordNumber();
    target.swapContents(fresh);
    // Stable, so markers with equal times keep their file order.
    std::stable_sort(found.begin(), found.end(),
                     [](const LogMarker &a, const LogMarker &b) { return a.time < b.time; });
    m_markers = found;
    return true;
}

// Reads only if opening succeeded. The error pointer may be null, and what it points to is written
// only on failure, so callers should go by the return value.
bool importLogFile(const QString &fileName, LogTable &target, LogImportError *error)
{
    LogImport import;
    const bool ok = import.open(fileName) && import.read(target);
    if (!ok && error)
        *error = import.error();
    return ok;
}

} // namespace tq
