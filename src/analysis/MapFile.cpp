// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/MapFile.h"

#include "common/SaveFile.h"

#include "analysis/TableText.h"
#include "import/TextCells.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace tq {

namespace {

// The index i of the axis segment [a[i], a[i+1]] holding v (v clamped to the axis first) and
// the share of a[i+1].
void segment(const std::vector<double> &a, double v, std::size_t *i, double *t)
{
    // Must come before the upper clamp: with a single breakpoint, size() - 2 there would wrap
    // around to a huge index.
    if (a.size() == 1 || v <= a.front()) {
        *i = 0;
        *t = 0;
        return;
    }
    // The last segment with its full share, not the last breakpoint as a start, so that i + 1 is
    // still on the axis.
    if (v >= a.back()) {
        *i = a.size() - 2;
        *t = 1;
        return;
    }
    // The first breakpoint above v ends the segment. On the axis 1000, 2000, 4000 a v of 2500
    // finds 4000, so i is 1 and t is 500 / 2000 = 0.25. A v standing on a breakpoint starts that
    // segment with t = 0.
    const auto it = std::upper_bound(a.begin(), a.end(), v);
    *i = std::size_t(it - a.begin()) - 1;
    *t = (v - a[*i]) / (a[*i + 1] - a[*i]);
}

// A view of a cell's bytes, which it does not own: it is good only while the text and the scratch
// strings of readMap() live.
struct Cell {
    const char *begin;
    const char *end;
};

// Counts the digits written, trailing zeros included: "14.70" gives 2 and "14" gives 0. Counting
// stops at the first other character, so "1.5e3" gives 1.
int decimalsOf(const char *b, const char *e, char point)
{
    const char *p = std::find(b, e, point);
    if (p == e)
        return 0;
    int n = 0;
    for (++p; p < e && *p >= '0' && *p <= '9'; ++p)
        ++n;
    return n;
}

QString cellText(const Cell &c)
{
    const char *b = c.begin, *e = c.end;
    text::trim(b, e);
    return QString::fromUtf8(b, e - b);
}

} // namespace

// Blends along X on the two Y rows around the point, then between those two results along Y. With
// 10 and 20 on the lower row, 30 and 40 on the upper, tx 0.25 and ty 0.5, low is 12.5, high is
// 32.5 and the result 22.5. Both axes must hold at least one breakpoint.
double FuelMap::lookup(double xv, double yv) const
{
    // NaN passes both clamps in segment(), and its search would then end past the last breakpoint.
    if (std::isnan(xv) || std::isnan(yv))
        return std::nan("");
    std::size_t i = 0, j = 0;
    double tx = 0, ty = 0;
    segment(x, xv, &i, &tx);
    segment(y, yv, &j, &ty);
    // Matters for an axis of one breakpoint, where i is 0 and there is no next one; the same value
    // is then used on both sides.
    const std::size_t i1 = std::min(i + 1, x.size() - 1), j1 = std::min(j + 1, y.size() - 1);
    const auto v = [&](std::size_t a, std::size_t b) { return values[b * x.size() + a]; };
    const double low = v(i, j) * (1 - tx) + v(i1, j) * tx;
    const double high = v(i, j1) * (1 - tx) + v(i1, j1) * tx;
    return low * (1 - ty) + high * ty;
}

