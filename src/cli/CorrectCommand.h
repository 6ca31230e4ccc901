// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Commands.h"

namespace tq::cli {

struct CorrectOptions {
    QStringList inputs;   // one or more logs, summed into one correction
    QString x, y;         // channels
    QString xAxis, yAxis; // FROM:TO:STEP or B1,B2,...; empty: the --map's axes
    QString measured = QStringLiteral("FR1");
    QString target;      // an AFR; empty: 14.7
    QString targetTable; // a map file
    QString delay;       // seconds
    QString delayCurve;  // RPM:SECONDS,...
    QString method = QStringLiteral("bilinear");
    QString map;         // the current map
    double deadTime = 0; // ms, of an injector pulse-width map
    int minHits = 5;
    double minWeight = 2.0;
    double maxChange = 15;
    QStringList noFilter;  // rule names
    QStringList setFilter; // NAME=VALUE
    QString filter;        // a formula
    QString channelsFile;
    QString output;  // the new map
    QString changes; // the percent table
};
int runCorrect(const GlobalOptions &g, const CorrectOptions &o);

} // namespace tq::cli
