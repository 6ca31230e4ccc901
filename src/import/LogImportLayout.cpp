// SPDX-License-Identifier: GPL-3.0-or-later
// The import's guess of a text log's layout from its first lines: the separator, the decimal
// sign, the header, and the columns with their widths and captions.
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

constexpr int kFieldCount = 13;

using namespace text;
using namespace importnames;

struct Token {
    qsizetype begin;
    qsizetype end;
};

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
        for (char d : {'\t', ';', ','}) {
            DelimitedSplitter splitter{d};
            std::vector<std::size_t> counts;
            int spacedNumbers = 0;
            LineCells line;
            QString why;
            for (std::size_t i = first; i < last; ++i) {
                splitter.split(content[i]->begin, content[i]->end, line, why);
                counts.push_back(line.cells.size() - 1);
                for (const Span &c : line.cells) {
                    const char *b = c.begin, *e = c.end;
                    trim(b, e);
                    if (std::find(b, e, ' ') != e && isNumberish(b, e)) {
                        ++spacedNumbers;
                        break;
                    }
                }
            }
            if (counts.empty() || counts.front() == 0)
                continue;
            const auto same = std::count(counts.begin(), counts.end(), counts.front());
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

QString LogImport::quotedText(Span cell) const
{
    // Only the start of a long cell is decoded: four bytes at most per character shown.
    constexpr qsizetype kShown = 40;
    trim(cell.begin, cell.end);
    const bool longer = cell.end - cell.begin > 4 * kShown;
    if (longer)
        cell.end = cell.begin + 4 * kShown;
    const QString text = cellText(cell);
    QString out = visibleText(text, kShown);
    if (longer && text.size() <= kShown)
        out += QStringLiteral("...");
    return out;
}

void LogImport::clearColumns()
{
    m_captions.clear();
    m_mapping.clear();
    m_units.clear();
    m_derived.clear();
    m_markerColumn = -1;
    m_layoutError.clear();
    m_columnEnds.clear();
    m_dataBegin = m_end;
}

void LogImport::findColumns(const std::vector<Line> &lines)
{
    clearColumns();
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
        LineCells first;
        QString why;
        DelimitedSplitter{m_format.delimiter}.split(lines[i].begin, lines[i].end, first, why);
        if (first.cells.size() > std::size_t(kMaxColumns)) {
            m_layoutError = QStringLiteral("Line %1: more than %2 columns.")
                                .arg(lines[i].number)
                                .arg(kMaxColumns);
            return;
        }
        for (std::size_t c = 0; c < first.cells.size(); ++c)
            m_captions << (m_format.hasHeader ? cellText(first.cells[c])
                                              : QStringLiteral("Column %1").arg(c + 1));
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
            for (qsizetype end : dataEnds) {
                m_columnEnds.push_back(int(end));
                m_captions << QStringLiteral("Column %1").arg(m_captions.size() + 1);
            }
        }
        startAt(data);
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
        if (o < 0 || rank < guesses[std::size_t(o)].second)
            o = c;
    }
    for (int c = 0; c < m_captions.size(); ++c) {
        const int field = guesses[std::size_t(c)].first;
        m_mapping << (field != kNoField && owner[std::size_t(field)] == c ? field : kNoField);
    }
    if (!m_format.hasHeader && m_captions.size() == kFieldCount) {
        for (int c = 0; c < kFieldCount; ++c)
            m_mapping[c] = c;
    }
    guessUnits(lines);
}

} // namespace tq