// Works in stages, as each needs the one before: lines, separator, cells, decimal point, then
// numbers. The decimal point is settled over the whole text before a single number is read.
bool readMap(const QByteArray &text, FuelMap *out, QString *error)
{
    struct Line {
        int number;
        const char *begin;
        const char *end;
    };
    std::vector<Line> lines;
    {
        const char *p = text.constData();
        const char *end = p + text.size();
        int number = 1;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
            const char *e = nl ? nl : end;
            const char *le = e;
            // Lines ending in "\r\n" lose the "\r" too, which would otherwise stick to the last
            // cell.
            if (le > p && le[-1] == '\r')
                --le;
            if (!text::isBlank(p, le))
                lines.push_back({number, p, le});
            // Blank lines are counted though not kept, so messages give the line number as an
            // editor shows it.
            ++number;
            p = nl ? nl + 1 : end;
        }
    }
    // Columns count from 1; column 0 means the whole line is at fault. The result is false in both
    // cases, so callers can return it directly.
    const auto fail = [&](int line, int column, const QString &why) {
        *error = column > 0
                     ? QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(why)
                     : QStringLiteral("line %1: %2").arg(line).arg(why);
        return false;
    };
    if (lines.empty()) {
        *error = QStringLiteral("the map holds no lines");
        return false;
    }

    // The separator: what the first line shows, tab before semicolon before comma.
    const Line &head = lines.front();
    const auto has = [&](char c) { return std::find(head.begin, head.end, c) != head.end; };
    const char delimiter = has('\t') ? '\t' : has(';') ? ';' : ',';
    const text::DelimitedSplitter splitter{delimiter};
    // Both vectors get their full size here. Growing the scratch strings later could move them and
    // leave the cells pointing at freed memory.
    std::vector<std::vector<Cell>> rows(lines.size());
    std::vector<std::string> scratches(lines.size()); // quoted cells point into them
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QString why;
        if (const int column =
                splitter.split(lines[i].begin, lines[i].end, rows[i], scratches[i], why))
            return fail(lines[i].number, column, why);
    }
    // The decimal point: what the number-like cells show; with semicolons, whose files come
    // from decimal-comma locales, a comma unless the cells show a point.
    char point = '.';
    // When commas separate the cells, a comma cannot be the decimal sign, so the point stands
    // without a vote.
    if (delimiter != ',') {
        int votes = 0;
        for (const auto &row : rows)
            for (const Cell &c : row)
                votes += text::decimalVote(c.begin, c.end);
        // Negative votes speak for the comma. A tie, as in a map of whole numbers only, goes to
        // the comma with semicolons and to the point with tabs.
        if (votes < 0 || (votes == 0 && delimiter == ';'))
            point = ',';
    }

    const std::size_t columns = rows.front().size();
    if (columns < 3)
        return fail(head.number, 0,
                    QStringLiteral("the first line needs a corner cell and at least two X "
                                   "breakpoints"));
    if (rows.size() < 3)
        return fail(lines.back().number, 0,
                    QStringLiteral("the map needs at least two lines of values below its X "
                                   "breakpoints"));
    FuelMap map;
    map.corner = cellText(rows.front().front());
    // Reads one cell and reports its fault itself, so callers only have to return false.
    // Infinities and NaN are refused even when they parse.
    const auto number = [&](std::size_t row, std::size_t column, double *v) {
        const Cell &c = rows[row][column];
        const text::Number r = text::parseNumber(c.begin, c.end, point, *v);
        if (r == text::Number::Ok && std::isfinite(*v))
            return true;
        const QString t = cellText(c);
        fail(lines[row].number, int(column) + 1,
             t.isEmpty() ? QStringLiteral("the cell is empty")
                         : QStringLiteral("\"%1\" is not a number").arg(t));
        return false;
    };
    const auto increasing = [&](std::vector<double> &axis, double v, int line, int column,
                                char name) {
        // Equal breakpoints are refused as well: segment() divides by the gap between neighbours,
        // and its search needs a sorted axis.
        if (!axis.empty() && !(v > axis.back()))
            return fail(line, column,
                        QStringLiteral("the %1 breakpoints do not increase (%2 after %3)")
                            .arg(QLatin1Char(name))
                            .arg(shortestNumber(v), shortestNumber(axis.back())));
        axis.push_back(v);
        return true;
    };
    for (std::size_t c = 1; c < columns; ++c) {
        double v = 0;
        if (!number(0, c, &v) || !increasing(map.x, v, head.number, int(c) + 1, 'X'))
            return false;
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // Checked before any cell is read, since number() indexes the row unchecked, and values
        // must hold exactly one entry per X breakpoint for each Y.
        if (rows[r].size() != columns)
            return fail(lines[r].number, 0,
                        QStringLiteral("the line has %1 cells, the first line %2")
                            .arg(rows[r].size())
                            .arg(columns));
        double v = 0;
        if (!number(r, 0, &v) || !increasing(map.y, v, lines[r].number, 1, 'Y'))
            return false;
        // Appending line by line gives the order value() and lookup() index by, X running fastest.
        for (std::size_t c = 1; c < columns; ++c) {
            if (!number(r, c, &v))
                return false;
            map.values.push_back(v);
            // Only the value cells count here; decimals in the breakpoints do not.
            map.decimals =
                std::max(map.decimals, decimalsOf(rows[r][c].begin, rows[r][c].end, point));
        }
    }
    *out = std::move(map);
    return true;
}

bool readMapFile(const QString &fileName, FuelMap *out, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    QString why;
    // The file name is put before the reader's own message, which knows only line and column.
    if (!readMap(file.readAll(), out, &why)) {
        *error = QStringLiteral("%1: %2").arg(fileName, why);
        return false;
    }
    return true;
}

QString mapText(const FuelMap &map, QChar separator)
{
    // The separator goes before each number, never after, so no line ends in an extra empty cell.
    QString out = map.corner;
    for (double v : map.x)
        out += separator + shortestNumber(v);
    out += u'\n';
    for (int yi = 0; yi < map.yCount(); ++yi) {
        out += shortestNumber(map.y[std::size_t(yi)]);
        for (int xi = 0; xi < map.xCount(); ++xi)
            out += separator + shortestNumber(map.value(xi, yi));
        out += u'\n';
    }
    return out;
}

bool writeTextFile(const QString &fileName, const QByteArray &bytes, QString *error)
{
    QString cause;
    // As in readMapFile(), error is written only on failure and begins with the file name.
    if (!saveWholeFile(fileName, bytes, &cause)) {
        *error = QStringLiteral("%1: %2").arg(fileName, cause);
        return false;
    }
    return true;
}

} // namespace tq
