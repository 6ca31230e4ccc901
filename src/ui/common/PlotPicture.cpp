// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/PlotPicture.h"

#include "common/SaveFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#ifdef TQ_HAVE_SVG
#include <QSvgGenerator>
#endif

#include <qcustomplot.h>

namespace tq {

namespace {

// Turns a plot into picture bytes in memory, then writes them to disk in one step. The extension
// picks the route: png, jpg, jpeg and bmp go through a pixmap, while pdf and svg hand their paint
// device to drawVector(), which replays the plot as vector drawing. The routes meet again at
// saveWholeFile(), which runs only if the drawing succeeded.
bool drawVector(QCustomPlot &plot, QPaintDevice &device, QSize s)
{
    QCPPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    plot.toPainter(&painter, s.width(), s.height());
    return painter.end();
}

} // namespace

QStringList plotPictureSuffixes()
{
#ifdef TQ_HAVE_SVG
    return {"png", "jpg", "jpeg", "bmp", "pdf", "svg"};
#else
    return {"png", "jpg", "jpeg", "bmp", "pdf"};
#endif
}

QString plotPictureKinds()
{
#ifdef TQ_HAVE_SVG
    return QStringLiteral("png, jpg, bmp, pdf or svg");
#else
    return QStringLiteral("png, jpg, bmp or pdf");
#endif
}

QString plotPictureFilters()
{
    // savePlotPicture() also takes jpg, jpeg and bmp, which have no filter here.
    QString filters =
        QCoreApplication::translate("tq::FourBandPlot", "PNG image (*.png);;PDF document (*.pdf)");
#ifdef TQ_HAVE_SVG
    filters += QCoreApplication::translate("tq::FourBandPlot", ";;SVG image (*.svg)");
#endif
    return filters;
}

bool savePlotPicture(QCustomPlot &plot, const QString &path, QSize size, QString *error)
{
    // Only the part after the last dot counts, in any case: "run.2.PNG" gives "png". A name
    // without an extension gives an empty suffix and ends in the unknown type error.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const int w = size.width(), h = size.height();
    // Used by the vector kinds: a side of zero or less takes the plot's own, so 0 by 300 on a plot
    // 800 wide gives 800 by 300.
    const QSize s(w > 0 ? w : plot.width(), h > 0 ? h : plot.height());
    // The picture is drawn into memory and written through SaveFile, so that a full disk never
    // leaves half a picture over the one that was there.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    bool ok = false;
    const char *raster = suffix == u"png"                        ? "PNG"
                         : suffix == u"jpg" || suffix == u"jpeg" ? "JPG"
                         : suffix == u"bmp"                      ? "BMP"
                                                                 : nullptr;
    if (raster) {
        QImage image = plot.toPixmap(w, h).toImage();
        // 96 dots per inch, as the plot's own picture files say.
        image.setDotsPerMeterX(int(96 / 0.0254));
        // 96 / 0.0254 is about 3779.5, cut to 3779 dots per metre.
        image.setDotsPerMeterY(int(96 / 0.0254));
        ok = !image.isNull() && image.save(&bytes, raster);
    } else if (suffix == u"pdf") {
        QPdfWriter pdf(&bytes);
        pdf.setResolution(72); // a device pixel is a point
        // At 72 dots per inch a plot of 800 by 600 fills a page of 800 by 600 points. ExactMatch
        // keeps the page from snapping to a standard size close to it, and the zero margins let
        // the drawing start at the page's corner.
        pdf.setPageLayout(
            QPageLayout(QPageSize(QSizeF(s), QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        pdf.setCreator(QCoreApplication::applicationName());
        ok = drawVector(plot, pdf, s);
#ifdef TQ_HAVE_SVG
    } else if (suffix == u"svg") {
        QSvgGenerator svg;
        svg.setOutputDevice(&bytes);
        svg.setSize(s);
        svg.setViewBox(QRect(QPoint(0, 0), s));
        ok = drawVector(plot, svg, s);
#endif
    } else {
        if (error)
            *error = QCoreApplication::translate("tq::FourBandPlot",
                                                 "Unknown picture type \"%1\": use %2.")
                         .arg(suffix, plotPictureKinds());
        return false;
    }
    // Stays empty when the drawing itself failed, and the message then names no cause.
    QString cause;
    if (ok && saveWholeFile(path, bytes.data(), &cause))
        return true;
    if (error) {
        *error =
            QCoreApplication::translate("tq::FourBandPlot", "Could not write the picture \"%1\".")
                .arg(path);
        // The cause goes in before the last character, the full stop: "... \"a.png\"." becomes
        // "... \"a.png\": cause.". A translation has to end in a single closing character too.
        if (!cause.isEmpty())
            error->insert(error->size() - 1, QStringLiteral(": ") + cause);
    }
    return false;
}

} // namespace tq
