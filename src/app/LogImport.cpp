// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LogImport.h"

#include "app/ImportBlocks.h"
#include "app/ImportNames.h"
#include "app/TextCells.h"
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

// Turns delimited or fixed-width text into the rows of a LogTable. Loading a text settles its
// encoding and line ends, guesses the format from a sample of lines, and from that finds the
// columns, their fields and the first data line; setFormat() repeats the column step for another
// format. preview() and read() then walk the same bytes from m_dataBegin, with cells held as
// pointers into m_text or into a line's unquoted copy. read() fills a table of its own and swaps
// it in at the end, so a failed import leaves the target as it was. Failures go through fail()
// into m_error, with the line and column where they are known.
constexpr int kFieldCount = 13;
// The format and the column layout rest on these first lines alone. Later lines are held to that
// layout one by one when read() splits them.
constexpr qsizetype kSampleLines = 2000;
constexpr std::size_t kRowWords = 1 + kFieldCount; // a converted row: null bits, then values

using namespace text;
using namespace importnames;

// A word's place as offsets from the start of its line, the end excluded. Offsets, unlike
// pointers, can be compared between lines, which findColumns() needs to match captions with the
// values below them.
struct Token {
    qsizetype begin;
    qsizetype end;
};

// Splits at runs of blanks and tabs: "  12 345" gives {2, 4} and {5, 8}. A blank line gives no
// tokens.
std::vector<Token> tokens(const char *b, const char *e)
{
    std::vector<Token> out;
    const char *p = b;
    while (p < e) {
        while (p < e && (*p == ' ' || *p == '\t'))
            ++p;
        // Reached after trailing blanks; without it they would add an empty token at the end of
        // the line.
        if (p == e)
            break;
        const char *start = p;
        while (p < e && *p != ' ' && *p != '\t')
            ++p;
        out.push_back({start - b, p - b});
    }
    return out;
}

// The system's reason without a final full stop, which Windows gives ("File not found.") and
// the message adds.
QString readFailure(const QString &fileName, const QFile &file)
{
    QString reason = file.errorString();
    if (reason.endsWith(u'.'))
        reason.chop(1);
    return QStringLiteral("Cannot read %1: %2.").arg(fileName, reason);
}

} // namespace

LogImport::LogImport() = default;
LogImport::~LogImport() = default;

bool LogImport::open(const QString &fileName)
{
    m_error = {};
    // Read, not mapped: a mapped file that shrinks under the reader ends the program.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(0, 0, readFailure(fileName, file));
    // Taken before the read, so that a file that grew or shrank meanwhile shows up as a difference
    // from the bytes received.
    const qint64 size = file.size();
    QByteArray bytes = file.readAll();
    // readAll() has no result for failure and may return part of the file, so the error state has
    // to be asked for separately.
    if (file.error() != QFileDevice::NoError)
        return fail(0, 0, readFailure(fileName, file));
    // A sequential device such as a pipe has no fixed size to compare with.
    if (!file.isSequential() && bytes.size() != size)
        return fail(0, 0,
                    QStringLiteral("%1 changed while it was read; open it again.").arg(fileName));
    return takeText(std::move(bytes));
}

bool LogImport::setData(const QByteArray &text)
{
    // Has to be cleared before takeText(), which reports success by finding no message in m_error.
    m_error = {};
    return takeText(text);
}

