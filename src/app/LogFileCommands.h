// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace tq {

class LogTable;
class Prompts;
struct LogState;

inline constexpr auto kNoDataToSave = "There is no data to save";
inline constexpr auto kEnterFileName = "You must enter a file name";
inline constexpr auto kOverwriteQuestion = "File already exists. Do you want to overwrite it?";
inline constexpr auto kSaveComplete = "Save Complete";
// Added to the reason of a failed save: the table still holds the log.
inline constexpr auto kNothingSaved = "\nNothing was written; the log stays here, unsaved.";
inline constexpr auto kSaveLogQuestion = "Do you want to save this data log ?";

// The path "Save to file" writes: the folder, a separator and the name as typed (blanks kept),
// with ".TLG" appended unless the name already ends in ".TLG" in any letter case; a
// three-letter extension of another kind is replaced. The rule looks at the file name only,
// so a dot in a folder name never cuts the path.
QString logSavePath(const QString &folder, const QString &typedName);

// The texts of a list of recent logs: each file's name, followed by its folder in parentheses
// when another file of the list has the same name (letter case ignored).
QStringList recentFileLabels(const QStringList &paths);

// A name whose extension is ".TLG" in any letter case.
bool isLogFileName(const QString &path);

enum class SaveOutcome { NoData, NoName, Declined, Failed, Saved };

// "Save to file": checks, asks before overwriting, saves through a temporary file (a failed
// save leaves an existing file intact) and clears LogUnsaved on success ("Save Complete" with
// the path written on a second line). Every message goes through the prompts; the path written
// is returned in savedPath.
SaveOutcome saveLogFile(const LogTable &table, LogState &state, Prompts &prompts,
                        const QString &folder, const QString &typedName,
                        QString *savedPath = nullptr);

// Whether the table may be replaced: true unless it holds an unsaved download and the replace
// question is answered No.
bool mayReplaceLog(const LogState &state, Prompts &prompts);

enum class ReadOutcome { NotALog, Failed, Read };

// Reads a log file into the table (sorted by RecordNumber) and clears LogUnsaved. A file that
// cannot be read is reported (the store's message, then the file's path on a line of its own);
// the table then stays as it was and LogUnsaved keeps its value. Ask mayReplaceLog() first.
ReadOutcome readLogFile(LogTable &table, LogState &state, Prompts &prompts, const QString &path);

} // namespace tq
