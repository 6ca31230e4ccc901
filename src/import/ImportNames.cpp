// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/ImportNames.h"

#include "import/LogImport.h"
#include "store/LogTable.h"

#include <algorithm>

namespace tq {

namespace importnames {

// Names are compared by their letters and digits only, in lower case: "Ign Timing", "IgnTiming"
// and "ign_timing" are one name.
QString simplifiedName(QStringView name)
{
    // Spaces, punctuation and symbols vanish, but a unit's letters and digits stay: "RPM (1/min)"
    // becomes "rpm1min". A caption made of symbols alone gives an empty key, which callers must
    // expect.
    QString s;
    for (QChar c : name) {
        if (c.isLetterOrNumber())
            s += c.toLower();
    }
    return s;
}

QString fieldName(int field)
{
    // The field list is built on the first call and kept for later ones. The argument must be a
    // valid index into it, so a caller has to rule out LogImport::kNoField first.
    static const QList<FieldDef> fields = LogTable::dataLogFields();
    return fields.at(field).name;
}

QString captionList(const QStringList &captions)
{
    // Limits the length of a message: 15 captions give the first 12 and " and 3 more", while
    // exactly 12 are listed without the suffix. An empty list gives an empty text.
    constexpr qsizetype kListed = 12;
    QStringList shown;
    for (qsizetype i = 0; i < captions.size() && i < kListed; ++i)
        shown << visibleText(captions[i]);
    QString text = shown.join(QStringLiteral(", "));
    if (captions.size() > kListed)
        text += QStringLiteral(" and %1 more").arg(captions.size() - kListed);
    return text;
}

namespace {

// Our own names (fields, captions, channel names): a column so named wins its field over one
// named as other loggers name it.
bool isOwnName(const QString &key)
{
    // Entries must be in the form simplifiedName() produces, since the lookup is an exact
    // comparison. Each one also stands in the table of fieldForName(), which is what ties it to a
    // field; a name added only here would never find one.
    static const QStringList own = {"recordnumber",
                                    "reading",
                                    "record",
                                    "logtime",
                                    "time",
                                    "timestamp",
                                    "rpm",
                                    "enginespeed",
                                    "pressure",
                                    "load",
                                    "fr1",
                                    "af1",
                                    "afr1",
                                    "afratio",
                                    "lamda1",
                                    "fr2",
                                    "af2",
                                    "afr2",
                                    "lamda2",
                                    "igntiming",
                                    "ignitiontiming",
                                    "timing",
                                    "tps",
                                    "throttleposition",
                                    "injms",
                                    "injectorms",
                                    "injectortime",
                                    "injectorduty",
                                    "batvolts",
                                    "batteryvolts",
                                    "batteryvoltage",
                                    "wtemp",
                                    "engtemp",
                                    "enginetemp",
                                    "watertemperature",
                                    "watertemp",
                                    "atemp",
                                    "airtemp",
                                    "airtemperature",
                                    "stagedinj",
                                    "stagedinjection"};
    return own.contains(key);
}

// Searches the table from the top for an exact match with a key from simplifiedName(), so entries
// must be lower-case letters and digits. "Coolant Temp" arrives as "coolanttemp" and gives WTemp,
// while "rpmmax" matches nothing because parts of names do not count. A name belongs to one field
// only; if it were listed twice, the first entry would win.
int fieldForName(const QString &key)
{
    // Field names, the grid's captions, the chart's channel names, the logger's channel names,
    // the log-viewer text's "Time", and what other loggers and spreadsheets call the channels.
    static const std::pair<int, const char *> names[] = {
        {LogTable::RecordNumber, "recordnumber"},
        {LogTable::RecordNumber, "reading"},
        {LogTable::RecordNumber, "record"},
        {LogTable::RecordNumber, "recordno"},
        {LogTable::RecordNumber, "sample"},
        {LogTable::RecordNumber, "samplenumber"},
        {LogTable::LogTime, "logtime"},
        {LogTable::LogTime, "time"},
        {LogTable::LogTime, "timestamp"},
        {LogTable::LogTime, "elapsedtime"},
        {LogTable::LogTime, "seconds"},
        {LogTable::RPM, "rpm"},
        {LogTable::RPM, "enginespeed"},
        {LogTable::RPM, "enginerpm"},
        {LogTable::Pressure, "pressure"},
        {LogTable::Pressure, "load"},
        {LogTable::Pressure, "engineload"},
        {LogTable::Pressure, "map"},
        {LogTable::Pressure, "manifoldpressure"},
        {LogTable::Pressure, "manifoldabsolutepressure"},
        {LogTable::FR1, "fr1"},
        {LogTable::FR1, "af1"},
        {LogTable::FR1, "afr1"},
        {LogTable::FR1, "afr"},
        {LogTable::FR1, "afratio"},
        {LogTable::FR1, "airfuelratio"},
        {LogTable::FR1, "airfuel"},
        {LogTable::FR1, "lamda1"},
        {LogTable::FR1, "lambda"},
        {LogTable::FR1, "lambda1"},
        {LogTable::FR1, "wideband"},
        {LogTable::FR1, "o2"},
        {LogTable::FR2, "fr2"},
        {LogTable::FR2, "af2"},
        {LogTable::FR2, "afr2"},
        {LogTable::FR2, "lamda2"},
        {LogTable::FR2, "lambda2"},
        {LogTable::IgnTiming, "igntiming"},
        {LogTable::IgnTiming, "ignitiontiming"},
        {LogTable::IgnTiming, "timing"},
        {LogTable::IgnTiming, "ignition"},
        {LogTable::IgnTiming, "ignitionadvance"},
        {LogTable::IgnTiming, "sparkadvance"},
        {LogTable::IgnTiming, "timingadvance"},
        {LogTable::IgnTiming, "advance"},
        {LogTable::TPS, "tps"},
        {LogTable::TPS, "throttle"},
        {LogTable::TPS, "throttleposition"},
        {LogTable::InjMS, "injms"},
        {LogTable::InjMS, "injectorms"},
        {LogTable::InjMS, "injectortime"},
        {LogTable::InjMS, "injectorduty"},
        {LogTable::InjMS, "injectorpulsewidth"},
        {LogTable::InjMS, "injectorpw"},
        {LogTable::InjMS, "injpw"},
        {LogTable::InjMS, "pulsewidth"},
        {LogTable::BatVolts, "batvolts"},
        {LogTable::BatVolts, "batteryvolts"},
        {LogTable::BatVolts, "batteryvoltage"},
        {LogTable::BatVolts, "battery"},
        {LogTable::BatVolts, "vbatt"},
        {LogTable::WTemp, "wtemp"},
        {LogTable::WTemp, "engtemp"},
        {LogTable::WTemp, "enginetemp"},
        {LogTable::WTemp, "enginetemperature"},
        {LogTable::WTemp, "watertemperature"},
        {LogTable::WTemp, "watertemp"},
        {LogTable::WTemp, "coolant"},
        {LogTable::WTemp, "coolanttemp"},
        {LogTable::WTemp, "coolanttemperature"},
        {LogTable::WTemp, "clt"},
        {LogTable::WTemp, "ect"},
        {LogTable::ATemp, "atemp"},
        {LogTable::ATemp, "airtemp"},
        {LogTable::ATemp, "airtemperature"},
        {LogTable::ATemp, "iat"},
        {LogTable::ATemp, "intakeairtemp"},
        {LogTable::ATemp, "intakeairtemperature"},
        {LogTable::ATemp, "intaketemp"},
        {LogTable::ATemp, "mat"},
        {LogTable::StagedInj, "stagedinj"},
        {LogTable::StagedInj, "stagedinjection"},
    };
    if (key.isEmpty())
        return LogImport::kNoField;
    for (const auto &[field, name] : names) {
        if (key == QLatin1String(name))
            return field;
    }
    return LogImport::kNoField;
}

// A caption without its unit: what is in brackets, and a last word that is a unit.
QString withoutUnit(QStringView caption)
{
    QString s;
    // Counts open brackets, so nested ones are dropped whole; round and square brackets share the
    // count. A stray closing bracket is dropped without taking the depth below zero, which would
    // lose the text after it. An opening bracket that is never closed drops the rest of the
    // caption.
    int depth = 0;
    for (QChar c : caption) {
        if (c == u'(' || c == u'[')
            ++depth;
        else if (c == u')' || c == u']')
            depth = std::max(0, depth - 1);
        else if (depth == 0)
            s += c;
    }
    // Cutting out a bracket in mid-caption can leave two spaces in a row; skipping empty parts
    // keeps them from counting as words.
    QStringList words = s.split(u' ', Qt::SkipEmptyParts);
    static const QStringList units = {"ms",   "s",   "sec",     "kpa",   "psi",  "bar",  "hpa",
                                      "rpm",  "v",   "c",       "f",     "degc", "degf", "deg",
                                      "btdc", "pct", "percent", "volts", "afr"};
    // A caption of one word is kept even if it is a unit, so "AFR" does not become empty. A last
    // word of symbols alone also counts as a unit: "Throttle %" becomes "Throttle". The degree
    // sign is dropped by simplifiedName(), so "Coolant °C" ends in "c" and becomes "Coolant". At
    // most one word is removed.
    if (words.size() > 1 &&
        (simplifiedName(words.last()).isEmpty() || units.contains(simplifiedName(words.last()))))
        words.removeLast();
    return words.join(u' ');
}

} // namespace

// The field of a caption and how strongly it names it (0: our own name, 1: another's).
std::pair<int, int> fieldAndRank(QStringView caption)
{
    // The whole caption is tried first because some names end in a unit word. "Injector ms"
    // matches as "injectorms"; stripped first, it would be "injector", which is not in the table.
    // "Battery Volts" would still find its field as "battery", but with rank 1 instead of 0.
    QString key = simplifiedName(caption);
    int field = fieldForName(key);
    if (field == LogImport::kNoField) {
        // The key is replaced along with the field, so the rank below judges the name that
        // matched. "Air Temp (°C)" fails as "airtempc", then matches as "airtemp" and gets rank 0.
        key = simplifiedName(withoutUnit(caption));
        field = fieldForName(key);
    }
    // A caption that matches nothing gives kNoField with rank 1, so the field must be tested
    // before the rank means anything.
    return {field, isOwnName(key) ? 0 : 1};
}

} // namespace importnames

// Drops the rank, so a caller that has to choose between two columns for one field needs
// fieldAndRank() instead.
int LogImport::fieldForCaption(QStringView caption)
{
    return importnames::fieldAndRank(caption).first;
}

} // namespace tq