// The common path of open() and setData(). It normalises the text first and analyses it last,
// because the analysis and all later reading look for line feeds and single-byte delimiters.
bool LogImport::takeText(QByteArray text)
{
    m_markers.clear();
    m_utf8 = true;
    // UTF-16 by its byte order mark: read as the same text in UTF-8.
    if (text.size() >= 2 && (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF"))) {
        QStringDecoder decoder(text.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                           : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        // The two bytes of the mark are cut off here, so they do not become a character of the
        // first cell.
        const QString decoded = decoder.decode(QByteArrayView(text).sliced(2));
        text = decoded.toUtf8();
    }
    // A carriage return alone ends a line as a line feed does (old Macintosh text).
    if (const qsizetype first = text.indexOf('\r'); first >= 0) {
        // data() detaches a shared array, so the bytes given to setData() stay unchanged for their
        // owner. It is called just when there is a carriage return to look at.
        char *d = text.data();
        char *const end = d + text.size();
        for (char *p = d + first; p;) {
            // A pair of carriage return and line feed is left alone, or it would count as two
            // lines: "a\rb\r\nc" becomes "a\nb\r\nc", three lines. The test for the end comes
            // first because p[1] is no text there.
            if (p + 1 == end || p[1] != '\n')
                *p = '\n';
            ++p;
            p = p < end ? static_cast<char *>(std::memchr(p, '\r', std::size_t(end - p))) : nullptr;
        }
    }
    m_text = std::move(text);
    // Lines, cells and m_dataBegin all point into this buffer, so m_text must not be changed or
    // replaced while they are in use. A new text needs analyse() to set them again.
    m_begin = m_text.constData();
    m_end = m_begin + m_text.size();
    analyse();
    return m_error.message.isEmpty();
}

bool LogImport::fail(qint64 line, int column, const QString &message)
{
    m_error.line = line;
    m_error.column = column;
    if (line > 0 && column > 0)
        m_error.message =
            QStringLiteral("Line %1, column %2: %3").arg(line).arg(column).arg(message);
    else if (line > 0)
        m_error.message = QStringLiteral("Line %1: %2").arg(line).arg(message);
    else
        m_error.message = message;
    return false;
}

// Lines are numbered from 1 with blank ones included, so the numbers match what an editor shows. A
// line feed at the very end starts no further line: "a\nb\n" gives two.
std::vector<LogImport::Line> LogImport::sampleLines(qsizetype maxLines) const
{
    std::vector<Line> lines;
    const char *p = m_begin;
    qint64 number = 1;
    while (p < m_end && qsizetype(lines.size()) < maxLines) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(m_end - p)));
        const char *end = nl ? nl : m_end;
        // The carriage return of a pair is left out of the line, or it would stick to the last
        // cell.
        const char *e = end > p && end[-1] == '\r' ? end - 1 : end;
        lines.push_back({p, e, number++});
        p = nl ? nl + 1 : m_end;
    }
    return lines;
}

// Starts by clearing the results of the previous text, so that each early return leaves no columns
// and no rows rather than stale ones.
void LogImport::analyse()
{
    // A UTF-8 byte order mark is no part of the first caption.
    if (m_end - m_begin >= 3 && std::memcmp(m_begin, "\xEF\xBB\xBF", 3) == 0)
        m_begin += 3;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const qsizetype head = std::min<qsizetype>(m_end - m_begin, 1 << 16);
    (void)utf8.decode(QByteArrayView(m_begin, head));
    m_utf8 = !utf8.hasError();

    m_format = {};
    m_captions.clear();
    m_mapping.clear();
    m_units.clear();
    m_derived.clear();
    m_markerColumn = -1;
    m_layoutError.clear();
    m_columnEnds.clear();
    m_dataBegin = m_end;
    const std::vector<Line> lines = sampleLines(kSampleLines);
    // Before any line is split: a line of a million cells is no log's.
    for (const Line &l : lines) {
        if (l.end - l.begin > kMaxLineBytes) {
            fail(l.number, 0,
                 QStringLiteral("the line is longer than %1 bytes.").arg(kMaxLineBytes));
            return;
        }
    }
    // Also true for a text without lines. The check must come before guessFormat(), which takes
    // the first non-blank line without asking whether there is one.
    if (std::all_of(lines.begin(), lines.end(),
                    [](const Line &l) { return isBlank(l.begin, l.end); })) {
        m_captions.clear();
        m_mapping.clear();
        m_dataBegin = m_end;
        fail(0, 0, QStringLiteral("The file is empty."));
        return;
    }
    guessFormat(lines);
    findColumns(lines);
    // findColumns() keeps its complaint in m_layoutError instead of failing by itself, because
    // setFormat() runs it too; read() reports the same text when the layout is still unusable.
    if (!m_layoutError.isEmpty())
        fail(0, 0, m_layoutError);
}

// Lays the columns out anew, which also replaces the field mapping by a fresh guess. Changes to
// the mapping therefore have to be made after this call.
void LogImport::setFormat(const LogImportFormat &format)
{
    m_format = format;
    if (m_format.layout == LogImportFormat::Layout::FixedWidth)
        m_format.logViewer = false;
    findColumns(sampleLines(kSampleLines));
}

