// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LogImport.h"

#include "app/ImportBlocks.h"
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

// Turns a text log of unknown layout into rows of a LogTable. open or setData loads the bytes, and
// analyse guesses the format from a sample of lines, finds the columns and maps them to log fields
// by their captions. A caller may then look at preview and change the format or the mapping;
// setFormat works the mapping out anew, so it comes before setMapping and applyMappingText. read
// converts the data lines under those settings, one by one or in blocks on worker threads, into a
// table of its own that replaces the target's contents only on success.
constexpr int kFieldCount = 13;
constexpr qsizetype kSampleLines = 2000;
constexpr std::size_t kRowWords = 1 + kFieldCount; // a converted row: null bits, then values

using namespace text;

// Names are compared by their letters and digits only, in lower case: "Ign Timing", "IgnTiming"
// and "ign_timing" are one name.
QString simplifiedName(QStringView name)
{
    QString s;
    for (QChar c : name) {
        if (c.isLetterOrNumber())
            s += c.toLower();
    }
    return s;
}

QString fieldName(int field)
{
    static const QList<FieldDef> fields = LogTable::dataLogFields();
    return fields.at(field).name;
}

struct Token {
    qsizetype begin;
    qsizetype end;
};

// Offsets count bytes from b and are not addresses, so the ends found in different lines can be
// compared as columns. A tab counts as one position.
std::vector<Token> tokens(const char *b, const char *e)
{
    std::vector<Token> out;
    const char *p = b;
    while (p < e) {
        while (p < e && (*p == ' ' || *p == '\t'))
            ++p;
        if (p == e)
            break;
        const char *start = p;
        while (p < e && *p != ' ' && *p != '\t')
            ++p;
        out.push_back({start - b, p - b});
    }
    return out;
}

} // namespace

LogImport::LogImport() = default;
LogImport::~LogImport() = default;

bool LogImport::open(const QString &fileName)
{
    m_error = {};
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        return fail(0, 0, QStringLiteral("Cannot read %1: %2.").arg(fileName, file->errorString()));
    const qint64 size = file->size();
    if (size == 0) {
        m_file.reset();
        return setData(QByteArray());
    }
    uchar *map = file->map(0, size);
    if (map) {
        // fromRawData does not copy: m_text points into the mapping, which lasts only as long as
        // the QFile. That is why the file is kept in m_file below.
        m_text = QByteArray::fromRawData(reinterpret_cast<const char *>(map), qsizetype(size));
    } else {
        m_text = file->readAll();
        if (m_text.size() != size)
            return fail(0, 0,
                        QStringLiteral("Cannot read %1: %2.").arg(fileName, file->errorString()));
    }
    m_file = std::move(file);
    m_begin = m_text.constData();
    m_end = m_begin + m_text.size();
    analyse();
    return m_error.message.isEmpty();
}

// m_begin, m_end and the line and cell pointers made from them point into m_text's buffer, so
// m_text must not be modified while they are in use.
bool LogImport::setData(const QByteArray &text)
{
    m_error = {};
    m_file.reset();
    m_text = text;
    m_begin = m_text.constData();
    m_end = m_begin + m_text.size();
    analyse();
    return m_error.message.isEmpty();
}

// Always returns false, so that callers can report and leave in one statement. A line of 0 means
// the message concerns no single line, and a column of 0 leaves the column out.
bool LogImport::fail(qint64 line, int column, const QString &message)
{
    m_error.line = line;
    m_error.column = column;
    // The message is filled in last: text quoted from the file may hold a "%1", which a later arg
    // call would replace.
    if (line > 0 && column > 0)
        m_error.message =
            QStringLiteral("Line %1, column %2: %3").arg(line).arg(column).arg(message);
    else if (line > 0)
        m_error.message = QStringLiteral("Line %1: %2").arg(line).arg(message);
    else
        m_error.message = message;
    return false;
}

