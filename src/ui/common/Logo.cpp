// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/Logo.h"

#include <QPainter>

#ifdef TQ_HAVE_SVG
#include <QSvgRenderer>
#endif

namespace tq {

// Both functions take the logo from the program's resources; TQ_HAVE_SVG decides at compile time
// between SVG and PNG.
QPixmap logoPixmap(QSize box, qreal devicePixelRatio)
{
#ifdef TQ_HAVE_SVG
    QSvgRenderer svg(QStringLiteral(":/tarnquillo/logo.svg"));
    const QSize size = svg.defaultSize().scaled(box, Qt::KeepAspectRatio);
    // The pixmap is sized in device pixels: a logo fitted to 64 by 32 at ratio 2 gets 128 by 64.
    // Once the ratio is set, painting is in logical units, so the render rectangle is size,
    // unscaled.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return pixmap;
#else
    const QPixmap source(QStringLiteral(":/tarnquillo/logo.png"));
    QPixmap pixmap =
        source.scaled(box * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
#endif
}

QIcon logoIcon()
{
#ifdef TQ_HAVE_SVG
    return QIcon(QStringLiteral(":/tarnquillo/logo.svg"));
#else
    return QIcon(QStringLiteral(":/tarnquillo/logo.png"));
#endif
}

} // namespace tq
