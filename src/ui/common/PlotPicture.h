// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QCustomPlot;

namespace tq {

// The extensions savePlotPicture() writes, in lower case: png, jpg, jpeg, bmp, pdf, and svg
// where Qt SVG is built (not on Windows).
QStringList plotPictureSuffixes();
// The same for a message: "png, jpg, bmp, pdf or svg".
QString plotPictureKinds();
// The file dialog's filters for them, PNG first: "PNG image (*.png);;...".
QString plotPictureFilters();

// Draws a plot at the given size into a picture: one of plotPictureSuffixes(), by the file's
// extension. False, with the reason in error, for another extension or a file not written.
[[nodiscard]] bool savePlotPicture(QCustomPlot &plot, const QString &path, QSize size,
                                   QString *error);

} // namespace tq
