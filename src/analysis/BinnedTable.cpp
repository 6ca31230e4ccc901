// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/BinnedTable.h"

#include "analysis/RowFilter.h"
#include "chart/ChartChannels.h"
#include "store/LogTable.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Rows are read this many at a time, so the buffers stay the same size however long the log is.
constexpr qsizetype kChunk = 16384;

// Finds the cell by a guess from the average width, corrected against the real edges, so that
// uneven edges (an ECU's own axis) cost no more than even ones and the result is exact.
class CellFinder {
public:
    // The edges must already be valid: at least two, strictly increasing. An empty vector has no
    // front(), and equal ends would divide by zero. The scale is cells per unit of the value:
    // edges 0, 500, 1000 give 2 / 1000 = 0.002.
    explicit CellFinder(const std::vector<double> &edges)
        : m_edges(edges), m_cells(int(edges.size()) - 1), m_first(edges.front()),
          m_last(edges.back()), m_scale(m_cells / (m_last - m_first))
    {
    }
    // Returns -1 outside the edges. With edges 0, 1, 10 the scale is 0.2, so the value 2 is first
    // guessed into cell 0 (0.4 cut to 0), then moved up to cell 1 because 2 >= 1.
    int operator()(double v) const
    {
        // Written as a negated range test so that NaN, which fails every comparison, also leaves
        // here and is never converted to int.
        if (!(v >= m_first && v <= m_last))
            return -1;
        // A value equal to the last edge computes to about m_cells, one past the end; the clamp
        // puts it in the last cell.
        int i = std::clamp(int((v - m_first) * m_scale), 0, m_cells - 1);
        while (i > 0 && v < m_edges[std::size_t(i)])
            --i;
        // A value on an inner edge belongs to the cell above it. The stop at the last cell keeps
        // the top edge itself inside the table.
        while (i < m_cells - 1 && v >= m_edges[std::size_t(i + 1)])
            ++i;
        return i;
    }

private:
    // Held by reference, so the vector must outlive the finder.
    const std::vector<double> &m_edges;
    int m_cells;
    double m_first, m_last, m_scale;
};

// Walks the rows that pass the mask in chunks, with X, Y and Z read as doubles; calls
// visit(row, xi, yi, z) for rows in a cell (yi 0 for a histogram, z NaN without Z) and counts
// the others.
template <typename Visit>
void walk(const ChannelSource &source, const TableSetup &setup, const RowMask *mask,
          BinnedTable &counts, Visit visit)
{
    const qsizetype rows = source.rowCount();
    // At least 1, so that an empty log still gives a valid buffer and loop step; a short log
    // allocates no more than its own rows.
    const qsizetype chunk = std::min(kChunk, std::max<qsizetype>(rows, 1));
    std::vector<double> xs(static_cast<std::size_t>(chunk)), ys, zs;
    if (setup.y >= 0)
        ys.resize(std::size_t(chunk));
    if (setup.z >= 0)
        zs.resize(std::size_t(chunk));
    const CellFinder xCell(setup.xEdges);
    // Stands in for the Y edges of a histogram, because CellFinder needs a valid pair. It is a
    // named variable since the finder keeps a reference to it; yCell is not called without a Y
    // channel.
    const std::vector<double> noEdges{0.0, 1.0};
    const CellFinder yCell(setup.y >= 0 ? setup.yEdges : noEdges);
    // No mask and a mask with an empty pass list both mean that every row passes. Otherwise pass
    // needs one entry per row of the log.
    const bool filtered = mask && !mask->pass.empty();
    for (qsizetype start = 0; start < rows; start += chunk) {
        const qsizetype n = std::min(chunk, rows - start);
        source.read(setup.x, start, n, xs.data());
        if (setup.y >= 0)
            source.read(setup.y, start, n, ys.data());
        if (setup.z >= 0)
            source.read(setup.z, start, n, zs.data());
        const std::uint8_t *pass = filtered ? mask->pass.data() + start : nullptr;
        for (qsizetype i = 0; i < n; ++i) {
            if (pass && !pass[i])
                continue;
            // Counted after the mask and before the other tests, so rows is the sum of nulls,
            // outside and the rows visited.
            ++counts.rows;
            const double x = xs[std::size_t(i)];
            const double y = setup.y >= 0 ? ys[std::size_t(i)] : 0.0;
            // A channel that is not set reads as 0.0 here, so that the null test below does not
            // drop the row for it.
            const double z = setup.z >= 0 ? zs[std::size_t(i)] : 0.0;
            // Nulls are tested before the edges: a row with a null Z counts as null even when its
            // X lies outside. A null in a Z channel that is set drops the row for the Count
            // statistic too.
            if (std::isnan(x) || std::isnan(y) || std::isnan(z)) {
                ++counts.nulls;
                continue;
            }
            const int xi = xCell(x);
            const int yi = setup.y >= 0 ? yCell(y) : 0;
            if (xi < 0 || yi < 0) {
                ++counts.outside;
                continue;
            }
            visit(start + i, xi, yi, z);
        }
    }
}