// Line numbers start at 1 and count blank lines, as the readers in read do, so errors name the
// line an editor shows. A newline at the very end adds no empty line.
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
    // Only the first 65536 bytes are tested, and the decoded text is dropped. The answer chooses
    // how cellText turns bytes into characters throughout the file.
    m_utf8 = !utf8.hasError();

    m_format = {};
    const std::vector<Line> lines = sampleLines(kSampleLines);
    // guessFormat takes the first non-blank line without asking whether there is one, so a sample
    // without any must stop here. The cleared captions make read fail as well.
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
}

// Replaces the guess and finds the columns again. Captions and mapping are rebuilt, so a mapping
// set earlier is lost.
void LogImport::setFormat(const LogImportFormat &format)
{
    m_format = format;
    if (m_format.layout == LogImportFormat::Layout::FixedWidth)
        m_format.logViewer = false;
    findColumns(sampleLines(kSampleLines));
}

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

    const std::size_t last = std::min(content.size(), first + 200);
    if (!f.logViewer && !titleBlock) {
        // The delimiter is the one found the same number of times (at least once) on the first
        // line and on at least half of the others (a bad line must not hide it), and not inside
        // runs of numbers separated by blanks (which are fixed-width columns with thousands
        // separators).
        bool found = false;
        // The first delimiter that passes wins, so the order counts. "1,5;2,5" has one semicolon
        // and two commas; trying ';' before ',' gives two cells with decimal commas instead of
        // three cells.
        for (char d : {'\t', ';', ','}) {
            DelimitedSplitter splitter{d};
            std::vector<std::size_t> counts;
            int spacedNumbers = 0;
            std::string scratch;
            QString why;
            for (std::size_t i = first; i < last; ++i) {
                std::vector<Span> cells;
                splitter.split(content[i]->begin, content[i]->end, cells, scratch, why);
                counts.push_back(cells.size() - 1);
                for (const Span &c : cells) {
                    const char *b = c.begin, *e = c.end;
                    trim(b, e);
                    // Counted once a line. "1 1,234 2,345" cut at its commas gives "1 1", "234 2"
                    // and "345": the blanks inside the cells show that the commas did not separate
                    // columns.
                    if (std::find(b, e, ' ') != e && isNumberish(b, e)) {
                        ++spacedNumbers;
                        break;
                    }
                }
            }
            if (counts.empty() || counts.front() == 0)
                continue;
            const auto same = std::count(counts.begin(), counts.end(), counts.front());
            // The first line counts itself among the same. With 10 lines, 5 equal counts are
            // enough, while 5 lines with spaced numbers already rule the delimiter out.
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
            if (wide * 2 > last - first)
                f.layout = LogImportFormat::Layout::FixedWidth;
        }
    }

    // The decimal point: what the number-like cells show, "." when they cannot tell.
    int votes = 0;
    const bool delimited = f.layout == LogImportFormat::Layout::Delimited;
    for (std::size_t i = first; i < last; ++i) {
        std::vector<Span> cells;
        if (delimited) {
            std::string scratch;
            QString why;
            DelimitedSplitter{f.delimiter}.split(content[i]->begin, content[i]->end, cells, scratch,
                                                 why);
            for (const Span &c : cells)
                votes += decimalVote(c.begin, c.end);
        } else {
            for (const Token &t : tokens(content[i]->begin, content[i]->end))
                votes += decimalVote(content[i]->begin + t.begin, content[i]->begin + t.end);
        }
    }
    // A negative sum picks the comma; a tie gives the point. Where commas separate the cells, a
    // comma cannot also be the decimal mark, so the votes are ignored.
    f.decimalPoint = votes < 0 && !(delimited && f.delimiter == ',') ? ',' : '.';

    // A header: a first line without numbers, or one that names a field. In fixed-width text
    // the captions are the last line of the first block (after the title), as we write them.
    f.hasHeader = true;
    if (!f.logViewer) {
        const Line *header = content[first];
        if (!delimited) {
            // i is the first line of the first block, j the line after that block and k the start
            // of the next one. With captions at indexes 3 and 4, a blank line at 5 and rows from
            // 6, i = 3, j = 5, k = 6 and the header is at 4. Without a second block it is at i.
            // findColumns picks the caption line by the same rule, so change both together.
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
        std::vector<Span> cells;
        if (delimited) {
            std::string scratch;
            QString why;
            DelimitedSplitter{f.delimiter}.split(header->begin, header->end, cells, scratch, why);
        } else {
            for (const Token &t : tokens(header->begin, header->end))
                cells.push_back({header->begin + t.begin, header->begin + t.end});
        }
        bool anyNumber = false, namesField = false;
        for (const Span &c : cells) {
            double v;
            if (parseNumber(c.begin, c.end, f.decimalPoint, v) == Number::Ok)
                anyNumber = true;
            if (fieldForCaption(cellText(c)) != kNoField)
                namesField = true;
        }
        // A known name outweighs numbers: "RPM;1" is a header, "12;0.5" is not, and a line of
        // unknown words without a number is.
        f.hasHeader = namesField || !anyNumber;
    }
    m_format = f;
}

