// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

namespace tq {

class LogTable;
struct LogMarker;
class MathChannels;
struct RowMask;

// The log with its math channels appended as Float fields (named after the channels, with their
// patterns), keeping only the rows the mask lets through (every row without one): what the
// exports write, so that every export kind carries the math channels.
void derivedLog(const LogTable &log, const MathChannels &channels, const RowMask *mask,
                LogTable &out);

// Appends a String field "Marker" holding each marker's note on the row nearest its time (notes
// on one row joined by "; "); nothing without markers.
void appendMarkerColumn(LogTable &table, const QList<LogMarker> &markers);

} // namespace tq