// Works on a local format and stores it at the end. The order matters: the layout comes first,
// then the delimiter, then the decimal point, which needs the cells, and then the header, which
// needs the decimal point to recognise numbers. At least one line must not be blank.
void LogImport::guessFormat(const std::vector<Line> &lines)
{
    LogImportFormat f;
    std::vector<const Line *> content;
    for (const Line &l : lines) {
        if (!isBlank(l.begin, l.end))
            content.push_back(&l);
    }
    std::size_t first = 0; // the first content line of the table (after a title)

    // Log-viewer text: a lone quoted title, then tab-separated captions.
    const Line &top = *content.front();
    // At least two characters are needed, or a single quote mark would serve as both the opening
    // and the closing one.
    const qsizetype topLength = top.end - top.begin;
    if (topLength >= 2 && top.begin[0] == '"' && top.end[-1] == '"' &&
        !std::memchr(top.begin, '\t', std::size_t(topLength)) && content.size() > 1 &&
        std::memchr(content[1]->begin, '\t', std::size_t(content[1]->end - content[1]->begin))) {
        f.logViewer = true;
        f.delimiter = '\t';
        first = 1;
    }
    // Our fixed-width text: a title, a line of 80 dashes and a blank line.
    const bool titleBlock =
        lines.size() > 3 && lines[1].end - lines[1].begin == 80 &&
        std::all_of(lines[1].begin, lines[1].end, [](char c) { return c == '-'; }) &&
        isBlank(lines[2].begin, lines[2].end);
    if (titleBlock) {
        f.layout = LogImportFormat::Layout::FixedWidth;
        first = 2; // content lines: title, dashes
    }

    // At most 200 lines take part in the votes below.
    const std::size_t last = std::min(content.size(), first + 200);
    if (!f.logViewer && !titleBlock) {
        // The delimiter is the one found the same number of times (at least once) on the first
        // line and on at least half of the others (a bad line must not hide it), and not inside
        // runs of numbers separated by blanks (which are fixed-width columns with thousands
        // separators).
        bool found = false;
        // The order decides when several fit. For lines like "1,5;2,5" the semicolon is accepted
        // before the comma is tried, which leaves the comma free to be the decimal point.
        for (char d : {'\t', ';', ','}) {
            DelimitedSplitter splitter{d};
            std::vector<std::size_t> counts;
            int spacedNumbers = 0;
            LineCells line;
            QString why;
            for (std::size_t i = first; i < last; ++i) {
                splitter.split(content[i]->begin, content[i]->end, line, why);
                // One delimiter fewer than cells: 13 cells count as 12.
                counts.push_back(line.cells.size() - 1);
                for (const Span &c : line.cells) {
                    const char *b = c.begin, *e = c.end;
                    trim(b, e);
                    // A blank left inside a trimmed cell that still looks like a number hints at
                    // several numbers side by side. A line counts once, however many such cells it
                    // has.
                    if (std::find(b, e, ' ') != e && isNumberish(b, e)) {
                        ++spacedNumbers;
                        break;
                    }
                }
            }
            // A delimiter absent from the first line is ruled out, even when the lines below
            // contain it.
            if (counts.empty() || counts.front() == 0)
                continue;
            const auto same = std::count(counts.begin(), counts.end(), counts.front());
            // With 10 lines, 5 must have the first line's count, and at most 4 may hold spaced
            // numbers. Both tests double the count instead of halving the total, so odd totals are
            // not rounded.
            if (same * 2 >= qsizetype(counts.size()) &&
                spacedNumbers * 2 < qsizetype(counts.size())) {
                f.delimiter = d;
                found = true;
                break;
            }
        }
        if (!found) {
            // Blank-separated words on the lines: fixed-width columns; otherwise one column.
            std::size_t wide = 0;
            for (std::size_t i = first; i < last; ++i)
                wide += tokens(content[i]->begin, content[i]->end).size() > 1;
            // More than half of the lines must have at least two words: 6 of 10 are enough, 5 are
            // not.
            if (wide * 2 > last - first)
                f.layout = LogImportFormat::Layout::FixedWidth;
        }
    }

    // The decimal point: what the number-like cells show, "." when they cannot tell.
    int votes = 0;
    const bool delimited = f.layout == LogImportFormat::Layout::Delimited;
    for (std::size_t i = first; i < last; ++i) {
        if (delimited) {
            LineCells line;
            QString why;
            DelimitedSplitter{f.delimiter}.split(content[i]->begin, content[i]->end, line, why);
            for (const Span &c : line.cells)
                votes += decimalVote(c.begin, c.end);
        } else {
            for (const Token &t : tokens(content[i]->begin, content[i]->end))
                votes += decimalVote(content[i]->begin + t.begin, content[i]->begin + t.end);
        }
    }
    // A negative sum stands for the comma; a tie gives the point. In comma-delimited text the
    // comma already separates the cells, so it cannot be the decimal point as well.
    f.decimalPoint = votes < 0 && !(delimited && f.delimiter == ',') ? ',' : '.';

    // A header: a first line without numbers, or one that names a field. In fixed-width text
    // the captions are the last line of the first block (after the title), as we write them.
    f.hasHeader = true;
    if (!f.logViewer) {
        const Line *header = content[first];
        if (!delimited) {
            std::size_t i = titleBlock ? 3 : 0;
            while (i < lines.size() && isBlank(lines[i].begin, lines[i].end))
                ++i;
            std::size_t j = i;
            while (j < lines.size() && !isBlank(lines[j].begin, lines[j].end))
                ++j;
            std::size_t k = j;
            while (k < lines.size() && isBlank(lines[k].begin, lines[k].end))
                ++k;
            if (i < lines.size())
                header = k < lines.size() && j > i ? &lines[j - 1] : &lines[i];
        }
        // The cells may point into the line's unquoted copy: both live until the end here.
        LineCells headerCells;
        if (delimited) {
            QString why;
            DelimitedSplitter{f.delimiter}.split(header->begin, header->end, headerCells, why);
        } else {
            for (const Token &t : tokens(header->begin, header->end))
                headerCells.cells.push_back({header->begin + t.begin, header->begin + t.end});
        }
        bool anyNumber = false, namesField = false;
        for (const Span &c : headerCells.cells) {
            double v;
            if (parseNumber(c.begin, c.end, f.decimalPoint, v) == Number::Ok)
                anyNumber = true;
            if (fieldForCaption(cellText(c)) != kNoField)
                namesField = true;
        }
        // A cell that names a field outweighs numbers elsewhere on the line. Without such a cell,
        // a single number is enough to make the line data.
        f.hasHeader = namesField || !anyNumber;
    }
    m_format = f;
}

