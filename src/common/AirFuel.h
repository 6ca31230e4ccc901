// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tq {

// How the air/fuel channels (FR1, FR2) are shown: as the ratio the logger records (AFR), or as
// lambda, the ratio divided by the fuel's stoichiometric ratio. Only the showing changes; the
// log, its files and (unless asked) its exports keep the AFR.
struct AirFuelDisplay {
    static constexpr double kPetrol = 14.7;
    static constexpr double kE85 = 9.77;
    static constexpr double kMethanol = 6.47;

    bool lambda = false;
    double stoichiometric = kPetrol;

    // What a shown value is: AFR times this.
    double scale() const { return lambda ? 1.0 / stoichiometric : 1.0; }
    friend bool operator==(const AirFuelDisplay &, const AirFuelDisplay &) = default;
};

// The settings file's texts of the choice (APPLICATION/AirFuel "AFR" or "Lambda",
// APPLICATION/Stoich a number with a full stop). Missing or unreadable keys give AFR at 14.7,
// the behaviour of a file that has only the keys of old.
AirFuelDisplay airFuelFromTexts(const QString &airFuel, const QString &stoich);
QString airFuelText(const AirFuelDisplay &display);
QString stoichText(double stoichiometric);

} // namespace tq
