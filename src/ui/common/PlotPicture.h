// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>

class QCustomPlot;

namespace tq {

// Draws a plot at the given size into a picture: PNG, JPEG, BMP, PDF or SVG by the file's
// extension. False, with the reason in error, for another extension or a file not written.
[[nodiscard]] bool savePlotPicture(QCustomPlot &plot, const QString &path, QSize size,
                                   QString *error);

} // namespace tq