QString LogImport::cellText(Span cell) const
{
    trim(cell.begin, cell.end);
    const auto n = qsizetype(cell.end - cell.begin);
    return m_utf8 ? QString::fromUtf8(cell.begin, n) : fromAnsi(cell.begin, n);
}

// Resets what it found before, so that it can run again after a format change. m_captions,
// m_mapping and, in fixed-width text, m_columnEnds end up with one entry per column; splitLine and
// read index them by the same column number.
void LogImport::findColumns(const std::vector<Line> &lines)
{
    m_captions.clear();
    m_mapping.clear();
    m_columnEnds.clear();
    // No rows unless startAt moves this: an index past the sample leaves the data at the end of
    // the text.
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
        if (m_format.logViewer)
            i = nextContent(i + 1);
        if (i >= lines.size())
            return;
        std::vector<Span> cells;
        std::string scratch;
        QString why;
        DelimitedSplitter{m_format.delimiter}.split(lines[i].begin, lines[i].end, cells, scratch,
                                                    why);
        for (std::size_t c = 0; c < cells.size(); ++c)
            m_captions << (m_format.hasHeader ? cellText(cells[c])
                                              : QStringLiteral("Column %1").arg(c + 1));
        // Log-viewer text has one more line after its captions that is not taken as a row:
        // captions at index 1 put the first row at index 3.
        startAt(m_format.hasHeader ? i + (m_format.logViewer ? 2 : 1) : i);
    } else {
        // Skip the title block when there is one.
        if (lines.size() > 3 && lines[1].end - lines[1].begin == 80 &&
            std::all_of(lines[1].begin, lines[1].end, [](char c) { return c == '-'; }) &&
            isBlank(lines[2].begin, lines[2].end))
            i = nextContent(3);
        std::size_t captionLine = lines.size();
        std::size_t data = i;
        if (m_format.hasHeader) {
            // The captions close the first block of lines; the rows follow a blank line.
            std::size_t j = i;
            while (j < lines.size() && !isBlank(lines[j].begin, lines[j].end))
                ++j;
            captionLine = j > i ? j - 1 : i;
            data = nextContent(j);
            if (j >= lines.size() || data >= lines.size()) {
                captionLine = i; // no blank line: the captions are the first line
                data = nextContent(i + 1);
            }
        }
        // Where the sample's values end: each column's right edge.
        std::set<qsizetype> dataEnds;
        // Only the block that the rows start with is measured; a footer after a blank line would
        // add false edges.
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
                // With values ending at 10 only, "Ign Timing" (words ending at 3 and 10) is one
                // caption whose edge is 10. If values also end at 3, it becomes two columns with
                // edges 3 and 10.
                const bool joined = w + 1 < words.size() &&
                                    words[w + 1].begin - words[w].end == 1 &&
                                    !dataEnds.count(words[w].end);
                if (joined)
                    continue;
                m_columnEnds.push_back(int(words[w].end));
                m_captions << cellText({cl.begin + start, cl.begin + words[w].end});
                start = words[w].end;
            }
        } else {
            // The set is sorted and holds each edge once, so the columns come out from left to
            // right, and a cell left empty in one row is still found through another.
            for (qsizetype end : dataEnds) {
                m_columnEnds.push_back(int(end));
                m_captions << QStringLiteral("Column %1").arg(m_captions.size() + 1);
            }
        }
        // data is a line with content or lies past the sample. Preview stops at the first blank
        // line of fixed-width text and would show nothing if it started on one.
        startAt(data);
    }

    // The guess: each column by its caption, a field to the first column naming it. Without
    // captions, thirteen columns are the log's fields in order (our export without captions).
    QList<bool> taken(kFieldCount, false);
    for (const QString &caption : std::as_const(m_captions)) {
        int field = m_format.hasHeader ? fieldForCaption(caption) : kNoField;
        // read refuses two columns for one field, so with "Time" and "LogTime" among the captions
        // only the first is mapped and the second stays out.
        if (field != kNoField && taken[field])
            field = kNoField;
        if (field != kNoField)
            taken[field] = true;
        m_mapping << field;
    }
    if (!m_format.hasHeader && m_captions.size() == kFieldCount) {
        for (int c = 0; c < kFieldCount; ++c)
            m_mapping[c] = c;
    }
}

