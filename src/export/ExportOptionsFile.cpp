// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ExportOptionsFile.h"

#include "common/SaveFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace tq {

namespace {

// Turns export options into an indented JSON object and back. Saving builds the whole object in
// memory before handing it to saveWholeFile. Loading checks the format name and version, then
// fills a copy of the caller's options through one Reader; its first error turns the later reads
// into no-ops, so a long run of reads needs one check at the end. Only after that check does the
// copy replace the caller's options. Both directions spell the key names separately, so a key
// renamed on one side must be renamed on the other.
constexpr auto kFormatName = "tarnquillo-export-options";
// Loading refuses a higher number and accepts an equal or lower one.
constexpr int kFormatVersion = 1;

QJsonArray toArray(const QStringList &lines) {
    return QJsonArray::fromStringList(lines);
}

// The colour key is written only for a font that has a colour; Reader::font takes its absence to
// mean none, so the two must agree.
QJsonObject fontToJson(const TExcelFont &f) {
    QJsonObject o{{"name", f.name},     {"size", f.size},           {"bold", f.bold},
                  {"italic", f.italic}, {"underline", f.underline}, {"strikeOut", f.strikeOut}};
    // Padded with zeros to six hex digits, as Reader::font requires: 0xFF becomes "#0000ff", not
    // "#ff".
    if (f.color)
        o.insert("color", QStringLiteral("#%1").arg(*f.color, 6, 16, QLatin1Char('0')));
    return o;
}

// Reads the options file's values with their types and ranges checked: a value of the wrong
// type or out of range is an error naming its key, never a silent default (a font size of
// 2147483647 once overflowed the writer's twips).
class Reader {
public:
    explicit Reader(const QString &fileName) : m_fileName(fileName) {}
    const QString &error() const { return m_error; }
    // The empty message doubles as the "no error" state, so every failure has to set a non-empty
    // text.
    bool ok() const { return m_error.isEmpty(); }

    // An absent key leaves the target alone, which is how loaded options keep their earlier
    // values. A JSON null is present and not a text, so it is an error.
    void text(const QJsonObject &o, const QString &path, const char *key, QString &target)
    {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (v.isUndefined() || !ok())
            return;
        if (!v.isString())
            return bad(path, key, QStringLiteral("must be a text"));
        target = v.toString();
    }
    void lines(const QJsonObject &o, const char *key, QStringList &target)
    {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (v.isUndefined() || !ok())
            return;
        // Collected apart from the target, so a bad item late in the list cannot leave it half
        // replaced. An empty array is valid and clears the target.
        QStringList out;
        const QJsonArray array = v.toArray();
        bool texts = v.isArray();
        // Stops after the first item that is not a text: ["a", 5, "b"] ends at index 1, and what
        // was collected is dropped.
        for (qsizetype i = 0; texts && i < array.size(); ++i) {
            texts = array[i].isString();
            out << array[i].toString();
        }
        if (!texts)
            return bad(QString(), key, QStringLiteral("must be a list of texts"));
        target = out;
    }
    void flag(const QJsonObject &o, const QString &path, const char *key, bool &target)
    {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (v.isUndefined() || !ok())
            return;
        if (!v.isBool())
            return bad(path, key, QStringLiteral("must be true or false"));
        target = v.toBool();
    }
    // Both bounds are allowed values.
    void whole(const QJsonObject &o, const QString &path, const char *key, int low, int high,
               int &target)
    {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (v.isUndefined() || !ok())
            return;
        const double d = v.toDouble();
        // The range is tested on the double, before the cast below, because converting a double
        // outside int's range is undefined. With bounds 1 and 100, 10.0 passes, while 10.5 fails
        // since its floor is 10.
        if (!v.isDouble() || !(d >= low && d <= high) || d != std::floor(d))
            return bad(path, key,
                       QStringLiteral("must be a whole number from %1 to %2, not %3")
                           .arg(low)
                           .arg(high)
                           .arg(shown(v)));
        target = int(d);
    }
    // Gives an empty object both for an absent key and for a wrong type. Reads from it then find
    // nothing, so callers can go on without checking; the wrong type is still recorded as an
    // error.
    QJsonObject object(const QJsonObject &o, const QString &path, const char *key)
    {
        const QJsonValue v = o.value(QLatin1StringView(key));
        if (v.isUndefined() || !ok())
            return {};
        if (!v.isObject())
            bad(path, key, QStringLiteral("must be an object"));
        return v.toObject();
    }
    void font(const QJsonObject &parent, const char *key, TExcelFont &target)
    {
        const QString path = QStringLiteral("excel.") + QLatin1StringView(key);
        // An absent font must leave here: further down the colour is reset, which would strip it
        // from a font the file never mentions.
        if (!parent.contains(QLatin1StringView(key)))
            return;
        const QJsonObject o = object(parent, QStringLiteral("excel"), key);
        // Edited as a copy, so an error in one attribute leaves the whole target font as it was.
        // Attributes other than the colour keep their current value when absent.
        TExcelFont f = target;
        text(o, path, "name", f.name);
        whole(o, path, "size", 1, kMaxFontSize, f.size);
        flag(o, path, "bold", f.bold);
        flag(o, path, "italic", f.italic);
        flag(o, path, "underline", f.underline);
        flag(o, path, "strikeOut", f.strikeOut);
        // A font without a colour has the system's text colour.
        f.color.reset();
        const QJsonValue c = o.value("color");
        if (!c.isUndefined() && ok()) {
            static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
            if (!c.isString() || !rgb.match(c.toString()).hasMatch())
                return bad(path, "color",
                           QStringLiteral("must be a colour #RRGGBB, not %1").arg(shown(c)));
            // The pattern has already ensured hex digits, so the conversion needs no success flag.
            // "#FF8000" loses its hash and is read in base 16 as 0xFF8000.
            f.color = ColorRgb(c.toString().mid(1).toUInt(nullptr, 16));
        }
        if (ok())
            target = f;
    }

private:
    // Keeps the first error only; later ones could be mere consequences of it.
    void bad(const QString &path, const char *key, const QString &what)
    {
        if (!ok())
            return;
        // Path "excel.defaultFont" and key "size" are reported as "excel.defaultFont.size"; a
        // top-level key stands alone.
        const QString name =
            path.isEmpty() ? QString::fromLatin1(key) : path + u'.' + QLatin1StringView(key);
        // The three texts go into one arg call, which replaces all markers in a single pass, so a
        // "%2" inside a file name is not taken for a marker.
        m_error = QStringLiteral("%1: \"%2\" %3.").arg(m_fileName, name, what);
    }
    static QString shown(const QJsonValue &v)
    {
        // QJsonDocument holds an array or an object, not a bare value, so the value is wrapped in
        // an array: 12.5 is written as [12.5], then cut back to 12.5. Texts keep their quotes.
        QString text =
            QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
        text = text.mid(1, text.size() - 2); // without the brackets
        // Keeps a huge value from flooding the message.
        return text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
    }

