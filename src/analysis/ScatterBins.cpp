// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScatterBins.h"

#include "analysis/ChannelSource.h"
#include "analysis/RowFilter.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

constexpr qsizetype kChunk = 16384;

// Calls visit(row, fx, fy, z) with the point's position in pixels (fractional) for each row
// that passes the mask and has an X and a Y.
template <typename Visit>
void eachPoint(const ChannelSource &source, const ScatterSpec &spec, const RowMask *mask,
               qsizetype *nulls, Visit visit)
{
    const qsizetype rows = source.rowCount();
    const qsizetype chunk = std::min(kChunk, std::max<qsizetype>(rows, 1));
    std::vector<double> xs(static_cast<std::size_t>(chunk)), ys(static_cast<std::size_t>(chunk)),
        zs;
    if (spec.z >= 0)
        zs.resize(std::size_t(chunk));
    const double sx = spec.width / (spec.xMax - spec.xMin);
    const double sy = spec.height / (spec.yMax - spec.yMin);
    const bool filtered = mask && !mask->pass.empty();
    for (qsizetype start = 0; start < rows; start += chunk) {
        const qsizetype n = std::min(chunk, rows - start);
        source.read(spec.x, start, n, xs.data());
        source.read(spec.y, start, n, ys.data());
        if (spec.z >= 0)
            source.read(spec.z, start, n, zs.data());
        for (qsizetype i = 0; i < n; ++i) {
            if (filtered && !mask->pass[std::size_t(start + i)])
                continue;
            const double x = xs[std::size_t(i)], y = ys[std::size_t(i)];
            if (std::isnan(x) || std::isnan(y)) {
                ++*nulls;
                continue;
            }
            visit(start + i, (x - spec.xMin) * sx, (spec.yMax - y) * sy,
                  spec.z >= 0 ? zs[std::size_t(i)] : kNull);
        }
    }
}

} // namespace

ScatterBins binScatter(const ChannelSource &source, const ScatterSpec &spec, const RowMask *mask)
{
    ScatterBins out;
    if (spec.width <= 0 || spec.height <= 0 || !(spec.xMax > spec.xMin) || !(spec.yMax > spec.yMin))
        return out;
    // One slot per pixel pointing into the output; the Z sums sit beside it.
    std::vector<int> slot(std::size_t(spec.width) * std::size_t(spec.height), -1);
    std::vector<double> zSum;
    std::vector<qsizetype> zCount;
    eachPoint(source, spec, mask, &out.nulls, [&](qsizetype row, double fx, double fy, double z) {
        // The right and top edges belong to the last pixel.
        const int px = fx == spec.width ? spec.width - 1 : int(std::floor(fx));
        const int py = fy == 0 ? 0 : int(std::ceil(fy)) - 1;
        if (px < 0 || px >= spec.width || py < 0 || py >= spec.height || !(fx >= 0) || !(fy >= 0)) {
            ++out.outside;
            return;
        }
        ++out.points;
        int &s = slot[std::size_t(py) * std::size_t(spec.width) + std::size_t(px)];
        if (s < 0) {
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

qsizetype nearestScatterRow(const ChannelSource &source, const ScatterSpec &spec,
                            const RowMask *mask, double px, double py, double radius)
{
    if (spec.width <= 0 || spec.height <= 0 || !(spec.xMax > spec.xMin) || !(spec.yMax > spec.yMin))
        return -1;
    qsizetype best = -1;
    double bestDistance = radius * radius;
    qsizetype nulls = 0;
    eachPoint(source, spec, mask, &nulls, [&](qsizetype row, double fx, double fy, double) {
        const double d = (fx - px) * (fx - px) + (fy - py) * (fy - py);
        if (d <= bestDistance && (best < 0 || d < bestDistance)) {
            bestDistance = d;
            best = row;
        }
    });
    return best;
}

} // namespace tq
