// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/LogImport.h"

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

// Takes a log's bytes from a file or from memory, makes their line ends uniform and works out the
// layout. open() and setData() both end in takeText(), which stores the text and runs analyse(): a
// sample of the first lines goes to guessFormat(), then to findColumns(). setFormat() repeats the
// last step alone. Lines and most cells are pointers into m_text, not copies, so they hold only
// while m_text stays unchanged. Failures go through fail() into m_error, which open() and
// setData() clear first because takeText() reports success by its message being empty.
constexpr qsizetype kSampleLines = 2000;

using namespace text;
using namespace importnames;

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
    // The size is taken before the read, to compare with the bytes that arrived.
    const qint64 size = file.size();
    QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own: after an error it returns what it got, so the
    // file's error state decides.
    if (file.error() != QFileDevice::NoError)
        return fail(0, 0, readFailure(fileName, file));
    // A sequential source such as a pipe has no size to compare with.
    if (!file.isSequential() && bytes.size() != size)
        return fail(0, 0,
                    QStringLiteral("%1 changed while it was read; open it again.").arg(fileName));
    return takeText(std::move(bytes));
}

bool LogImport::setData(const QByteArray &text)
{
    m_error = {};
    return takeText(text);
}

bool LogImport::takeText(QByteArray text)
{
    // The markers belong to the text that is being replaced.
    m_markers.clear();
    m_utf8 = true;
    // UTF-16 by its byte order mark: read as the same text in UTF-8.
    if (text.size() >= 2 && (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF"))) {
        QStringDecoder decoder(text.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                           : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        // The mark's two bytes are cut off first, so that they do not become part of the first
        // caption.
        const QString decoded = decoder.decode(QByteArrayView(text).sliced(2));
        text = decoded.toUtf8();
    }
    // A carriage return alone ends a line as a line feed does (old Macintosh text).
    if (const qsizetype first = text.indexOf('\r'); first >= 0) {
        // data() detaches the array, so the caller's copy given to setData() keeps its carriage
        // returns.
        char *d = text.data();
        char *const end = d + text.size();
        for (char *p = d + first; p;) {
            // A CR before an LF stays and is cut off with the line: "a\rb\r\nc" becomes
            // "a\nb\r\nc", three lines either way.
            if (p + 1 == end || p[1] != '\n')
                *p = '\n';
            ++p;
            p = p < end ? static_cast<char *>(std::memchr(p, '\r', std::size_t(end - p))) : nullptr;
        }
    }
    m_text = std::move(text);
    // Set after the move, since they must point into the buffer that m_text owns.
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

// Blank lines are kept, so an index in the sample is the line number less one. A break at the very
// end of the text adds no empty line after it.
std::vector<LogImport::Line> LogImport::sampleLines(qsizetype maxLines) const
{
    std::vector<Line> lines;
    const char *p = m_begin;
    qint64 number = 1;
    while (p < m_end && qsizetype(lines.size()) < maxLines) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(m_end - p)));
        const char *end = nl ? nl : m_end;
        const char *e = end > p && end[-1] == '\r' ? end - 1 : end;
        lines.push_back({p, e, number++});
        p = nl ? nl + 1 : m_end;
    }
    return lines;
}

void LogImport::analyse()
{
    // A UTF-8 byte order mark is no part of the first caption.
    if (m_end - m_begin >= 3 && std::memcmp(m_begin, "\xEF\xBB\xBF", 3) == 0)
        m_begin += 3;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const qsizetype head = std::min<qsizetype>(m_end - m_begin, 1 << 16);
    (void)utf8.decode(QByteArrayView(m_begin, head));
    m_utf8 = !utf8.hasError();

    // Cleared before the checks that may return early, so that a refused text does not show the
    // columns of the one before.
    m_format = {};
    clearColumns();
    const std::vector<Line> lines = sampleLines(kSampleLines);
    // Before any line is split: a line of a million cells is no log's.
    for (const Line &l : lines) {
        // This covers the sample; splitLine() checks the length again for each line it gets.
        if (l.end - l.begin > kMaxLineBytes) {
            fail(l.number, 0,
                 QStringLiteral("the line is longer than %1 bytes.").arg(kMaxLineBytes));
            return;
        }
    }
    // True for no lines at all as well. guessFormat() takes the first line with content and relies
    // on there being one.
    if (std::all_of(lines.begin(), lines.end(),
                    [](const Line &l) { return isBlank(l.begin, l.end); })) {
        fail(0, 0, QStringLiteral("The file is empty."));
        return;
    }
    guessFormat(lines);
    findColumns(lines);
    if (!m_layoutError.isEmpty())
        fail(0, 0, m_layoutError);
}

// findColumns() starts from cleared columns, so corrections made to the mapping and the units are
// lost: set the format first, then those.
void LogImport::setFormat(const LogImportFormat &format)
{
    m_format = format;
    if (m_format.layout == LogImportFormat::Layout::FixedWidth)
        m_format.logViewer = false;
    findColumns(sampleLines(kSampleLines));
}

// Shows rows as they are cut, without the alignment and cell count checks of splitLine(), so that
// a wrong format can be seen. Without columns m_dataBegin is m_end and the list is empty.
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
            // A blank line ends a fixed-width table; in delimited text it is skipped.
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
                // Both edges are held within the line. With column ends 5 and 12, a line of 9
                // characters gives the cells 0 to 5 and 5 to 9; columns beyond its end are empty.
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

// Cells may point into the line or into a copy held by `split`, so both must outlive their use.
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
            // Names the first missing or surplus cell: for 5 captions, 3 cells give column 4 and 7
            // cells give column 6.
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
            // Runs on to the end of the word, so that the message quotes the whole value and not
            // the part before the edge.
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
    // A last value that crosses its edge was refused above; this finds separate text further
    // right.
    if (start < length && !isBlank(line.begin + start, line.end))
        return fail(line.number, int(m_columnEnds.size()) + 1,
                    QStringLiteral("text after the last column."));
    return true;
}

} // namespace tq
