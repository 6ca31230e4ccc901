// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <map>

namespace tq {

class LoggerLink;
class Prompts;

// The settings that fix the layout of a log record: the ten channel enables and the log rate.
// Changing them makes the records already in the logger unreadable, so the logger is erased
// afterwards - but only when the layout really changed, and only after the user agreed to the
// change (the settings window and the command-line tool each ask before they write).
bool isLayoutLocation(int location);

// What the ECU holds for the layout locations. A location that could not be read is absent.
class LoggerLayout {
public:
    // Ignores locations that are not layout locations. Channel enables count as on or off.
    void set(int location, int value);
    void forget(int location) { m_values.erase(location); }
    bool contains(int location) const { return m_values.count(location) != 0; }
    const std::map<int, int> &values() const { return m_values; }
    friend bool operator==(const LoggerLayout &, const LoggerLayout &) = default;

private:
    std::map<int, int> m_values;
};

// The erase rule: the logger is erased only when the layout the ECU now holds differs from the
// layout before the change.
bool layoutEraseNeeded(const LoggerLayout &before, const LoggerLayout &now);

enum class LayoutEraseOutcome { NotNeeded, Erased, NotConfirmed };

// Applies the erase rule after a change. When an erase is due: erases (the busy hook brackets
// the exchange), runs the status query so the link learns the new record layout, and tells the
// user "Log has been erased.". A refused or unanswered erase is reported by the result only.
LayoutEraseOutcome eraseForLayoutChange(LoggerLink &link, Prompts &prompts,
                                        const LoggerLayout &before, const LoggerLayout &now,
                                        const std::function<void(bool)> &onBusy = {});

} // namespace tq
