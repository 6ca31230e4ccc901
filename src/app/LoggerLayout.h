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

inline constexpr auto kRecordsMismatch =
    "The logger's records no longer match its configuration: the channels or the log rate were "
    "changed, and the logger could be neither erased nor set back. Erase the logger, or set the "
    "channels and the rate back, before reading it.";

inline constexpr auto kLayoutSetBack = "The logger did not confirm the erase, so the old "
                                       "channel and rate settings were written back.";

// Reads the layout locations, the ten channel enables and the rate; a read that gets no answer
// leaves its location out.
LoggerLayout readLoggerLayout(LoggerLink &link, int tries);

// After a write of a layout location that failed or whose echo did not match: the ECU may have
// taken the value all the same, so the location is read back. held takes what the ECU now
// holds there, or forgets the location when the read gets no answer either (then it is not
// known to hold the old value). Other locations are left alone.
void readBackFailedWrite(LoggerLink &link, int location, int tries, LoggerLayout *held);

enum class LayoutSettlement {
    Unchanged,      // the ECU holds the layout it held before
    Erased,         // the logger was erased and the new layout learned
    Restored,       // the old values were written back and read back
    RecordsMismatch // neither: the link is marked, and a download refuses
};

// Settles a change of the layout so that the records in the logger always match what the ECU
// holds. When now differs from before: with the erase agreed, the logger is erased and the
// status query learns the new layout ("Log has been erased."); otherwise, or when the erase is
// not confirmed, the old values are written back and each is read back. When neither
// succeeds, the link is marked with the layout the records were recorded under, so that a
// download refuses until the logger is erased or the layout set back, and the user is told
// kRecordsMismatch. The busy hook brackets the erase.
LayoutSettlement settleLayoutChange(LoggerLink &link, Prompts &prompts, const LoggerLayout &before,
                                    const LoggerLayout &now, bool eraseAgreed,
                                    const std::function<void(bool)> &onBusy = {});

// Whether the logger's records may be downloaded: true when the link is not marked, or when
// the ECU holds again the layout the records were recorded under (the mark is then cleared).
// Otherwise tells the user kRecordsMismatch and returns false.
[[nodiscard]] bool recordsMatchLayout(LoggerLink &link, Prompts &prompts);

enum class LayoutEraseOutcome { NotNeeded, Erased, NotConfirmed };

// Applies the erase rule after a change. When an erase is due: erases (the busy hook brackets
// the exchange), runs the status query so the link learns the new record layout, and tells the
// user "Log has been erased.". A refused or unanswered erase is reported by the result only.
LayoutEraseOutcome eraseForLayoutChange(LoggerLink &link, Prompts &prompts,
                                        const LoggerLayout &before, const LoggerLayout &now,
                                        const std::function<void(bool)> &onBusy = {});

} // namespace tq
