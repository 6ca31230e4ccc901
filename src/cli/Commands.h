// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tq {
class LogTable;
}

namespace tq::cli {

enum ExitCode { Success = 0, Failure = 1, Usage = 2 };

struct GlobalOptions {
    int port = -1;        // -1: from the settings file
    QString device;       // overrides the port
    QString settingsFile; // empty: the program's settings file
    bool yes = false;
    bool json = false;
    int threads = 0; // 0: all the processor has, or TQ_THREADS
};

int runStatus(const GlobalOptions &g);
int runDownload(const GlobalOptions &g, const QString &output, bool repair = false);
int runErase(const GlobalOptions &g);
int runConfigShow(const GlobalOptions &g);
int runConfigSet(const GlobalOptions &g, const QStringList &assignments);
int runScan(const GlobalOptions &g);
int runInfo(const GlobalOptions &g, const QString &file);
int runDump(const GlobalOptions &g, const QString &file);

struct ConvertOptions {
    QString input;
    QString output;
    QString kind; // xls, txt, csv, dbf, msl; empty: by the output's extension
    QStringList fields;
    QStringList captions;             // NAME=TEXT
    QStringList userFormats;          // NAME=PATTERN
    std::optional<QString> intFormat; // none: the export dialog's default
    std::optional<QString> floatFormat;
    QStringList header;
    QStringList footer;
    bool noCaptions = false;
    QString title;
    QString optionsFile;  // the export dialog's saved options; the flags above override them
    QString range;        // FROM:TO in seconds of LogTime; empty: every row
    QString map;          // an imported text log's columns: COLUMN=FIELD[:UNIT],...
    double rate = 0.0;    // rows per second of an imported text log without a time; 0: default
    QString channelsFile; // math channels (JSON) exported after the log's fields
    QString filter;       // only the rows for which this formula holds
    double lambda = 0.0;  // a stoichiometric ratio: FR1 and FR2 written as lambda; 0: as recorded
};
int runConvert(const GlobalOptions &g, const ConvertOptions &o);

// Reads a log file; on failure the reason names the file.
[[nodiscard]] bool readLog(const QString &file, tq::LogTable &table, QString *error);

// Prints a one-line reason on stderr and returns Failure.
int fail(const QString &reason);

} // namespace tq::cli
