// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LoggerLayout.h"

#include "app/LoggerCommands.h"
#include "app/LoggerLink.h"
#include "app/Prompts.h"
#include "link/EcuMemoryMap.h"

#include <algorithm>

namespace tq {

bool isLayoutLocation(int location)
{
    return isChannelEnableLocation(location) || location == loc::LogRate;
}

void LoggerLayout::set(int location, int value)
{
    if (!isLayoutLocation(location))
        return;
    m_values[location] = isChannelEnableLocation(location) ? int(value != 0) : value;
}

bool layoutEraseNeeded(const LoggerLayout &before, const LoggerLayout &now)
{
    // The maps are compared by key as well as value, so a location present in only one of them
    // also counts as a change.
    return before != now;
}

LoggerLayout readLoggerLayout(LoggerLink &link, int tries)
{
    LoggerLayout layout;
    for (int channel = 0; channel < LogChannelCount; ++channel) {
        const int location = channelEnableLocation(channel);
        int value = 0;
        if (link.readFromEcu(location, tries, &value))
            layout.set(location, value);
    }
    int rate = 0;
    if (link.readFromEcu(loc::LogRate, tries, &rate))
        layout.set(loc::LogRate, rate);
    return layout;
}

void readBackFailedWrite(LoggerLink &link, int location, int tries, LoggerLayout *held)
{
    if (!isLayoutLocation(location))
        return;
    int value = 0;
    if (link.readFromEcu(location, tries, &value))
        held->set(location, value);
    else
        held->forget(location);
}

namespace {
// Writes the values of before back where now differs, and reads each back. False when one
// cannot be confirmed, or when before does not know the old value of a location.
bool restoreLayout(LoggerLink &link, const LoggerLayout &before, const LoggerLayout &now)
{
    constexpr int kTries = 2;
    bool restored = true;
    for (const auto &[location, value] : now.values()) {
        if (!before.contains(location))
            restored = false;
    }
    for (const auto &[location, value] : before.values()) {
        const auto held = now.values().find(location);
        if (held != now.values().end() && held->second == value)
            continue;
        // The echo may fail where the write itself took: the read decides.
        (void)link.writeToEcu(location, kTries, value);
        LoggerLayout check;
        readBackFailedWrite(link, location, kTries, &check);
        const auto read = check.values().find(location);
        if (read == check.values().end() || read->second != value)
            restored = false;
    }
    return restored;
}
} // namespace

LayoutSettlement settleLayoutChange(LoggerLink &link, Prompts &prompts, const LoggerLayout &before,
                                    const LoggerLayout &now, bool eraseAgreed,
                                    const std::function<void(bool)> &onBusy)
{
    if (!layoutEraseNeeded(before, now))
        return LayoutSettlement::Unchanged;
    if (eraseAgreed && eraseAndReport(link, prompts, onBusy, true))
        return LayoutSettlement::Erased;
    if (restoreLayout(link, before, now)) {
        (void)link.statusText(2); // the layout the link decodes with is the old one again
        return LayoutSettlement::Restored;
    }
    (void)link.statusText(2); // decode with what the ECU holds, for whatever is read next
    // A mark already there names the layout the records were really recorded under.
    if (!link.staleRecordsLayout())
        link.setStaleRecordsLayout(before.values());
    prompts.notice(QString::fromLatin1(kRecordsMismatch));
    return LayoutSettlement::RecordsMismatch;
}

bool recordsMatchLayout(LoggerLink &link, Prompts &prompts)
{
    const std::optional<std::map<int, int>> stale = link.staleRecordsLayout();
    if (!stale)
        return true;
    // The records fit again once every location they were recorded under holds its value.
    const LoggerLayout now = readLoggerLayout(link, 2);
    LoggerLayout recorded;
    for (const auto &[location, value] : *stale)
        recorded.set(location, value);
    const bool setBack =
        std::all_of(recorded.values().begin(), recorded.values().end(), [&](const auto &entry) {
            const auto held = now.values().find(entry.first);
            return held != now.values().end() && held->second == entry.second;
        });
    if (setBack) {
        link.setStaleRecordsLayout(std::nullopt); // set back: the records fit again
        return true;
    }
    prompts.notice(QString::fromLatin1(kRecordsMismatch));
    return false;
}

LayoutEraseOutcome eraseForLayoutChange(LoggerLink &link, Prompts &prompts,
                                        const LoggerLayout &before, const LoggerLayout &now,
                                        const std::function<void(bool)> &onBusy)
{
    if (!layoutEraseNeeded(before, now))
        return LayoutEraseOutcome::NotNeeded;
    return eraseAndReport(link, prompts, onBusy, true) ? LayoutEraseOutcome::Erased
                                                       : LayoutEraseOutcome::NotConfirmed;
}

} // namespace tq
