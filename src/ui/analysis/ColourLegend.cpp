// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/ColourLegend.h"

#include <QPainter>

namespace tq {

namespace {
// Paints a horizontal colour scale by asking a supplied function for the colour of every pixel
// column, so the bar follows whatever mapping it is given. setScale stores the function, range and
// title and schedules a repaint; painting works from that stored state alone and draws nothing
// until a function is set.
constexpr int kBarHeight = 12;
constexpr int kTitleGap = 8;
QString label(double v)
{
    return QString::number(v, 'g', 6);
}
} // namespace

ColourLegend::ColourLegend(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ColourLegend::setScale(std::function<QColor(double)> colourOf, double low, double high,
                            const QString &title)
{
    m_colourOf = std::move(colourOf);
    m_low = low;
    m_high = high;
    m_title = title;
    setAccessibleName(
        tr("Colour legend: %1 from %2 (blue) to %3 (red)").arg(title, label(low), label(high)));
    update();
}

QSize ColourLegend::sizeHint() const
{
    // The numbers start at pixel 14, under the bar, so this height leaves 4 pixels below them.
    return {300, kBarHeight + fontMetrics().height() + 6};
}

void ColourLegend::paintEvent(QPaintEvent *)
{
    if (!m_colourOf)
        return;
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const int titleWidth = fm.horizontalAdvance(m_title) + kTitleGap;
    p.drawText(QRect(0, 0, titleWidth, kBarHeight + 2), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    // However long the title, the bar keeps at least one pixel.
    const QRect bar(titleWidth, 1, std::max(width() - titleWidth - 4, 1), kBarHeight);
    for (int x = 0; x < bar.width(); ++x) {
        // Dividing by the width less one puts the last column exactly on the high end: in a bar
        // 101 wide, x = 50 gives 0.5 and x = 100 gives 1. A bar one pixel wide would divide by
        // zero, so it takes the low colour.
        const double f = bar.width() > 1 ? double(x) / (bar.width() - 1) : 0.0;
        p.setPen(m_colourOf(m_low + (m_high - m_low) * f));
        p.drawLine(bar.left() + x, bar.top(), bar.left() + x, bar.bottom());
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    const int textTop = bar.bottom() + 2;
    const int textHeight = fm.height();
    const double mid = (m_low + m_high) / 2;
    p.drawText(QRect(bar.left(), textTop, bar.width() / 3, textHeight), Qt::AlignLeft,
               label(m_low));
    p.drawText(QRect(bar.left() + bar.width() / 3, textTop, bar.width() / 3, textHeight),
               Qt::AlignHCenter, label(mid));
    p.drawText(QRect(bar.right() - bar.width() / 3, textTop, bar.width() / 3, textHeight),
               Qt::AlignRight, label(m_high));
}

} // namespace tq
