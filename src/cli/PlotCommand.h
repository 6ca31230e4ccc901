// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Commands.h"

namespace tq::cli {

struct PlotOptions {
    QString input;
    QString output;       // .png, .jpg, .bmp, .pdf or .svg
    QStringList bands;    // up to four channel keys or math channel names, top band first;
                          // empty: the start channels
    QString channelsFile; // math channels (JSON) to compute, draw in bands and filter by
    QString filter;       // rows that fail it are shaded; in a scatter, left out
    QStringList scatter;  // X, Y[, Z]: draw the X/Y scatter coloured by Z instead of the chart
    QString size = QStringLiteral("1600x900"); // WIDTHxHEIGHT
    QString range;       // FROM:TO in seconds of LogTime; empty: the whole log
    QString compare;     // another log drawn dashed in the same bands; empty: none
    double offset = 0.0; // seconds added to the compared log's times
};

// Renders the desktop program's four-band chart of a log file into a picture. Needs a
// QApplication (the chart is a widget); it is never shown.
int runPlot(const GlobalOptions &g, const PlotOptions &o);

// The keys --bands takes, in channel-list order.
QStringList plotChannelKeys();

} // namespace tq::cli
