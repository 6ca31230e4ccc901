// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Commands.h"

namespace tq::cli {

struct PlotOptions {
    QString input;
    QString output;       // .png, .jpg, .bmp, .pdf or .svg
    QStringList channels; // up to four channel keys, top band first; empty: the start channels
    QString size;         // WIDTHxHEIGHT
    QString range;        // FROM:TO in seconds of LogTime; empty: the whole log
    QString compare;      // another log drawn dashed in the same bands; empty: none
    double offset = 0.0;  // seconds added to the compared log's times
};

// Renders the desktop program's four-band chart of a log file into a picture. Needs a
// QApplication (the chart is a widget); it is never shown.
int runPlot(const GlobalOptions &g, const PlotOptions &o);

// The keys --channels takes, in channel-list order.
QStringList plotChannelKeys();

} // namespace tq::cli
