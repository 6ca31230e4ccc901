// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AirFuel.h"

#include <cmath>

namespace tq {

AirFuelDisplay airFuelFromTexts(const QString &airFuel, const QString &stoich)
{
    AirFuelDisplay d;
    d.lambda = airFuel.trimmed().compare(QStringLiteral("Lambda"), Qt::CaseInsensitive) == 0;
    bool ok = false;
    const double ratio = stoich.trimmed().toDouble(&ok);
    // A ratio of zero, below it or not finite could not divide anything sensibly.
    if (ok && std::isfinite(ratio) && ratio > 0)
        d.stoichiometric = ratio;
    return d;
}

QString airFuelText(const AirFuelDisplay &display)
{
    return display.lambda ? QStringLiteral("Lambda") : QStringLiteral("AFR");
}

QString stoichText(double stoichiometric)
{
    return QString::number(stoichiometric, 'g', 15); // 9.77, not 9.7699999999999996
}

} // namespace tq