// Gets its own copy of the span, so trimming moves no pointer of the caller. The encoding was
// settled for the whole text, and each cell is decoded by that one choice.
QString LogImport::cellText(Span cell) const
{
    trim(cell.begin, cell.end);
    const auto n = qsizetype(cell.end - cell.begin);
    return m_utf8 ? QString::fromUtf8(cell.begin, n) : fromAnsi(cell.begin, n);
}

QString LogImport::quotedText(Span cell) const
{
    // Only the start of a long cell is decoded: four bytes at most per character shown.
    constexpr qsizetype kShown = 40;
    trim(cell.begin, cell.end);
    const bool longer = cell.end - cell.begin > 4 * kShown;
    // The cut may split a UTF-8 character, but at least 40 whole ones come before it: a broken one
    // takes up at most 3 of the 160 bytes, and 157 bytes hold no fewer than 40.
    if (longer)
        cell.end = cell.begin + 4 * kShown;
    const QString text = cellText(cell);
    QString out = visibleText(text, kShown);
    // The shortened start can end in blanks, which cellText() trims. "ab", 200 blanks and "c" come
    // back as "ab", short enough to look complete, so the dots are added here.
    if (longer && text.size() <= kShown)
        out += QStringLiteral("...");
    return out;
}

// Derives the captions, the column edges, the first data line and the field of each column from
// m_format. The steps build on each other: derived columns and the marker column are known before
// fields are guessed, so that neither can claim one.
void LogImport::findColumns(const std::vector<Line> &lines)
{
    m_captions.clear();
    m_mapping.clear();
    m_units.clear();
    m_derived.clear();
    m_markerColumn = -1;
    m_layoutError.clear();
    m_columnEnds.clear();
    // Holds until startAt() finds a data line, so an early return leaves preview() and read() with
    // no rows.
    m_dataBegin = m_end;
    m_dataLine = lines.empty() ? 1 : lines.back().number + 1;

    const auto startAt = [&](std::size_t i) {
        if (i < lines.size()) {
            m_dataBegin = lines[i].begin;
            m_dataLine = lines[i].number;
        }
    };
    const auto nextContent = [&](std::size_t i) {
        while (i < lines.size() && isBlank(lines[i].begin, lines[i].end))
            ++i;
        return i;
    };

    std::size_t i = nextContent(0);
    if (m_format.layout == LogImportFormat::Layout::Delimited) {
        // The quoted title is the first content line; the captions are the next one.
        if (m_format.logViewer)
            i = nextContent(i + 1);
        if (i >= lines.size())
            return;
        LineCells first;
        QString why;
        DelimitedSplitter{m_format.delimiter}.split(lines[i].begin, lines[i].end, first, why);
        if (first.cells.size() > std::size_t(kMaxColumns)) {
            m_layoutError = QStringLiteral("Line %1: more than %2 columns.")
                                .arg(lines[i].number)
                                .arg(kMaxColumns);
            return;
        }
        // The number of captions becomes the number of cells each row must have, with or without a
        // header, since splitLine() compares against it.
        for (std::size_t c = 0; c < first.cells.size(); ++c)
            m_captions << (m_format.hasHeader ? cellText(first.cells[c])
                                              : QStringLiteral("Column %1").arg(c + 1));
        // In log-viewer text the line directly below the captions is passed over as well. An index
        // past the sample changes nothing, and the text then has no rows.
        startAt(m_format.hasHeader ? i + (m_format.logViewer ? 2 : 1) : i);
    } else {
        // Skip the title block when there is one.
        if (lines.size() > 3 && lines[1].end - lines[1].begin == 80 &&
            std::all_of(lines[1].begin, lines[1].end, [](char c) { return c == '-'; }) &&
            isBlank(lines[2].begin, lines[2].end))
            i = nextContent(3);
        // An index past the last line stands for "no captions".
        std::size_t captionLine = lines.size();
        std::size_t data = i;
        if (m_format.hasHeader) {
            // The captions close the first block of lines; the rows follow a blank line.
            std::size_t j = i;
            while (j < lines.size() && !isBlank(lines[j].begin, lines[j].end))
                ++j;
            captionLine = j > i ? j - 1 : i;
            data = nextContent(j);
            // The block of captions must be followed by a blank line and then by rows. If either
            // is absent, the whole block is taken as one caption line with its rows directly
            // below.
            if (j >= lines.size() || data >= lines.size()) {
                captionLine = i; // no blank line: the captions are the first line
                data = nextContent(i + 1);
            }
        }
        // Where the sample's values end: each column's right edge.
        std::set<qsizetype> dataEnds;
        // Stops at the first blank line, because text after the rows would add edges that are no
        // columns.
        for (std::size_t k = data; k < lines.size() && !isBlank(lines[k].begin, lines[k].end);
             ++k) {
            for (const Token &t : tokens(lines[k].begin, lines[k].end))
                dataEnds.insert(t.end);
        }
        if (captionLine < lines.size()) {
            const Line &cl = lines[captionLine];
            const std::vector<Token> words = tokens(cl.begin, cl.end);
            // A caption of several words: words one blank apart belong together unless a value
            // ends under the first one.
            qsizetype start = 0;
            for (std::size_t w = 0; w < words.size(); ++w) {
                // In "A/F 1" the first word ends at 3 and the second begins at 4. If no value ends
                // at 3, they form one caption with its edge at 5; if one does, they are two
                // columns.
                const bool joined = w + 1 < words.size() &&
                                    words[w + 1].begin - words[w].end == 1 &&
                                    !dataEnds.count(words[w].end);
                if (joined)
                    continue;
                m_columnEnds.push_back(int(words[w].end));
                // The text is taken from the previous column's edge, which brings in the earlier
                // words of a joined caption; cellText() trims the gap in front.
                m_captions << cellText({cl.begin + start, cl.begin + words[w].end});
                start = words[w].end;
            }
        } else {
            // Relies on right-aligned values: "   1  20" and "  10   5" both end at 4 and 8, which
            // gives two columns although the values start at different places.
            for (qsizetype end : dataEnds) {
                m_columnEnds.push_back(int(end));
                m_captions << QStringLiteral("Column %1").arg(m_captions.size() + 1);
            }
        }
        startAt(data);
        // Tested after the fact, as the number of columns is known just now. The half-usable
        // layout is cleared so that no rows are shown or read with it.
        if (m_captions.size() > kMaxColumns) {
            m_layoutError = QStringLiteral("More than %1 columns.").arg(kMaxColumns);
            m_captions.clear();
            m_columnEnds.clear();
            m_dataBegin = m_end;
            return;
        }
    }

    // Math channels of our exports and the markers' notes are no fields.
    m_derived = QList<bool>(m_captions.size(), false);
    markDerived();
    if (m_format.hasHeader) {
        // The first matching caption wins; a second marker column stays an ordinary column.
        for (int c = 0; c < m_captions.size() && m_markerColumn < 0; ++c) {
            const QString name = simplifiedName(m_captions[c]);
            if (!m_derived[c] && (name == u"marker" || name == u"markers"))
                m_markerColumn = c;
        }
    }
    // The guess: each column by its caption, a field to the first column naming it. Without
    // captions, thirteen columns are the log's fields in order (our export without captions).
    // Our own names go first: "A/F 1" takes FR1 before a "Lambda" column does.
    std::vector<std::pair<int, int>> guesses;
    for (int c = 0; c < m_captions.size(); ++c) {
        guesses.push_back(m_format.hasHeader && !m_derived[c] && c != m_markerColumn
                              ? fieldAndRank(m_captions[c])
                              : std::pair{kNoField, 0});
    }
    std::vector<int> owner(kFieldCount, -1);
    for (int c = 0; c < m_captions.size(); ++c) {
        const auto [field, rank] = guesses[std::size_t(c)];
        if (field == kNoField)
            continue;
        int &o = owner[std::size_t(field)];
        // A lower rank takes the field from an earlier column. On equal ranks the column further
        // left keeps it.
        if (o < 0 || rank < guesses[std::size_t(o)].second)
            o = c;
    }
    for (int c = 0; c < m_captions.size(); ++c) {
        const int field = guesses[std::size_t(c)].first;
        // A column that lost its field is left unmapped, so a guessed mapping has no field twice
        // and passes the duplicate check in read().
        m_mapping << (field != kNoField && owner[std::size_t(field)] == c ? field : kNoField);
    }
    if (!m_format.hasHeader && m_captions.size() == kFieldCount) {
        for (int c = 0; c < kFieldCount; ++c)
            m_mapping[c] = c;
    }
    // Comes last, when the captions, the mapping and the first data line are in place.
    guessUnits(lines);
}

