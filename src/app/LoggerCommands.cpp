// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LoggerCommands.h"

#include "app/LoggerConfig.h"
#include "app/LoggerLayout.h"
#include "app/LoggerLink.h"
#include "app/Prompts.h"
#include "link/EcuMemoryMap.h"

namespace tq {

namespace {
// Carries out the logger's commands: erasing its memory, reading its configuration, parsing
// key=value settings and writing them to the ECU. Settings travel as a map from location to raw
// value, which parseConfigAssignments fills and applyLoggerConfiguration compares with what the
// ECU holds, so that only differences are written. A change that needs the records erased is put
// to the user before the first write. After the writes the records are settled against the layout
// the ECU then holds, even if a write failed.
constexpr int kTries = 2;

// Turns a raw value into display text. RPM limits are held in steps of 50, so a raw 60 shows as
// 3000 RPM. A model or boost value other than 0 or 1 shows as its number, while a channel enable
// other than 1 shows as off.
QString settingText(int location, int value)
{
    if (isChannelEnableLocation(location))
        return value == 1 ? QStringLiteral("on") : QStringLiteral("off");
    switch (location) {
    case loc::EcuModel:
        return value == 0   ? QStringLiteral("Corvel")
               : value == 1 ? QStringLiteral("Brava 1,2 or 3")
                            : QString::number(value);
    case loc::BoostRange:
        return value == 0   ? QStringLiteral("Normal Boost")
               : value == 1 ? QStringLiteral("High Boost")
                            : QString::number(value);
    case loc::StartRpm:
    case loc::StopRpm:
        return QStringLiteral("%1 RPM").arg(value * 50);
    case loc::LogRate:
        return QStringLiteral("%1 reads per second").arg(value);
    case loc::StopCount:
        return QStringLiteral("%1 samples").arg(value);
    default:
        return QString::number(value);
    }
}

const ConfigLocation *findKey(const QString &key)
{
    for (const ConfigLocation &c : configLocations()) {
        if (key.compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// Accepts 0 or 1, or the matching word in any case. *out is left alone when nothing matches.
bool parseChoice(const QString &v, const char *zero, const char *one, int *out)
{
    if (v == QLatin1String("0") || v.compare(QLatin1String(zero), Qt::CaseInsensitive) == 0)
        *out = 0;
    else if (v == QLatin1String("1") || v.compare(QLatin1String(one), Qt::CaseInsensitive) == 0)
        *out = 1;
    else
        return false;
    return true;
}
} // namespace

bool eraseAndReport(LoggerLink &link, Prompts &prompts, const std::function<void(bool)> &onBusy,
                    bool relearnLayout)
{
    if (onBusy)
        onBusy(true);
    const bool erased = link.eraseLog();
    // Busy ends whether or not the erase worked, and before the notice, so the caller is not still
    // marked busy while the user is being told.
    if (onBusy)
        onBusy(false);
    if (!erased)
        return false;
    link.setStaleRecordsLayout(std::nullopt); // no records left to mismatch
    if (relearnLayout)
        (void)link.statusText(2); // learns the new record layout; the text is not shown
    prompts.notice(QString::fromLatin1(kLogErased));
    return true;
}

EraseOutcome eraseLogger(LoggerLink &link, Prompts &prompts,
                         const std::function<void(bool)> &onBusy)
{
    if (!prompts.ask(QString::fromLatin1(kEraseQuestion)))
        return EraseOutcome::Declined;
    // A plain erase leaves the configuration as it was, so there is no new record layout to learn.
    return eraseAndReport(link, prompts, onBusy, false) ? EraseOutcome::Erased
                                                        : EraseOutcome::NotConfirmed;
}

LoggerConfiguration readLoggerConfiguration(LoggerLink &link)
{
    LoggerConfiguration cfg;
    for (const ConfigLocation &c : configLocations()) {
        ConfigValue v;
        v.location = c.location;
        v.key = QLatin1String(c.key);
        v.caption = QLatin1String(c.caption);
        // A location that cannot be read stays in the list with empty text and read false. It adds
        // nothing to the channel mask or the rate, so one failed read does not stop the others.
        v.read = link.readFromEcu(c.location, kTries, &v.value);
        v.text = v.read ? settingText(c.location, v.value) : QString();
        if (v.read && isChannelEnableLocation(c.location) && v.value == 1)
            cfg.channelMask |= 1u << (c.location - loc::FirstChannelEnable);
        if (v.read && c.location == loc::LogRate)
            cfg.rate = v.value;
        cfg.values.push_back(v);
    }
    // Must follow the loop, since the log time depends on both the full channel mask and the rate.
    cfg.logMinutes = CalcLogTime(recordBytesFor(cfg.channelMask), cfg.rate);
    cfg.logTimeText = formatLogMinutes(cfg.logMinutes);
    return cfg;
}

// Fills *changes with raw values, pair by pair; a later pair for the same location replaces an
// earlier one. On failure the pairs before the bad one are already in the map, so use it only when
// the result is true.
bool parseConfigAssignments(const QStringList &assignments, std::map<int, int> *changes,
                            QString *error)
{
    for (const QString &a : assignments) {
        // Zero or less refuses both a missing "=" and an empty key. Only the first "=" splits, so
        // the value may contain others.
        const qsizetype eq = a.indexOf(u'=');
        if (eq <= 0) {
            *error = QStringLiteral("expected key=value, got \"%1\"").arg(a);
            return false;
        }
        const QString key = a.left(eq).trimmed();
        const QString value = a.mid(eq + 1).trimmed();
        // "channels" is not a location of its own: it names the complete set of channels to log.
        // Names collect in a mask first, so an unknown name fails before any channel is changed.
        if (key.compare(QLatin1String("channels"), Qt::CaseInsensitive) == 0) {
            unsigned mask = 0;
            const QStringList names = value.split(u',', Qt::SkipEmptyParts);
            for (const QString &raw : names) {
                const ConfigLocation *c = findKey(raw.trimmed());
                if (!c || !isChannelEnableLocation(c->location)) {
                    *error = QStringLiteral("unknown channel \"%1\"").arg(raw.trimmed());
                    return false;
                }
                mask |= 1u << (c->location - loc::FirstChannelEnable);
            }
            // Every channel gets an entry, listed or not. Naming the first and third gives mask 5,
            // so those two get 1 and the rest 0; an empty list turns all of them off.
            for (int ch = 0; ch < LogChannelCount; ++ch)
                (*changes)[channelEnableLocation(ch)] = (mask >> ch) & 1u;
            continue;
        }
        const ConfigLocation *c = findKey(key);
        if (!c) {
            *error = QStringLiteral("unknown setting \"%1\"").arg(key);
            return false;
        }
        bool ok = false;
        int raw = 0;
        const int number = value.toInt(&ok);
        switch (c->location) {
        case loc::LogRate:
            ok = ok && number >= 2 && number <= 10;
            raw = number;
            break;
        case loc::StartRpm:
        case loc::StopRpm:
            // RPM is stored divided by 50, so only multiples of 50 can be held exactly: 3000
            // becomes 60, 3025 is refused, and the limit of 12750 becomes 255.
            ok = ok && number >= 0 && number <= 12750 && number % 50 == 0;
            raw = number / 50;
            break;
        case loc::StopCount:
            ok = ok && number >= 0 && number <= 255;
            raw = number;
            break;
        case loc::EcuModel:
            ok = parseChoice(value, "corvel", "brava", &raw);
            break;
        case loc::BoostRange:
            ok = parseChoice(value, "normal", "high", &raw);
            break;
        default: // a channel enable
            ok = parseChoice(value, "off", "on", &raw);
            break;
        }
        if (!ok) {
            *error = QStringLiteral("invalid value \"%1\" for %2").arg(value, key);
            return false;
        }
        (*changes)[c->location] = raw;
    }
    return true;
}

ConfigChangeResult applyLoggerConfiguration(LoggerLink &link, Prompts &prompts,
                                            const std::map<int, int> &changes)
{
    ConfigChangeResult result;
    std::map<int, int> writes;
    LoggerLayout before;
    for (const auto &[location, value] : changes) {
        // A location that cannot be read is left out of the known layout and is written
        // regardless, because nothing shows that it already holds the value.
        int current = -1;
        const bool read = link.readFromEcu(location, kTries, &current);
        if (read)
            before.set(location, current);
        if (read && current == value)
            continue;
        writes[location] = value;
    }
    if (writes.empty()) {
        result.ok = true;
        result.message = QStringLiteral("Nothing to change.");
        return result;
    }
    LoggerLayout wanted = before;
    for (const auto &[location, value] : writes)
        wanted.set(location, value);
    // The question comes before the first write, so declining leaves the ECU's settings and
    // records as they were.
    if (layoutEraseNeeded(before, wanted) && !prompts.ask(QString::fromLatin1(kEraseQuestion))) {
        result.message = QStringLiteral("Nothing changed.");
        return result;
    }
    // What the ECU holds follows the writes that succeeded, and after a failed one what it
    // reads back: an echo that failed need not mean the value was not taken. The records are
    // then settled against that even when a later write fails, so no records of the old
    // layout outlive a layout change undetected.
    LoggerLayout now = before;
    QString failure;
    // Writes go in ascending order of location and stop at the first failure. Earlier ones stay in
    // the ECU and are already noted in the layout that is settled below.
    for (const auto &[location, value] : writes) {
        if (!link.writeToEcu(location, kTries, value)) {
            failure = QStringLiteral("Writing location %1 failed.").arg(location);
            readBackFailedWrite(link, location, kTries, &now);
            break;
        }
        now.set(location, value);
    }
    // Every layout write above was agreed to (the erase question came first).
    const LayoutSettlement settled = settleLayoutChange(link, prompts, before, now, true);
    if (!failure.isEmpty())
        result.message = failure + u' ';
    // Restored and RecordsMismatch end here without success, even when no write failed. Unchanged
    // and Erased go on to the check for a failed write.
    switch (settled) {
    case LayoutSettlement::Unchanged:
        break;
    case LayoutSettlement::Erased:
        if (!failure.isEmpty())
            result.message += QStringLiteral("The ECU holds a new channel or rate setting all "
                                             "the same; the logger was erased.");
        break;
    case LayoutSettlement::Restored:
        result.message += QString::fromLatin1(kLayoutSetBack);
        return result;
    case LayoutSettlement::RecordsMismatch:
        // The notice said what that means and what to do.
        result.message += QStringLiteral("The logger was not erased.");
        return result;
    }
    if (!failure.isEmpty()) {
        // Removes the space put after the failure text when the switch added no sentence to it.
        result.message = result.message.trimmed();
        return result;
    }
    result.ok = true;
    // Counts the locations written, not those asked for: of three settings with one already in
    // place, it reports 2.
    result.message = QStringLiteral("%1 setting(s) written.").arg(writes.size());
    return result;
}

} // namespace tq
