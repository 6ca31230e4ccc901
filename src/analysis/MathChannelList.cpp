// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/MathChannelList.h"

#include "common/SaveFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tq {

// Converts math channels between their in-memory list and a JSON array, in memory or in a file,
// and derives the name by which formulas refer to a channel. Loading passes the file's bytes to
// parseMathChannels(), which builds a list of its own and hands it over only once the whole array
// has passed. Saving goes through mathChannelsToJson(), which leaves out empty texts and unset
// limits; parsing reads a missing key back as empty or unset. The file functions put the path in
// front of the message. Callers must pass real `out` and `error` pointers, as they are written
// without a null check.
QString mathFormulaName(const QString &name)
{
    QString out;
    bool gap = false;
    for (const QChar c : name) {
        // The ASCII test is needed as well: isLetterOrNumber() also accepts letters such as "é",
        // which count as a gap here.
        const bool word = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_';
        if (!word) {
            gap = true;
            continue;
        }
        // A gap is written only when a kept character follows, so none appears at either end:
        // "Injector duty (%)" gives "Injector_duty".
        if (gap && !out.isEmpty())
            out += u'_';
        gap = false;
        out += c;
    }
    // Underscores typed in the name itself pass the loop and are stripped here, before the digit
    // test: "_1st" becomes "1st" and is then refused.
    while (out.startsWith(u'_'))
        out.remove(0, 1);
    while (out.endsWith(u'_'))
        out.chop(1);
    if (out.isEmpty() || out[0].isDigit())
        return {};
    return out;
}

QList<MathChannel> starterMathChannels()
{
    // The values fill MathChannel's members by position, so the order here must follow the order
    // of the struct.
    return {
        {QStringLiteral("Lambda"), QStringLiteral("FR1 / 14.7"), QString(), QStringLiteral("0.000"),
         0.6, 1.4},
        {QStringLiteral("Injector duty"), QStringLiteral("InjMS * RPM / 1200"), QStringLiteral("%"),
         QStringLiteral("0.0"), 0.0, 100.0},
        {QStringLiteral("RPM rate"), QStringLiteral("ddt(RPM)"), QStringLiteral("rpm/s"),
         QStringLiteral("0"), -5000.0, 5000.0},
    };
}

// Stops at the first fault, so the message describes that one only. An empty array is valid and
// gives an empty list. Duplicate names pass here; MathChannels::validate() refuses them.
bool parseMathChannels(const QByteArray &json, QList<MathChannel> *out, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        *error =
            QStringLiteral("Not valid JSON at offset %1: %2").arg(pe.offset).arg(pe.errorString());
        return false;
    }
    if (!doc.isArray()) {
        *error = QStringLiteral("Math channels are a JSON array of objects");
        return false;
    }
    QList<MathChannel> list;
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Messages count from 1: array element 0 is "Math channel 1".
        const QString which = QStringLiteral("Math channel %1").arg(i + 1);
        if (!array[i].isObject()) {
            *error = QStringLiteral("%1 is not an object").arg(which);
            return false;
        }
        const QJsonObject o = array[i].toObject();
        static const QStringList keys = {"name", "formula", "unit", "pattern", "min", "max"};
        for (auto it = o.begin(); it != o.end(); ++it) {
            // An unknown key is an error so that a misspelt "min" can't silently drop a limit. A
            // new key must be added to `keys` before files may use it.
            if (!keys.contains(it.key())) {
                *error = QStringLiteral("%1 has an unknown key \"%2\" (known: %3)")
                             .arg(which, it.key(), keys.join(QStringLiteral(", ")));
                return false;
            }
        }
        MathChannel c;
        for (const char *key : {"name", "formula"}) {
            // A text of spaces only counts as missing.
            if (!o.value(QLatin1String(key)).isString() ||
                o.value(QLatin1String(key)).toString().trimmed().isEmpty()) {
                *error = QStringLiteral("%1 needs a \"%2\" text").arg(which, QLatin1String(key));
                return false;
            }
        }
        c.name = o.value("name").toString().trimmed();
        c.formula = o.value("formula").toString();
        for (auto [key, field] : {std::pair{"unit", &c.unit}, std::pair{"pattern", &c.pattern}}) {
            const QJsonValue v = o.value(QLatin1String(key));
            // An explicit null means the same as leaving the key out.
            if (v.isUndefined() || v.isNull())
                continue;
            if (!v.isString()) {
                *error = QStringLiteral("%1: \"%2\" must be a text").arg(which, QLatin1String(key));
                return false;
            }
            *field = v.toString();
        }
        for (auto [key, field] : {std::pair{"min", &c.minimum}, std::pair{"max", &c.maximum}}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isUndefined() || v.isNull())
                continue;
            // A number in quotes, such as "0.6", is refused, not converted.
            if (!v.isDouble()) {
                *error =
                    QStringLiteral("%1: \"%2\" must be a number").arg(which, QLatin1String(key));
                return false;
            }
            *field = v.toDouble();
        }
        // Compared only when both limits are given; equal limits fail too.
        if (c.minimum && c.maximum && !(*c.minimum < *c.maximum)) {
            *error = QStringLiteral("%1: \"min\" must be less than \"max\"").arg(which);
            return false;
        }
        list << c;
    }
    *out = list;
    return true;
}

QByteArray mathChannelsToJson(const QList<MathChannel> &channels)
{
    QJsonArray array;
    for (const MathChannel &c : channels) {
        // These two keys are written unconditionally because parsing requires them.
        QJsonObject o{{"name", c.name}, {"formula", c.formula}};
        if (!c.unit.isEmpty())
            o["unit"] = c.unit;
        if (!c.pattern.isEmpty())
            o["pattern"] = c.pattern;
        // Tests whether a limit is set, not its value, so a minimum of 0 is still written.
        if (c.minimum)
            o["min"] = *c.minimum;
        if (c.maximum)
            o["max"] = *c.maximum;
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

bool loadMathChannelsFile(const QString &path, QList<MathChannel> *out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    QString why;
    if (!parseMathChannels(f.readAll(), out, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

bool saveMathChannelsFile(const QString &path, const QList<MathChannel> &channels, QString *error)
{
    QString cause;
    if (!saveWholeFile(path, mathChannelsToJson(channels), &cause)) {
        *error = QStringLiteral("%1: %2").arg(path, cause);
        return false;
    }
    return true;
}

} // namespace tq