// Walks the lines as read() does but reports no errors: a malformed row is shown as far as it can
// be split, so the user can judge the format by it.
QList<QStringList> LogImport::preview(int rows) const
{
    QList<QStringList> out;
    const char *p = m_dataBegin;
    LineCells line;
    QString why;
    while (p < m_end && out.size() < rows) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(m_end - p)));
        const char *end = nl ? nl : m_end;
        const char *e = end > p && end[-1] == '\r' ? end - 1 : end;
        const char *b = p;
        p = nl ? nl + 1 : m_end;
        if (isBlank(b, e)) {
            // m_dataBegin stands on a row in fixed-width text, so a blank line met here ends the
            // rows.
            if (m_format.layout == LogImportFormat::Layout::FixedWidth)
                break;
            continue;
        }
        if (e - b > kMaxLineBytes)
            break; // read() refuses it
        QStringList row;
        line.cells.clear();
        if (m_format.layout == LogImportFormat::Layout::Delimited) {
            DelimitedSplitter{m_format.delimiter}.split(b, e, line, why);
        } else {
            int start = 0;
            for (int end : m_columnEnds) {
                // Edges are limited to the line's length, so a short line gives short or empty
                // cells: with edges 4 and 8, a line of 6 bytes gives 0 to 4 and 4 to 6.
                const char *cb = b + std::min<qsizetype>(start, e - b);
                const char *ce = b + std::min<qsizetype>(end, e - b);
                line.cells.push_back({cb, ce});
                start = end;
            }
        }
        // A row with too many cells shows as many as there are columns.
        for (std::size_t c = 0; c < line.cells.size() && c < std::size_t(m_captions.size()); ++c)
            row << cellText(line.cells[c]);
        out << row;
    }
    return out;
}