// The comparison is strict, so a repeated edge, which would make a cell of no width, is refused.
bool validEdges(const std::vector<double> &edges)
{
    if (edges.size() < 2)
        return false;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (!std::isfinite(edges[i]) || (i > 0 && !(edges[i] > edges[i - 1])))
            return false;
    }
    return true;
}

// Reads with a decimal point whatever the user's locale. The finite test turns away "inf" and
// "nan". *v is written even on failure, so callers must look at the result first.
bool parseNumber(const QString &text, double *v)
{
    bool ok = false;
    *v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(*v);
}

} // namespace

// These names are also what statisticFromName() accepts, so changing one changes the accepted
// input as well as the messages.
QString statisticName(TableStatistic s)
{
    switch (s) {
    case TableStatistic::Mean:
        return QStringLiteral("mean");
    case TableStatistic::Min:
        return QStringLiteral("min");
    case TableStatistic::Max:
        return QStringLiteral("max");
    case TableStatistic::Count:
        return QStringLiteral("count");
    case TableStatistic::Std:
        return QStringLiteral("std");
    }
    return {};
}

// Ignores case, so "MEAN" gives Mean. A new statistic must be added to this list as well as to the
// two switches.
std::optional<TableStatistic> statisticFromName(QStringView name)
{
    for (TableStatistic s : {TableStatistic::Mean, TableStatistic::Min, TableStatistic::Max,
                             TableStatistic::Count, TableStatistic::Std})
        if (statisticName(s).compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return std::nullopt;
}

double TableCell::statistic(TableStatistic s) const
{
    switch (s) {
    case TableStatistic::Mean:
        return mean;
    case TableStatistic::Min:
        return minimum;
    case TableStatistic::Max:
        return maximum;
    case TableStatistic::Count:
        return double(count);
    case TableStatistic::Std:
        return std;
    }
    return kNull;
}

// A cell that shown() turns down reads as null, although its figures are in the table.
double BinnedTable::value(int xi, int yi) const
{
    return shown(xi, yi) ? cell(xi, yi).statistic(statistic) : kNull;
}

// For a single lookup, since it builds a finder on each call. The size test protects the finder
// from an empty or one-edge vector; the order of the edges is not checked.
int cellOf(const std::vector<double> &edges, double v)
{
    return edges.size() < 2 ? -1 : CellFinder(edges)(v);
}

bool checkTableBins(const TableSetup &setup, QString *error)
{
    if (!validEdges(setup.xEdges) || (setup.y >= 0 && !validEdges(setup.yEdges))) {
        *error = QStringLiteral("Bin edges must be at least two increasing numbers");
        return false;
    }
    // validEdges() has passed, so xCells is at least 1 and the division below cannot be by zero.
    // Rounding down keeps the test exact: for a limit of 10 and 3 X cells, 10 / 3 = 3, so 3 Y
    // cells pass (9) and 4 are refused (12).
    const qint64 xCells = qint64(setup.xEdges.size()) - 1;
    const qint64 yCells = setup.y >= 0 ? qint64(setup.yEdges.size()) - 1 : 1;
    // Each factor is below 2^62 (a vector's size), so the product is checked by division.
    if (xCells > kMaxTableCells || yCells > kMaxTableCells / xCells) {
        const QLocale c(QLocale::English, QLocale::UnitedStates); // 1,000,000 anywhere
        *error = setup.y >= 0
                     ? QStringLiteral("%1 x %2 bins make %3 cells; a table holds at most %4")
                           .arg(c.toString(xCells), c.toString(yCells),
                                c.toString(double(xCells) * double(yCells), 'f', 0),
                                c.toString(kMaxTableCells))
                     : QStringLiteral("%1 bins; a table holds at most %2 cells")
                           .arg(c.toString(xCells), c.toString(kMaxTableCells));
        return false;
    }
    return true;
}

bool checkTableSetup(const ChannelSource &source, const TableSetup &setup, QString *error)
{
    // The bounds are tested first, so isNumeric() is asked only about channels that exist.
    const auto validChannel = [&](int c) {
        return c >= 0 && c < source.channelCount() && source.isNumeric(c);
    };
    if (!validChannel(setup.x)) {
        *error = QStringLiteral("No X channel");
        return false;
    }
    // Only -1 means "no channel" for Y and Z; other negative numbers are refused.
    if (setup.y != -1 && !validChannel(setup.y)) {
        *error = QStringLiteral("The Y channel is not a numeric channel of the log");
        return false;
    }
    if (setup.z != -1 && !validChannel(setup.z)) {
        *error = QStringLiteral("The Z channel is not a numeric channel of the log");
        return false;
    }
    if (setup.z == -1 && setup.statistic != TableStatistic::Count) {
        *error = QStringLiteral("The %1 needs a Z channel").arg(statisticName(setup.statistic));
        return false;
    }
    if (!checkTableBins(setup, error))
        return false;
    if (setup.minHits < 1) {
        *error = QStringLiteral("The minimum hits must be at least 1");
        return false;
    }
    return true;
}

// Expects a setup that checkTableSetup() accepts and does not check it again; with no X edges the
// cell count would be negative. One walk gathers the sums, then a pass over the cells turns them
// into statistics.
BinnedTable computeTable(const ChannelSource &source, const TableSetup &setup, const RowMask *mask)
{
    BinnedTable t;
    t.statistic = setup.statistic;
    t.minHits = setup.minHits;
    t.xCells = int(setup.xEdges.size()) - 1;
    t.yCells = setup.y >= 0 ? int(setup.yEdges.size()) - 1 : 1;
    const std::size_t n = std::size_t(t.xCells) * std::size_t(t.yCells);
    t.cells.resize(n);
    // Sums about the cell's first value keep the deviation accurate when values are large and
    // close together.
    struct Acc {
        // shift is the cell's first value; s1 and s2 sum the differences from it and their
        // squares.
        double sum = 0, shift = 0, s1 = 0, s2 = 0, lo = 0, hi = 0;
    };
    std::vector<Acc> acc(n);
    const bool hasZ = setup.z >= 0;
    walk(source, setup, mask, t, [&](qsizetype, int xi, int yi, double z) {
        // Cells lie row by row, X running fastest: with 4 X cells, xi 1 and yi 2 give index 9.
        const std::size_t k = std::size_t(yi) * std::size_t(t.xCells) + std::size_t(xi);
        TableCell &c = t.cells[k];
        Acc &a = acc[k];
        if (hasZ) {
            if (c.count == 0) {
                a.shift = a.lo = a.hi = z;
            } else {
                a.lo = std::min(a.lo, z);
                a.hi = std::max(a.hi, z);
            }
            const double d = z - a.shift;
            a.sum += z;
            a.s1 += d;
            a.s2 += d * d;
        }
        // Must come after the test for a count of 0 above, which tells the cell's first value from
        // later ones.
        ++c.count;
    });
    for (std::size_t k = 0; k < n; ++k) {
        TableCell &c = t.cells[k];
        const Acc &a = acc[k];
        // Empty cells, and all cells of a table without Z, keep the initial values of TableCell
        // apart from the count.
        if (c.count == 0 || !hasZ)
            continue;
        const double count = double(c.count);
        c.mean = a.sum / count;
        c.minimum = a.lo;
        c.maximum = a.hi;
        // Sample deviation, dividing by count - 1, so one value gives none. For 100, 102, 104: s1
        // = 6, s2 = 20, (20 - 36 / 3) / 2 = 4, deviation 2. The max() stops a tiny negative
        // rounding error from becoming NaN.
        if (c.count > 1)
            c.std = std::sqrt(std::max(0.0, (a.s2 - a.s1 * a.s1 / count) / (count - 1)));
    }
    return t;
}

// Uses the same walk as computeTable(), so with the same setup and mask the rows found are those
// counted in that cell, in log order. Each call reads the whole log.
std::vector<qsizetype> rowsInCell(const ChannelSource &source, const TableSetup &setup,
                                  const RowMask *mask, int xi, int yi)
{
    std::vector<qsizetype> rows;
    BinnedTable counts;
    walk(source, setup, mask, counts, [&](qsizetype row, int cx, int cy, double) {
        if (cx == xi && cy == yi)
            rows.push_back(row);
    });
    return rows;
}

// Tries three sources in order: the chart's range when the channel is a charted log field, the
// range the channel declares, and last the smallest and largest values in the data.
ChannelSource::Range channelRange(const ChannelSource &source, int channel,
                                  const ChannelRanges &chartRanges)
{
    const QStringList logFields = [] {
        QStringList names;
        for (const FieldDef &f : LogTable::dataLogFields())
            names << f.name;
        return names;
    }();
    const QString name = source.formulaName(channel);
    for (int entry = 0; entry < kChartChannels; ++entry) {
        if (logFields.value(chartChannelField(entry)) == name) {
            const ChannelRange r = chartRanges.at(entry);
            const double f = source.shownFactor(channel);
            // A negative factor swaps the ends, hence min and max: 10 to 20 with factor -1 gives
            // -20 to -10.
            return {std::min(r.minimum * f, r.maximum * f), std::max(r.minimum * f, r.maximum * f)};
        }
    }
    if (const auto declared = source.declaredRange(channel))
        return *declared;
    double lo = 0, hi = 0;
    bool any = false;
    const qsizetype rows = source.rowCount();
    std::vector<double> buf(std::size_t(std::min(kChunk, std::max<qsizetype>(rows, 1))));
    for (qsizetype start = 0; start < rows; start += kChunk) {
        const qsizetype n = std::min(kChunk, rows - start);
        source.read(channel, start, n, buf.data());
        for (qsizetype i = 0; i < n; ++i) {
            const double v = buf[std::size_t(i)];
            if (std::isnan(v))
                continue;
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    }
    if (!any)
        return {0, 1};
    // A channel with one constant value still needs a range of some width: 14.7 throughout gives
    // 14.7 to 15.7.
    if (!(hi > lo))
        hi = lo + 1;
    return {lo, hi};
}

std::vector<double> defaultEdges(const ChannelSource &source, int channel,
                                 const ChannelRanges &chartRanges)
{
    std::vector<double> edges;
    // RPM has fixed edges whatever the chart range or data: 0 to 9500 in steps of 500, 20 edges
    // for 19 cells.
    if (source.formulaName(channel) == u"RPM") {
        for (int v = 0; v <= 9500; v += 500)
            edges.push_back(v);
        return edges;
    }
    const ChannelSource::Range r = channelRange(source, channel, chartRanges);
    constexpr int cells = 16;
    for (int i = 0; i < cells; ++i)
        edges.push_back(r.minimum + (r.maximum - r.minimum) * i / cells);
    // The last edge is the maximum itself, not a computed value, so rounding cannot leave the
    // largest value outside the table.
    edges.push_back(r.maximum);
    return edges;
}

// *edges is replaced only on success; after a failure it is as it was and *error has the reason.
bool parseEdges(const QString &text, std::vector<double> *edges, QString *error)
{
    std::vector<double> out;
    const QStringList range = text.split(u':');
    if (range.size() == 3) {
        double from = 0, to = 0, step = 0;
        if (!parseNumber(range[0], &from) || !parseNumber(range[1], &to) ||
            !parseNumber(range[2], &step) || !(step > 0) || !(to > from)) {
            *error = QStringLiteral("Expected FROM:TO:STEP with FROM < TO and STEP > 0, got "
                                    "\"%1\"")
                         .arg(text);
            return false;
        }
        const double steps = (to - from) / step;
        const double whole = std::round(steps);
        // The tolerance allows for binary fractions: 0:1:0.1 must count as 10 steps. N steps make
        // N + 1 edges, so whole must stay below kMaxEdges; the negated form also refuses an
        // infinite count, before it is converted to int.
        if (std::abs(steps - whole) > 1e-9 * std::max(1.0, whole) || !(whole < double(kMaxEdges))) {
            *error = QStringLiteral("\"%1\": TO must be a whole number of steps from FROM (at "
                                    "most %2)")
                         .arg(text)
                         .arg(kMaxEdges - 1);
            return false;
        }
        // Steps of a tenth do not add up exactly in binary: give each edge as the user would
        // write it (twelve significant digits), so that 0.3 is 0.3 and not 0.30000000000000004.
        const double tiny = 1e-9 * std::max({std::abs(from), std::abs(to), step});
        for (int i = 0; i < int(whole); ++i) {
            const double v = from + step * i;
            out.push_back(std::abs(v) < tiny ? 0.0 : QString::number(v, 'g', 12).toDouble());
        }
        out.push_back(to);
    } else if (range.size() == 1) {
        // Commas are counted before splitting, so an overlong list is refused without being
        // parsed, and the message quotes only its first 40 characters.
        if (text.count(u',') + 1 > kMaxEdges) {
            *error =
                QStringLiteral("\"%1...\": at most %2 bin edges").arg(text.left(40)).arg(kMaxEdges);
            return false;
        }
        for (const QString &part : text.split(u',')) {
            double v = 0;
            if (!parseNumber(part, &v)) {
                *error =
                    QStringLiteral("\"%1\" in \"%2\" is not a number").arg(part.trimmed(), text);
                return false;
            }
            out.push_back(v);
        }
    } else {
        *error = QStringLiteral("Expected FROM:TO:STEP or E1,E2,..., got \"%1\"").arg(text);
        return false;
    }
    // Covers both forms: a list such as "5" or "1,1,2", and a range whose step is far too large.
    // 0:1:1e10 rounds to 0 steps, which leaves the single edge 1.
    if (!validEdges(out)) {
        *error =
            QStringLiteral("\"%1\": bin edges must be at least two increasing numbers").arg(text);
        return false;
    }
    *edges = std::move(out);
    return true;
}

} // namespace tq