// Compares the whole simplified name, so "RPM (x100)" becomes "rpmx100" and matches nothing. An
// alias must be written in lower case with letters and digits only, or no caption can match it.
// applyMappingText sends its field names through here too, so the aliases work there as well.
int LogImport::fieldForCaption(QStringView caption)
{
    // Field names, the grid's captions, the chart's channel names, the logger's channel names
    // and the log-viewer text's "Time".
    static const std::pair<int, const char *> names[] = {
        {LogTable::RecordNumber, "recordnumber"},
        {LogTable::RecordNumber, "reading"},
        {LogTable::RecordNumber, "record"},
        {LogTable::LogTime, "logtime"},
        {LogTable::LogTime, "time"},
        {LogTable::LogTime, "timestamp"},
        {LogTable::RPM, "rpm"},
        {LogTable::RPM, "enginespeed"},
        {LogTable::Pressure, "pressure"},
        {LogTable::Pressure, "load"},
        {LogTable::FR1, "fr1"},
        {LogTable::FR1, "af1"},
        {LogTable::FR1, "afr1"},
        {LogTable::FR1, "afratio"},
        {LogTable::FR1, "lamda1"},
        {LogTable::FR2, "fr2"},
        {LogTable::FR2, "af2"},
        {LogTable::FR2, "afr2"},
        {LogTable::FR2, "lamda2"},
        {LogTable::IgnTiming, "igntiming"},
        {LogTable::IgnTiming, "ignitiontiming"},
        {LogTable::IgnTiming, "timing"},
        {LogTable::TPS, "tps"},
        {LogTable::TPS, "throttleposition"},
        {LogTable::InjMS, "injms"},
        {LogTable::InjMS, "injectorms"},
        {LogTable::InjMS, "injectortime"},
        {LogTable::InjMS, "injectorduty"},
        {LogTable::BatVolts, "batvolts"},
        {LogTable::BatVolts, "batteryvolts"},
        {LogTable::BatVolts, "batteryvoltage"},
        {LogTable::WTemp, "wtemp"},
        {LogTable::WTemp, "engtemp"},
        {LogTable::WTemp, "enginetemp"},
        {LogTable::WTemp, "watertemperature"},
        {LogTable::WTemp, "watertemp"},
        {LogTable::ATemp, "atemp"},
        {LogTable::ATemp, "airtemp"},
        {LogTable::ATemp, "airtemperature"},
        {LogTable::StagedInj, "stagedinj"},
        {LogTable::StagedInj, "stagedinjection"},
    };
    const QString key = simplifiedName(caption);
    if (key.isEmpty())
        return kNoField;
    for (const auto &[field, name] : names) {
        if (key == QLatin1String(name))
            return field;
    }
    return kNoField;
}