    // A reference, not a copy: the string passed to the constructor must outlive the reader.
    const QString &m_fileName;
    QString m_error;
};

} // namespace

// Column headers, title, text spacing, CSV separator, air/fuel scale and locale are not written
// either, so a later load leaves them as its caller had them.
bool saveExportOptions(const QString &fileName, const ExportOptions &options, QString *error) {
    const ExportSettings &s = options.settings;
    const QJsonObject formats{{"integer", s.integerFormat},   {"float", s.floatFormat},
                              {"date", s.dateFormat},         {"time", s.timeFormat},
                              {"dateTime", s.dateTimeFormat}, {"currency", s.currencyFormat}};
    const QJsonObject excel{{"pageHeader", s.pageHeader},
                            {"pageFooter", s.pageFooter},
                            {"defaultFont", fontToJson(s.defaultFont)},
                            {"rowHeaderFont", fontToJson(s.rowHeaderFont)}};
    // QJsonObject keeps its keys sorted, so the order here does not set the order in the file.
    const QJsonObject root{{"format", kFormatName},
                           {"version", kFormatVersion},
                           {"kind", exportKindExtension(options.kind)},
                           {"openFileAfterExport", s.showFile},
                           {"exportedFields", toArray(s.exportedFields)},
                           {"captions", toArray(s.captions)},
                           {"formats", formats},
                           {"userFormats", toArray(s.userFormats)},
                           {"header", toArray(s.header)},
                           {"footer", toArray(s.footer)},
                           {"excel", excel}};
    QString cause;
    if (!saveWholeFile(fileName, QJsonDocument(root).toJson(QJsonDocument::Indented), &cause)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(fileName, cause);
        return false;
    }
    return true;
}

bool loadExportOptions(const QString &fileName, ExportOptions &options, QString *error) {
    auto failWith = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Gives an empty object when the document is null or an array, so it can be taken before the
    // check below.
    const QJsonObject root = doc.object();
    if (doc.isNull() || !doc.isObject() || root.value("format").toString() != kFormatName)
        return failWith(QStringLiteral("%1 is not an export options file.").arg(fileName));
    // A missing or non-numeric version reads as 0 and is accepted.
    if (root.value("version").toInt() > kFormatVersion)
        return failWith(
            QStringLiteral("%1 was written by a newer version of the program.").arg(fileName));

    // Starts from the caller's values, so that absent keys keep them and a failure discards only
    // the copy.
    ExportOptions loaded = options;
    ExportSettings &s = loaded.settings;
    Reader read(fileName);
    if (root.contains("kind")) {
        QString name;
        read.text(root, QString(), "kind", name);
        // Checked at once, because after a failed read the name is still empty and would be
        // reported as an unknown kind instead of a wrong type.
        if (!read.ok())
            return failWith(read.error());
        // The kind is stored as its extension, so a made-up file name lets the extension lookup
        // decode it: "csv" becomes "x.csv" and gives CSV.
        const auto kind = exportKindForFileName(QStringLiteral("x.") + name);
        if (!kind)
            return failWith(
                QStringLiteral("%1 names an unknown export kind \"%2\".").arg(fileName, name));
        loaded.kind = *kind;
    }
    read.flag(root, QString(), "openFileAfterExport", s.showFile);
    read.lines(root, "exportedFields", s.exportedFields);
    read.lines(root, "captions", s.captions);
    read.lines(root, "userFormats", s.userFormats);
    read.lines(root, "header", s.header);
    read.lines(root, "footer", s.footer);
    // Used only to name keys in error messages, as in "formats.date".
    const QString f = QStringLiteral("formats");
    const QJsonObject formats = read.object(root, QString(), "formats");
    read.text(formats, f, "integer", s.integerFormat);
    read.text(formats, f, "float", s.floatFormat);
    read.text(formats, f, "date", s.dateFormat);
    read.text(formats, f, "time", s.timeFormat);
    read.text(formats, f, "dateTime", s.dateTimeFormat);
    read.text(formats, f, "currency", s.currencyFormat);
    const QString e = QStringLiteral("excel");
    const QJsonObject excel = read.object(root, QString(), "excel");
    read.text(excel, e, "pageHeader", s.pageHeader);
    read.text(excel, e, "pageFooter", s.pageFooter);
    read.font(excel, "defaultFont", s.defaultFont);
    read.font(excel, "rowHeaderFont", s.rowHeaderFont);
    if (!read.ok())
        return failWith(read.error());
    options = loaded;
    return true;
}

} // namespace tq
