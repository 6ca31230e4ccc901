// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ShownChannels.h"

namespace tq {

// Lays per-channel factors and names over another source without changing its stored values. Reads
// and declared ranges are scaled by the same factor, so that the two agree. showAirFuel rebuilds
// the whole set of overrides from the display choice.
void ShownChannels::setShown(int channel, double factor, const QString &name)
{
    if (factor == 1.0 && name.isEmpty())
        m_shown.remove(channel);
    else
        m_shown.insert(channel, {factor, name});
}

QString ShownChannels::displayName(int channel) const
{
    const auto it = m_shown.constFind(channel);
    // An entry with a factor but an empty name still goes by the source's own name.
    return it == m_shown.cend() || it->name.isEmpty() ? m_source->displayName(channel) : it->name;
}

void ShownChannels::read(int channel, qsizetype first, qsizetype count, double *out) const
{
    m_source->read(channel, first, count, out);
    const double factor = shownFactor(channel);
    if (factor != 1.0) {
        for (qsizetype i = 0; i < count; ++i)
            out[i] *= factor; // NaN (null) stays NaN
    }
}

std::optional<ChannelSource::Range> ShownChannels::declaredRange(int channel) const
{
    auto range = m_source->declaredRange(channel);
    const double factor = shownFactor(channel);
    // Minimum and maximum are scaled in place and not swapped, so their order holds only for a
    // positive factor.
    if (range && factor != 1.0)
        range = Range{range->minimum * factor, range->maximum * factor};
    return range;
}

double ShownChannels::shownFactor(int channel) const
{
    const auto it = m_shown.constFind(channel);
    return it == m_shown.cend() ? m_source->shownFactor(channel) : it->factor;
}

void showAirFuel(ShownChannels &shown, const ChannelSource &source, const AirFuelDisplay &display)
{
    // Clearing comes before the early return, so that leaving lambda brings back the recorded
    // values. It also drops overrides set for other channels.
    shown.clearShown();
    if (!display.lambda)
        return;
    for (const char *field : {"FR1", "FR2"}) {
        const int ch = source.indexOf(QString::fromLatin1(field));
        if (ch >= 0)
            shown.setShown(ch, display.scale(),
                           QStringLiteral("%1 (lambda)").arg(source.displayName(ch)));
    }
}

} // namespace tq