// Cuts the lines by the current format but checks nothing: the splitter's errors, the number of
// cells and the alignment are ignored, so a row may have more or fewer cells than there are
// captions.
QList<QStringList> LogImport::preview(int rows) const
{
    QList<QStringList> out;
    const char *p = m_dataBegin;
    std::vector<Span> cells;
    std::string scratch;
    QString why;
    while (p < m_end && out.size() < rows) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(m_end - p)));
        const char *end = nl ? nl : m_end;
        const char *e = end > p && end[-1] == '\r' ? end - 1 : end;
        const char *b = p;
        p = nl ? nl + 1 : m_end;
        if (isBlank(b, e)) {
            if (m_format.layout == LogImportFormat::Layout::FixedWidth)
                break;
            continue;
        }
        QStringList row;
        cells.clear();
        if (m_format.layout == LogImportFormat::Layout::Delimited) {
            DelimitedSplitter{m_format.delimiter}.split(b, e, cells, scratch, why);
        } else {
            int start = 0;
            for (int end : m_columnEnds) {
                // Both ends are held within the line. For a column from 10 to 18, a line of 12
                // bytes gives bytes 10 and 11, and later columns are empty.
                const char *cb = b + std::min<qsizetype>(start, e - b);
                const char *ce = b + std::min<qsizetype>(end, e - b);
                cells.push_back({cb, ce});
                start = end;
            }
        }
        for (const Span &c : cells)
            row << cellText(c);
        out << row;
    }
    return out;
}

// Keeps one entry per caption, cutting the list or filling it up with kNoField. A field given
// twice is not caught here but in read.
void LogImport::setMapping(const QList<int> &mapping)
{
    m_mapping = mapping;
    m_mapping.resize(m_captions.size(), kNoField);
}

// Edits a copy, so that an error leaves the mapping as it was. Pairs apply in order, a later one
// overriding an earlier one. error is written without a test and must not be null.
bool LogImport::applyMappingText(const QString &text, QString *error)
{
    QList<int> mapping = m_mapping;
    for (const QString &pairText : text.split(u',', Qt::SkipEmptyParts)) {
        // The last '=' separates, so a caption may contain one: "A=B=RPM" maps column "A=B" to
        // RPM. A comma always ends a pair, so a column with a comma in its caption is reached by
        // its number.
        const qsizetype eq = pairText.lastIndexOf(u'=');
        const QString column = eq < 0 ? QString() : pairText.left(eq).trimmed();
        const QString fieldText = eq < 0 ? QString() : pairText.mid(eq + 1).trimmed();
        if (column.isEmpty() || fieldText.isEmpty()) {
            *error = QStringLiteral("expected COLUMN=FIELD, got \"%1\"").arg(pairText.trimmed());
            return false;
        }
        int index = -1;
        for (int c = 0; c < m_captions.size() && index < 0; ++c) {
            if (m_captions[c].compare(column, Qt::CaseInsensitive) == 0)
                index = c;
        }
        bool isNumber = false;
        const int number = column.toInt(&isNumber);
        // Numbers count from 1 and are tried only when no caption matches: a column captioned "3"
        // is taken before the third column.
        if (index < 0 && isNumber && number >= 1 && number <= m_captions.size())
            index = number - 1;
        if (index < 0) {
            *error = QStringLiteral("the file has no column \"%1\" (its columns: %2)")
                         .arg(column, m_captions.join(QStringLiteral(", ")));
            return false;
        }
        int field = kNoField;
        if (fieldText.compare(u"none", Qt::CaseInsensitive) != 0) {
            field = fieldForCaption(fieldText);
            if (field == kNoField) {
                QStringList names;
                for (int f = 0; f < kFieldCount; ++f)
                    names << fieldName(f);
                *error = QStringLiteral("\"%1\" is not a log field (%2, or none)")
                             .arg(fieldText, names.join(QStringLiteral(", ")));
                return false;
            }
            // The field moves: whichever column had it loses it, or read would refuse the two.
            for (int &m : mapping) {
                if (m == field)
                    m = kNoField;
            }
        }
        mapping[index] = field;
    }
    m_mapping = mapping;
    return true;
}

