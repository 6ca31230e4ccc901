// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace tq {

class LoggerLink;
class Prompts;

inline constexpr auto kEraseQuestion =
    "This will perminantly erase all data in the logger. Do you want to continue?";
inline constexpr auto kLogErased = "Log has been erased.";

enum class EraseOutcome { Declined, Erased, NotConfirmed };

// Erases the logger without asking. On a confirmed erase it runs the status query when the
// record layout changed (so the link learns it) and tells the user "Log has been erased.".
bool eraseAndReport(LoggerLink &link, Prompts &prompts, const std::function<void(bool)> &onBusy,
                    bool relearnLayout);

// "Erase logger": asks first; on a confirmed erase tells the user. The busy hook brackets the
// exchange.
EraseOutcome eraseLogger(LoggerLink &link, Prompts &prompts,
                         const std::function<void(bool)> &onBusy = {});

// One setting of the logger configuration as read from the ECU.
struct ConfigValue {
    int location = 0;
    QString key;
    QString caption;
    bool read = false; // the read succeeded
    int value = 0;
    QString text; // as the settings window shows it, e.g. "1500 RPM", "5 reads per second"
};

struct LoggerConfiguration {
    std::vector<ConfigValue> values; // in the settings window's order
    unsigned channelMask = 0;        // bit c: channel c logged
    int rate = 0;
    double logMinutes = 0;
    QString logTimeText; // "00#.00 Minutes"
};

LoggerConfiguration readLoggerConfiguration(LoggerLink &link);

// Parses "key=value" assignments of the command line into location -> raw value:
// rate=2..10, channels=rpm,load,... (every other channel off), <channel>=0|1,
// start-rpm/stop-rpm=multiple of 50 up to 12750, stop-delay=0..255 samples,
// ecu=corvel|brava|0|1, boost=normal|high|0|1. On a bad assignment error says why.
bool parseConfigAssignments(const QStringList &assignments, std::map<int, int> *changes,
                            QString *error);

struct ConfigChangeResult {
    bool ok = false;
    QString message;
};

// Writes the changes. Changing a channel or the rate erases the logger afterwards (the record
// layout changes), so that case asks the erase question first and changes nothing on No; after
// the erase the status query learns the new layout.
ConfigChangeResult applyLoggerConfiguration(LoggerLink &link, Prompts &prompts,
                                            const std::map<int, int> &changes);

} // namespace tq
