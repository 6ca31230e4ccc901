// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/PlotPicture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSvgGenerator>

#include <qcustomplot.h>

namespace tq {

// Chooses a writer by the lower-cased file extension, so "Plot.PNG" is written as PNG. The bitmap
// formats and PDF go through QCustomPlot's own save functions, while SVG is painted here through a
// QSvgGenerator. An unknown extension returns before anything is written; a failed write of any
// known type shares one message at the end. A null error pointer just drops the message.
bool savePlotPicture(QCustomPlot &plot, const QString &path, QSize size, QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const int w = size.width(), h = size.height();
    bool ok = false;
    if (suffix == u"png")
        ok = plot.savePng(path, w, h);
    else if (suffix == u"jpg" || suffix == u"jpeg")
        ok = plot.saveJpg(path, w, h);
    else if (suffix == u"bmp")
        ok = plot.saveBmp(path, w, h);
    else if (suffix == u"pdf")
        ok = plot.savePdf(path, w, h);
    else if (suffix == u"svg") {
        QSvgGenerator svg;
        svg.setFileName(path);
        // A side that is 0 or less takes the plot's own: 0 by 300 on a plot 800 wide gives 800 by
        // 300.
        const QSize s(w > 0 ? w : plot.width(), h > 0 ? h : plot.height());
        svg.setSize(s);
        svg.setViewBox(QRect(QPoint(0, 0), s));
        QCPPainter painter;
        ok = painter.begin(&svg);
        if (ok) {
            plot.toPainter(&painter, s.width(), s.height());
            ok = painter.end();
        }
    } else {
        if (error)
            *error = QCoreApplication::translate("tq::FourBandPlot",
                                                 "Unknown picture type \"%1\": use png, jpg, bmp, "
                                                 "pdf or svg.")
                         .arg(suffix);
        return false;
    }
    if (!ok && error)
        *error =
            QCoreApplication::translate("tq::FourBandPlot", "Could not write the picture \"%1\".")
                .arg(path);
    return ok;
}

} // namespace tq
