// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScatterBins.h"

#include "analysis/ChannelSource.h"
#include "analysis/RowFilter.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Places the rows of two channels on a pixel grid, either to bin them for drawing or to find the
// one nearest to a position. eachPoint() does the shared work: it reads X, Y and, when set, Z in
// chunks, drops masked and null rows, scales the rest to fractional pixels and hands each to the
// caller's visitor. Both callers check the size and the ranges first, since eachPoint() divides by
// the ranges unchecked.
constexpr qsizetype kChunk = 16384;

// Calls visit(row, fx, fy, z) with the point's position in pixels (fractional) for each row
// that passes the mask and has an X and a Y.
template <typename Visit>
void eachPoint(const ChannelSource &source, const ScatterSetup &setup, const RowMask *mask,
               qsizetype *nulls, Visit visit)
{
    const qsizetype rows = source.rowCount();
    const qsizetype chunk = std::min(kChunk, std::max<qsizetype>(rows, 1));
    std::vector<double> xs(static_cast<std::size_t>(chunk)), ys(static_cast<std::size_t>(chunk)),
        zs;
    if (setup.z >= 0)
        zs.resize(std::size_t(chunk));
    const double sx = setup.width / (setup.xMax - setup.xMin);
    const double sy = setup.height / (setup.yMax - setup.yMin);
    const bool filtered = mask && !mask->pass.empty();
    for (qsizetype start = 0; start < rows; start += chunk) {
        const qsizetype n = std::min(chunk, rows - start);
        source.read(setup.x, start, n, xs.data());
        source.read(setup.y, start, n, ys.data());
        if (setup.z >= 0)
            source.read(setup.z, start, n, zs.data());
        for (qsizetype i = 0; i < n; ++i) {
            if (filtered && !mask->pass[std::size_t(start + i)])
                continue;
            const double x = xs[std::size_t(i)], y = ys[std::size_t(i)];
            if (std::isnan(x) || std::isnan(y)) {
                // Rows the mask rejects are skipped above, so they do not count as null.
                ++*nulls;
                continue;
            }
            // Y is measured down from yMax: with yMin 0, yMax 10 and height 100, y = 8 gives fy =
            // 20.
            visit(start + i, (x - setup.xMin) * sx, (setup.yMax - y) * sy,
                  setup.z >= 0 ? zs[std::size_t(i)] : kNull);
        }
    }
}

} // namespace

ScatterBins binScatter(const ChannelSource &source, const ScatterSetup &setup, const RowMask *mask)
{
    ScatterBins out;
    // The negated comparisons also catch a NaN limit.
    if (setup.width <= 0 || setup.height <= 0 || !(setup.xMax > setup.xMin) || !(setup.yMax > setup.yMin))
        return out;
    // One slot per pixel pointing into the output; the Z sums sit beside it.
    std::vector<int> slot(std::size_t(setup.width) * std::size_t(setup.height), -1);
    std::vector<double> zSum;
    std::vector<qsizetype> zCount;
    eachPoint(source, setup, mask, &out.nulls, [&](qsizetype row, double fx, double fy, double z) {
        // The right and top edges belong to the last pixel.
        const int px = fx == setup.width ? setup.width - 1 : int(std::floor(fx));
        // A point on the line between two pixels goes to the one with the larger values: floor
        // puts fx = 3 in column 3, ceil minus one puts fy = 3 in row 2, the upper one.
        const int py = fy == 0 ? 0 : int(std::ceil(fy)) - 1;
        if (px < 0 || px >= setup.width || py < 0 || py >= setup.height || !(fx >= 0) || !(fy >= 0)) {
            ++out.outside;
            return;
        }
        ++out.points;
        int &s = slot[std::size_t(py) * std::size_t(setup.width) + std::size_t(px)];
        if (s < 0) {
            // `pixels`, `zSum` and `zCount` grow together, so one slot index serves all three.
            s = int(out.pixels.size());
            out.pixels.push_back({px, py, 0, kNull, row});
            zSum.push_back(0);
            zCount.push_back(0);
        }
        ++out.pixels[std::size_t(s)].count;
        if (!std::isnan(z)) {
            zSum[std::size_t(s)] += z;
            ++zCount[std::size_t(s)];
        }
    });
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        if (zCount[i] > 0)
            out.pixels[i].z = zSum[i] / double(zCount[i]);
    return out;
}

qsizetype nearestScatterRow(const ChannelSource &source, const ScatterSetup &setup,
                            const RowMask *mask, double px, double py, double radius)
{
    if (setup.width <= 0 || setup.height <= 0 || !(setup.xMax > setup.xMin) || !(setup.yMax > setup.yMin))
        return -1;
    qsizetype best = -1;
    double bestDistance = radius * radius;
    qsizetype nulls = 0;
    eachPoint(source, setup, mask, &nulls, [&](qsizetype row, double fx, double fy, double) {
        const double d = (fx - px) * (fx - px) + (fy - py) * (fy - py);
        // The bound is inclusive until a first row is found and strict after that: a point exactly
        // at the radius counts, and of equally near points the earliest row wins.
        if (d <= bestDistance && (best < 0 || d < bestDistance)) {
            bestDistance = d;
            best = row;
        }
    });
    return best;
}

} // namespace tq
