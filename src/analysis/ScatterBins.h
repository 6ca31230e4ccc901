// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <vector>

namespace tq {

class ChannelSource;
struct RowMask;

// X against Y drawn into a picture of width x height pixels over [xMin, xMax] x [yMin, yMax];
// pixel row 0 is at the top (yMax). z = -1 draws without a colour channel.
struct ScatterSetup {
    int x = -1;
    int y = -1;
    int z = -1;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    int width = 0;
    int height = 0;
};

// The points that fall in one pixel: how many, the mean of their Z (NaN without one), and the
// first of their rows.
struct ScatterPixel {
    int px = 0;
    int py = 0;
    qsizetype count = 0;
    double z = 0;
    qsizetype row = -1;
};

struct ScatterBins {
    std::vector<ScatterPixel> pixels; // one per pixel that holds a point, in order of first point
    qsizetype points = 0;             // rows drawn
    qsizetype outside = 0;            // rows off the picture
    qsizetype nulls = 0;              // rows with a null X or Y
};

// Bins the rows that pass the mask per pixel, so that a million points draw as at most one mark
// per pixel. A row with a null Z is drawn and does not count towards its pixel's Z.
ScatterBins binScatter(const ChannelSource &source, const ScatterSetup &setup,
                       const RowMask *mask = nullptr);

// The row whose point is nearest to the pixel position (px, py), within `radius` pixels; -1 when
// none.
qsizetype nearestScatterRow(const ChannelSource &source, const ScatterSetup &setup,
                            const RowMask *mask, double px, double py, double radius);

} // namespace tq
