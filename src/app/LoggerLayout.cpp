// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LoggerLayout.h"

#include "app/LoggerCommands.h"
#include "app/LoggerConfig.h"
#include "app/LoggerLink.h"
#include "app/Prompts.h"

namespace tq {

namespace {
// Decides whether a settings change makes the stored log unreadable, and has it erased if so. A
// LoggerLayout taken before the change is compared with one taken after it, and only a difference
// leads to the erase exchange. Locations outside the layout never enter the map, so they cannot
// cause an erase.
bool isChannelLocation(int location)
{
    return location >= loc::FirstChannelEnable && location < loc::FirstChannelEnable + 10;
}
} // namespace

bool isLayoutLocation(int location)
{
    return isChannelLocation(location) || location == loc::LogRate;
}

void LoggerLayout::set(int location, int value)
{
    if (!isLayoutLocation(location))
        return;
    // Any nonzero enable is stored as 1, so going from 1 to 255 is no layout change; the log rate
    // keeps its exact number.
    m_values[location] = isChannelLocation(location) ? int(value != 0) : value;
}

bool layoutEraseNeeded(const LoggerLayout &before, const LoggerLayout &now)
{
    // The maps are compared by key as well as value, so a location present in only one of them
    // also counts as a change.
    return before != now;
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
