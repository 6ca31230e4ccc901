// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/LogNotes.h"

#include <QList>

namespace tq {

class ExportRows;
struct ExportSettings;
class LogTable;
class MathChannels;
struct RowMask;

// What an export of a log writes beside its own fields and rows.
struct ExportScope {
    const MathChannels *math = nullptr; // their columns after the log's fields
    QList<LogMarker> markers;           // a "Marker" column of their notes
    const RowMask *mask = nullptr;      // only the rows it passes (the Analysis filter's)
};

// The rows to export, read in place: the log's fields, the math channels as Float fields
// (named after the channels, with their patterns), a String field "Marker" with each marker's
// note on the row nearest its time (notes on one row joined by "; "; none without markers),
// over the rows the mask passes whose LogTime lies in the settings' time range, FR1 and FR2 in
// the settings' air/fuel scale. The window's export and the command line's both make it here.
// False with the reason when the rows cannot be chosen (a time range of a log without LogTime).
[[nodiscard]] bool rowsToExport(const LogTable &log, const ExportScope &scope,
                                const ExportSettings &settings, ExportRows &out, QString *error);

// The log with its math channels appended as Float fields (named after the channels, with their
// patterns), keeping only the rows the mask lets through (every row without one): what the
// exports write, so that every export kind carries the math channels.
void derivedLog(const LogTable &log, const MathChannels &channels, const RowMask *mask,
                LogTable &out);

// Appends a String field "Marker" holding each marker's note on the row nearest its time (notes
// on one row joined by "; "); nothing without markers.
void appendMarkerColumn(LogTable &table, const QList<LogMarker> &markers);

} // namespace tq
