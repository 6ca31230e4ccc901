// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Commands.h"

#include "store/LogNotes.h"

namespace tq::cli {

// Whether convert reads a file as a text log to import (.csv, .txt, .msl, .tsv, .tab) rather
// than as a log file.
bool isTextLog(const QString &file);
// Whether convert's output is a log file (.tlg).
bool isLogFileOutput(const QString &file);

// Reads convert's input: a log file, or a text log imported with the guessed column mapping
// corrected by --map ("COLUMN=FIELD[:UNIT],..."), --rate rows per second when no column holds
// the time, the settings file's stoichiometric ratio for lambda, and the names of --channels as
// derived columns. What the import leaves out or converts is printed on stderr; the markers of a
// marker column go to `markers` when given. Returns Success, or prints the reason and returns
// Failure (the file) or Usage (the map).
int readConvertInput(const GlobalOptions &g, const ConvertOptions &o, LogTable &table,
                     QList<LogMarker> *markers = nullptr);

// convert to a log file: the input read as above, saved as .tlg (asking before replacing).
int runConvertToLog(const GlobalOptions &g, const ConvertOptions &o);

} // namespace tq::cli
