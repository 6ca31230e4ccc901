// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Commands.h"

namespace tq::cli {

// Whether convert reads a file as a text log to import (.csv, .txt, .msl, .tsv, .tab) rather
// than as a log file.
bool isTextLog(const QString &file);
// Whether convert's output is a log file (.tlg).
bool isLogFileOutput(const QString &file);

// Reads convert's input: a log file, or a text log imported with the guessed column mapping
// corrected by `map` ("COLUMN=FIELD,..."). Returns Success, or prints the reason and returns
// Failure (the file) or Usage (the map).
int readConvertInput(const QString &file, const QString &map, LogTable &table);

// convert to a log file: the input read as above, saved as .tlg (asking before replacing).
int runConvertToLog(const GlobalOptions &g, const ConvertOptions &o);

} // namespace tq::cli
