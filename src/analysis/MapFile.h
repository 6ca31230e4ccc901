// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <vector>

namespace tq {

// A map of the ECU (a fuel map, a target table): values standing at X and Y breakpoints.
// Breakpoints are points, not cell edges: between them the ECU interpolates.
struct FuelMap {
    QString corner = QStringLiteral("Y\\X"); // the text of the top-left cell
    std::vector<double> x;                   // strictly increasing
    std::vector<double> y;                   // strictly increasing
    std::vector<double> values;              // values[yi * x.size() + xi]
    int decimals = 0; // the largest number of decimals written in a cell of the file

    int xCount() const { return int(x.size()); }
    int yCount() const { return int(y.size()); }
    double value(int xi, int yi) const { return values[std::size_t(yi) * x.size() + xi]; }
    // Bilinear interpolation at (xv, yv), held flat beyond the axes; NaN for a NaN input.
    double lookup(double xv, double yv) const;
};

// Reads a map: the first line holds a corner cell and the X breakpoints; each next line holds a
// Y breakpoint and one value per X breakpoint. Cells are separated by commas, semicolons or tabs,
// numbers written with a decimal point or a decimal comma (the other one may group thousands),
// told apart from the text as the log import does. Blank lines are left out. This is the layout
// `table` writes, and what a spreadsheet copies. On failure `error` gets one message naming the
// line and column, and `out` is left as it was.
[[nodiscard]] bool readMap(const QByteArray &text, FuelMap *out, QString *error);
[[nodiscard]] bool readMapFile(const QString &fileName, FuelMap *out, QString *error);

// The map in the layout readMap reads, each number in its shortest exact form, lines ending
// with "\n". NaN values are written as empty cells.
QString mapText(const FuelMap &map, QChar separator = u',');

// Writes text to a file, replacing it only when every byte was written.
[[nodiscard]] bool writeTextFile(const QString &fileName, const QByteArray &bytes, QString *error);

} // namespace tq