// On success there is one cell per column, which lets the callers index the cells by column number
// without a check. On failure the error is already recorded.
bool LogImport::splitLine(const Line &line, LineCells &split)
{
    std::vector<Span> &cells = split.cells;
    cells.clear();
    if (line.end - line.begin > kMaxLineBytes)
        return fail(line.number, 0,
                    QStringLiteral("the line is longer than %1 bytes.").arg(kMaxLineBytes));
    if (m_format.layout == LogImportFormat::Layout::Delimited) {
        QString why;
        const int bad =
            DelimitedSplitter{m_format.delimiter}.split(line.begin, line.end, split, why);
        if (bad)
            return fail(line.number, bad, why + u'.');
        if (qsizetype(cells.size()) != m_captions.size()) {
            // Names the first cell that is absent or too many: with 13 expected, 11 found points
            // to column 12 and 15 found to column 14.
            return fail(line.number, int(std::min<qsizetype>(cells.size(), m_captions.size())) + 1,
                        QStringLiteral("expected %1 cells, found %2.")
                            .arg(m_captions.size())
                            .arg(cells.size()));
        }
        return true;
    }
    const qsizetype length = line.end - line.begin;
    qsizetype start = 0;
    for (std::size_t c = 0; c < m_columnEnds.size(); ++c) {
        const qsizetype end = m_columnEnds[c];
        const char *cb = line.begin + std::min(start, length);
        const char *ce = line.begin + std::min(end, length);
        Span cell{cb, ce};
        const char *tb = cb, *te = ce;
        trim(tb, te);
        // Values are right-aligned: each ends on its column's right edge.
        if (tb != te && (te != line.begin + end ||
                         (end < length && line.begin[end] != ' ' && line.begin[end] != '\t'))) {
            // The message shows the word to its real end, including the part beyond the edge.
            const char *we = te;
            while (we < line.end && *we != ' ' && *we != '\t')
                ++we;
            return fail(line.number, int(c) + 1,
                        QStringLiteral("\"%1\" does not line up with the column's right edge.")
                            .arg(quotedText({tb, we})));
        }
        cells.push_back(cell);
        start = end;
    }
    // Blanks after the last edge are accepted; anything else would be lost without a word.
    if (start < length && !isBlank(line.begin + start, line.end))
        return fail(line.number, int(m_columnEnds.size()) + 1,
                    QStringLiteral("text after the last column."));
    return true;
}