// Cuts one line into exactly one cell per caption, or fails with the line and the column.
// parseBlock makes the same delimiter and count checks without an error text, so the two must
// agree.
bool LogImport::splitLine(const Line &line, std::vector<Span> &cells, std::string &scratch)
{
    cells.clear();
    if (m_format.layout == LogImportFormat::Layout::Delimited) {
        QString why;
        const int bad =
            DelimitedSplitter{m_format.delimiter}.split(line.begin, line.end, cells, scratch, why);
        if (bad)
            return fail(line.number, bad, why + u'.');
        if (qsizetype(cells.size()) != m_captions.size()) {
            // Points at the first cell that is missing or too many: 5 expected and 3 found gives
            // column 4, 5 expected and 7 found gives column 6.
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
        // tb and te bound the value, cb and ce the column. With an edge at 10, a value ending at 9
        // falls short of it, and one running from 7 to 12 has a non-blank byte at 10; both fail. A
        // cell of blanks passes.
        trim(tb, te);
        // Values are right-aligned: each ends on its column's right edge.
        if (tb != te && (te != line.begin + end ||
                         (end < length && line.begin[end] != ' ' && line.begin[end] != '\t'))) {
            const char *we = te;
            while (we < line.end && *we != ' ' && *we != '\t')
                ++we;
            return fail(line.number, int(c) + 1,
                        QStringLiteral("\"%1\" does not line up with the column's right edge.")
                            .arg(cellText({tb, we})));
        }
        cells.push_back(cell);
        start = end;
    }
    if (start < length && !isBlank(line.begin + start, line.end))
        return fail(line.number, int(m_columnEnds.size()) + 1,
                    QStringLiteral("text after the last column."));
    return true;
}

bool LogImport::read(LogTable &target)
{
    m_error = {};
    if (m_captions.isEmpty()) {
        if (m_begin == m_end || isBlank(m_begin, m_end))
            return fail(0, 0, QStringLiteral("The file is empty."));
        return fail(0, 0, QStringLiteral("The file has no rows to import."));
    }
    // The mapping in both directions: columnOfField finds duplicates, fieldOfColumn gives the
    // pairs to convert. Entries outside 0 to 12 leave their column out.
    std::vector<int> fieldOfColumn(std::size_t(m_captions.size()), kNoField);
    std::vector<int> columnOfField(kFieldCount, -1);
    for (int c = 0; c < m_mapping.size() && c < m_captions.size(); ++c) {
        const int f = m_mapping[c];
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
    const bool numbered = columnOfField[LogTable::RecordNumber] >= 0;
    std::vector<std::pair<int, int>> mapped; // (column, field)
    for (std::size_t c = 0; c < fieldOfColumn.size(); ++c) {
        if (fieldOfColumn[c] != kNoField)
            mapped.emplace_back(int(c), fieldOfColumn[c]);
    }
    static const QList<FieldDef> fields = LogTable::dataLogFields();
    std::vector<bool> integer(kFieldCount);
    for (int f = 0; f < kFieldCount; ++f)
        integer[std::size_t(f)] = fields[f].storage() != StorageClass::Double;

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
        // Uses the mean length of up to 64 lines: 6400 bytes in 64 lines is 100 a line, so
        // 10,000,000 bytes of data reserve 100,001 rows. It is only an estimate and limits
        // nothing.
        if (n > 0 && p > m_dataBegin)
            fresh.reserve(
                qsizetype((m_end - m_dataBegin) / std::max<qsizetype>(1, (p - m_dataBegin) / n)) +
                1);
    }

    // The row a line's mapped cells give (RecordNumber left to the caller when no column holds
    // it); -1, or the column of the first cell that is no number (its result in `bad`).
    const auto parseCells = [&mapped, &integer, decimalPoint](const std::vector<Span> &cells,
                                                              LogTable::CellValue *row,
                                                              Number *bad) {
        // The row is used again for each line, so without this a cell that is empty here would
        // keep an earlier line's value.
        for (int f = 0; f < kFieldCount; ++f)
            row[f].null = true;
        for (const auto &[c, f] : mapped) {
            const Span cell = cells[std::size_t(c)];
            double value = 0.0;
            const Number result = parseNumber(cell.begin, cell.end, decimalPoint, value);
            if (result == Number::Empty)
                continue;
            if (result != Number::Ok) {
                *bad = result;
                return c;
            }
            LogTable::CellValue &v = row[f];
            v.null = false;
            v.f = value;
            if (integer[std::size_t(f)]) {
                // Ties to even, as the table's setters round.
                const double r = std::nearbyint(value);
                v.i = r >= 9.2e18    ? std::numeric_limits<qint64>::max()
                      : r <= -9.2e18 ? std::numeric_limits<qint64>::min()
                                     : qint64(r);
            }
        }
        return -1;
    };
    std::vector<LogTable::CellValue> row(kFieldCount);
    std::vector<Span> cells;
    cells.reserve(std::size_t(m_captions.size()));
    std::string scratch;
    // One line into `row`: false, with the error naming its line and column, when it is bad.
    const auto readRow = [&](const Line &line) {
        if (!splitLine(line, cells, scratch))
            return false;
        Number result = Number::Ok;
        const int c = parseCells(cells, row.data(), &result);
        if (c < 0)
            return true;
        const QString where = m_format.hasHeader && !m_captions[c].isEmpty()
                                  ? QStringLiteral(" (%1)").arg(m_captions[c])
                                  : QString();
        m_error = {};
        return fail(line.number, c + 1,
                    QStringLiteral("\"%1\"%2 is %3.")
                        .arg(cellText(cells[std::size_t(c)]), where,
                             result == Number::Bad ? QStringLiteral("not a number")
                                                   : QStringLiteral("out of range")));
    };
    qint64 rows = 0;
    const auto append = [&](LogTable::CellValue *values) {
        ++rows;
        if (!numbered) {
            values[LogTable::RecordNumber].null = false;
            values[LogTable::RecordNumber].i = rows;
        }
        fresh.appendRow(std::span<const LogTable::CellValue>(values, kFieldCount));
    };

    // From 4 MiB of data on. hardware_concurrency may return 0 when it cannot tell, which also
    // means the serial reader. Fixed-width text stays serial because the first blank line after
    // its rows ends the data, wherever it comes.
    if (!fixed && m_end - m_dataBegin >= ImportBlock::kBytes * 4 &&
        std::thread::hardware_concurrency() > 1) {
        // Big delimited files: the lines are split and converted block by block on worker
        // threads, and the blocks appended in file order here. A block stops at its first bad
        // line, which is then read again here to report it as the serial reader does.
        const char delimiter = m_format.delimiter;
        const qsizetype columns = m_captions.size();
        std::vector<ImportBlock> blocks;
        for (const char *b = m_dataBegin; b < m_end;) {
            // Each block starts at a line's first byte and ends after a newline or at the end of
            // the text: the cut at 1 MiB moves on to the next newline, so no line is shared.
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
        // Runs on worker threads: it writes only to its own block and locals, and just reads what
        // it captures. It must therefore not call fail or readRow, which write to m_error and the
        // shared row.
        const auto parseBlock = [&](ImportBlock &block) {
            std::vector<Span> cells;
            std::string scratch;
            QString why;
            LogTable::CellValue values[kFieldCount];
            for (const char *p = block.begin; p < block.end; ++block.lines) {
                const auto *nl =
                    static_cast<const char *>(std::memchr(p, '\n', std::size_t(block.end - p)));
                const char *lineEnd = nl ? nl : block.end;
                const char *end = lineEnd > p && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
                const char *start = p;
                p = nl ? nl + 1 : block.end;
                if (isBlank(start, end))
                    continue;
                cells.clear();
                Number result = Number::Ok;
                if (DelimitedSplitter{delimiter}.split(start, end, cells, scratch, why) != 0 ||
                    qsizetype(cells.size()) != columns || parseCells(cells, values, &result) >= 0) {
                    block.failed = start;
                    block.failedEnd = end;
                    return;
                }
                const std::size_t at = block.values.size();
                // resize fills the new words with zero, so the word of a null field is 0 and not
                // left over from the buffer's last use.
                block.values.resize(at + kRowWords);
                std::uint64_t *w = block.values.data() + at;
                std::uint64_t nulls = 0;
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
        // The queue takes the vector by reference, so blocks must be complete by now. Declared
        // last, the queue is destroyed before blocks and parseBlock, also on an early return.
        ImportBlockQueue queue(blocks, parseBlock);
        qint64 number = m_dataLine;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            ImportBlock &block = queue.take(i);
            for (std::size_t at = 0; at < block.values.size(); at += kRowWords) {
                const std::uint64_t *w = block.values.data() + at;
                for (int f = 0; f < kFieldCount; ++f) {
                    LogTable::CellValue &v = row[std::size_t(f)];
                    v.null = (w[0] >> f) & 1;
                    if (integer[std::size_t(f)])
                        v.i = qint64(w[1 + f]);
                    else
                        v.f = std::bit_cast<double>(w[1 + f]);
                }
                append(row.data());
            }
            // The rows before the bad line are appended already. readRow is expected to fail again
            // and set the message; should it succeed, the import still fails, with a plain one.
            if (block.failed)
                return readRow(Line{block.failed, block.failedEnd, number + block.lines})
                           ? fail(number + block.lines, 0, QStringLiteral("cannot be read."))
                           : false;
            number += block.lines;
            queue.done(i);
        }
    } else {
        const char *p = m_dataBegin;
        for (qint64 number = m_dataLine; p < m_end; ++number) {
            const auto *nl =
                static_cast<const char *>(std::memchr(p, '\n', std::size_t(m_end - p)));
            const char *end = nl ? nl : m_end;
            Line line{p, end > p && end[-1] == '\r' ? end - 1 : end, number};
            p = nl ? nl + 1 : m_end;
            if (isBlank(line.begin, line.end)) {
                // A blank line before the first row is skipped; in fixed-width text one after it
                // ends the data. Delimited text may have blank lines anywhere.
                if (fixed && rows > 0)
                    break; // the footer follows
                continue;
            }
            if (!readRow(line))
                return false;
            append(row.data());
        }
    }
    if (rows == 0)
        return fail(0, 0, QStringLiteral("The file has no rows to import."));
    fresh.sortByRecordNumber();
    target.swapContents(fresh);
    return true;
}

// The import with nobody to ask: the guessed format and mapping are used as they are. error may be
// null and is written only on failure.
bool importLogFile(const QString &fileName, LogTable &target, LogImportError *error)
{
    LogImport import;
    const bool ok = import.open(fileName) && import.read(target);
    if (!ok && error)
        *error = import.error();
    return ok;
}

} // namespace tq
