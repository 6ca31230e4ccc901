// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/ChannelSource.h"
#include "common/AirFuel.h"

#include <QHash>

namespace tq {

// A source's channels as the user reads them: some channels shown as their stored value times
// a factor, under a name of their own (the air/fuel ratios as lambda). Formulas and filters keep
// reading the stored values; the table, the scatter and their ranges read these.
class ShownChannels : public ChannelSource {
public:
    explicit ShownChannels(const ChannelSource &source) : m_source(&source) {}

    // Shows the channel as its value times factor, named name; factor 1 and an empty name show
    // it as stored again.
    void setShown(int channel, double factor, const QString &name);
    void clearShown() { m_shown.clear(); }

    qsizetype rowCount() const override { return m_source->rowCount(); }
    int channelCount() const override { return m_source->channelCount(); }
    QString formulaName(int channel) const override { return m_source->formulaName(channel); }
    QString displayName(int channel) const override;
    bool isNumeric(int channel) const override { return m_source->isNumeric(channel); }
    void read(int channel, qsizetype first, qsizetype count, double *out) const override;
    std::optional<Range> declaredRange(int channel) const override;
    double shownFactor(int channel) const override;

private:
    struct Shown {
        double factor = 1.0;
        QString name;
    };
    const ChannelSource *m_source;
    QHash<int, Shown> m_shown;
};

// Shows FR1 and FR2 of the source as the display asks: as lambda ("FR1 (lambda)"), or as
// recorded. What the Analysis page and `table` read, so that both give the same table.
void showAirFuel(ShownChannels &shown, const ChannelSource &source, const AirFuelDisplay &display);

} // namespace tq