// Checks the mapping, converts the rows into a table of its own, then sorts it and swaps it into
// the target. Each failure returns before the swap. The markers are replaced on success and are
// empty after a failure.
bool LogImport::read(LogTable &target)
{
    m_error = {};
    m_markers.clear();
    if (!m_layoutError.isEmpty())
        return fail(0, 0, m_layoutError);
    if (m_captions.isEmpty()) {
        if (m_begin == m_end || isBlank(m_begin, m_end))
            return fail(0, 0, QStringLiteral("The file is empty."));
        return fail(0, 0, QStringLiteral("The file has no rows to import."));
    }
    // The mapping is kept both ways: by column to name the field in an error, and by field to find
    // duplicates and absent fields.
    std::vector<int> fieldOfColumn(std::size_t(m_captions.size()), kNoField);
    std::vector<int> columnOfField(kFieldCount, -1);
    for (int c = 0; c < m_mapping.size() && c < m_captions.size(); ++c) {
        const int f = m_mapping[c];
        // A value outside 0 to 12 leaves the column out of the import.
        if (f < 0 || f >= kFieldCount)
            continue;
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
    // Judged by the mapping, not by single cells: an empty cell in a mapped number or time column
    // stays null and is not filled in by append().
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
    std::vector<Mapped> mapped;
    for (std::size_t c = 0; c < fieldOfColumn.size(); ++c) {
        const int f = fieldOfColumn[c];
        if (f == kNoField)
            continue;
        const ColumnUnit unit = columnUnit(int(c));
        // Milliseconds are handed to parseNumber() as a shift of the decimal exponent, so 1250 is
        // read as 1.25. A lambda cell is multiplied after parsing: with a ratio of 14.7, 1.02
        // becomes 14.994.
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
        integer[std::size_t(f)] = storage != StorageClass::Double;
        const bool wide = storage == StorageClass::Int64;
        lowest[std::size_t(f)] = wide ? -9223372036854775808.0 : -2147483648.0;
        highest[std::size_t(f)] = wide ? 9223372036854775807.0 : 2147483647.0;
    }

    LogTable fresh;
    const bool fixed = m_format.layout == LogImportFormat::Layout::FixedWidth;
    const char decimalPoint = m_format.decimalPoint;
    {
        // Room for the rows, from the length of the first lines.
        const char *p = m_dataBegin;
        int n = 0;
        while (p < m_end && n < 64) {
            const auto *nl =
                static_cast<const char *>(std::memchr(p, '\n', std::size_t(m_end - p)));
            p = nl ? nl + 1 : m_end;
            ++n;
        }
        // An estimate, not a limit: 64 lines of 6,400 bytes average 100 bytes, so 1,000,000 bytes
        // of data reserve room for 10,001 rows.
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
        // The same row is used for line after line; without the reset, an empty cell would keep
        // the value of the line before.
        for (int f = 0; f < kFieldCount; ++f)
            row[f].null = true;
        for (const Mapped &m : mapped) {
            const Span cell = cells[std::size_t(m.column)];
            double value = 0.0;
            const Number result = parseNumber(cell.begin, cell.end, decimalPoint, value, m.power10);
            // An empty cell is no error: its field stays null.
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
                // Tested after rounding, since 2147483647.6 becomes 2147483648 and no longer fits
                // 32 bits. Written as a negation so that a value that is not a number, for which
                // each comparison is false, is refused too.
                if (!(r >= lowest[std::size_t(m.field)] && r <= highest[std::size_t(m.field)])) {
                    *bad = Number::OutOfRange;
                    return m.column;
                }
                v.i = qint64(r);
            }
        }
        return -1;
    };
    // Both buffers are reused from line to line. What readRow() leaves in them has to be appended
    // before its next call.
    std::vector<LogTable::CellValue> row(kFieldCount);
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
        // The caption is added to the message when the text has a header and the caption is not
        // empty; made-up names such as "Column 3" would just repeat the column number.
        const QString where = m_format.hasHeader && !m_captions[c].isEmpty()
                                  ? QStringLiteral(" (%1)").arg(visibleText(m_captions[c]))
                                  : QString();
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
    // Both readers add their rows through here, one after another and in file order, because the
    // row count supplies the record numbers.
    const auto append = [&](LogTable::CellValue *values, const QString &note) {
        ++rows;
        LogTable::CellValue &number = values[LogTable::RecordNumber];
        // Without a number column the rows are numbered from 1 in file order.
        if (!numbered) {
            number.null = false;
            number.i = rows;
        }
        LogTable::CellValue &time = values[LogTable::LogTime];
        // At 10 rows a second, record 5 gets the time 0.5. A record without a number gets no time
        // either.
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

    // Splitting the work pays off from four blocks on and with more than one processor.
    // Fixed-width text stays with the serial reader, which has to stop at the first blank line
    // after the rows.
    if (!fixed && m_end - m_dataBegin >= ImportBlock::kBytes * 4 &&
        std::thread::hardware_concurrency() > 1) {
        // Big delimited files: the lines are split and converted block by block on worker
        // threads, and the blocks appended in file order here. A block stops at its first bad
        // line, which is then read again here to report it as the serial reader does.
        const char delimiter = m_format.delimiter;
        const qsizetype columns = m_captions.size();
        std::vector<ImportBlock> blocks;
        for (const char *b = m_dataBegin; b < m_end;) {
            const char *e = b + std::min<qsizetype>(ImportBlock::kBytes, m_end - b);
            if (e < m_end) {
                // The block is extended to the end of the line it stops in, so no line is shared
                // between two blocks.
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
        // Runs on worker threads, so it writes to its own block and to local variables and just
        // reads what is shared. It must not call splitLine() or fail(), which write m_error.
        const auto parseBlock = [&](ImportBlock &block) {
            LineCells lineCells;
            QString why;
            LogTable::CellValue values[kFieldCount];
            qsizetype blockRows = 0;
            // The line count goes up in the loop header, so blank lines are counted by continue,
            // while a bad line returns before it is. block.lines is then the number of lines
            // before the bad one.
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
                // These tests have to agree with splitLine() and readRow(), which judge the same
                // line again to word the error.
                if (end - start > kMaxLineBytes ||
                    DelimitedSplitter{delimiter}.split(start, end, lineCells, why) != 0 ||
                    qsizetype(lineCells.cells.size()) != columns ||
                    parseCells(lineCells.cells, values, &result) >= 0) {
                    block.failed = start;
                    block.failedEnd = end;
                    return;
                }
                // The note is stored with its row number within the block, since the row's number
                // in the file is not known here.
                if (QString note = noteOf(lineCells.cells); !note.isEmpty())
                    block.notes.emplace_back(blockRows, std::move(note));
                ++blockRows;
                const std::size_t at = block.values.size();
                block.values.resize(at + kRowWords);
                // Taken after the resize, which may move the values to new memory.
                std::uint64_t *w = block.values.data() + at;
                std::uint64_t nulls = 0;
                for (int f = 0; f < kFieldCount; ++f) {
                    // One bit per field: with fields 0 and 2 null the first word is 5. The value
                    // words hold the bits of either a whole number or a double, and the integer
                    // table tells which when they are unpacked.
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
        // Declared after the blocks and parseBlock, so that on an early return it is destroyed
        // first, while both still exist.
        ImportBlockQueue queue(blocks, parseBlock);
        // The file line at which the current block starts; the blocks count their lines from their
        // own beginning.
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
                // The notes were stored in row order, so one index moving forward finds them
                // without a search.
                const bool noted =
                    nextNote < block.notes.size() && block.notes[nextNote].first == qsizetype(r);
                append(row.data(), noted ? block.notes[nextNote++].second : QString());
            }
            if (block.failed)
                return readRow(Line{block.failed, block.failedEnd, number + block.lines})
                           ? fail(number + block.lines, 0, QStringLiteral("cannot be read."))
                           : false;
            number += block.lines;
            // Called when the block's rows and notes have been handed on and nothing here uses
            // them any more.
            queue.done(i);
        }
    } else {
        const char *p = m_dataBegin;
        // Goes up for blank lines as well, so the line numbers in errors match the file.
        for (qint64 number = m_dataLine; p < m_end; ++number) {
            const auto *nl =
                static_cast<const char *>(std::memchr(p, '\n', std::size_t(m_end - p)));
            const char *end = nl ? nl : m_end;
            Line line{p, end > p && end[-1] == '\r' ? end - 1 : end, number};
            p = nl ? nl + 1 : m_end;
            if (isBlank(line.begin, line.end)) {
                // Blank lines before the first row are skipped; once there are rows, the next
                // blank line ends the table.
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
    // Done before the swap, so the target receives its rows already in order. File order mattered
    // until here, for the numbering.
    fresh.sortByRecordNumber();
    target.swapContents(fresh);
    // Stable, so notes with the same time keep their order in the file.
    std::stable_sort(found.begin(), found.end(),
                     [](const LogMarker &a, const LogMarker &b) { return a.time < b.time; });
    m_markers = found;
    return true;
}

// Imports with the guessed format and mapping, without a chance to adjust them. read() is not
// tried after a failed open(), so the first error is the one returned; error may be null and is
// left alone on success.
bool importLogFile(const QString &fileName, LogTable &target, LogImportError *error)
{
    LogImport import;
    const bool ok = import.open(fileName) && import.read(target);
    if (!ok && error)
        *error = import.error();
    return ok;
}

} // namespace tq
