// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ExportOptionsFile.h"

#include "common/SaveFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tq {

namespace {

constexpr auto kFormatName = "tarnquillo-export-options";
constexpr int kFormatVersion = 1;

QJsonArray toArray(const QStringList &lines) {
    return QJsonArray::fromStringList(lines);
}

QStringList toLines(const QJsonValue &value) {
    QStringList lines;
    for (const QJsonValue &v : value.toArray())
        lines << v.toString();
    return lines;
}

QJsonObject fontToJson(const TExcelFont &f) {
    QJsonObject o{{"name", f.name},     {"size", f.size},           {"bold", f.bold},
                  {"italic", f.italic}, {"underline", f.underline}, {"strikeOut", f.strikeOut}};
    if (f.color)
        o.insert("color", QStringLiteral("#%1").arg(*f.color, 6, 16, QLatin1Char('0')));
    return o;
}

TExcelFont fontFromJson(const QJsonObject &o, TExcelFont f) {
    if (o.contains("name"))
        f.name = o.value("name").toString();
    if (o.contains("size"))
        f.size = o.value("size").toInt(f.size);
    f.bold = o.value("bold").toBool(f.bold);
    f.italic = o.value("italic").toBool(f.italic);
    f.underline = o.value("underline").toBool(f.underline);
    f.strikeOut = o.value("strikeOut").toBool(f.strikeOut);
    if (o.contains("color")) {
        bool ok = false;
        const uint rgb = o.value("color").toString().mid(1).toUInt(&ok, 16);
        f.color = ok ? std::optional<ColorRgb>(rgb) : std::nullopt;
    } else {
        f.color.reset();
    }
    return f;
}

void setString(const QJsonObject &o, const char *key, QString &target) {
    if (o.contains(QLatin1StringView(key)))
        target = o.value(QLatin1StringView(key)).toString();
}

void setLines(const QJsonObject &o, const char *key, QStringList &target) {
    if (o.contains(QLatin1StringView(key)))
        target = toLines(o.value(QLatin1StringView(key)));
}

} // namespace

bool saveExportOptions(const QString &fileName, const ExportOptions &options, QString *error) {
    const ExportSettings &s = options.settings;
    const QJsonObject formats{{"integer", s.integerFormat},   {"float", s.floatFormat},
                              {"date", s.dateFormat},         {"time", s.timeFormat},
                              {"dateTime", s.dateTimeFormat}, {"currency", s.currencyFormat}};
    const QJsonObject excel{{"pageHeader", s.pageHeader},
                            {"pageFooter", s.pageFooter},
                            {"defaultFont", fontToJson(s.defaultFont)},
                            {"rowHeaderFont", fontToJson(s.rowHeaderFont)}};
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
    const QJsonObject root = doc.object();
    if (doc.isNull() || !doc.isObject() || root.value("format").toString() != kFormatName)
        return failWith(QStringLiteral("%1 is not an export options file.").arg(fileName));
    if (root.value("version").toInt() > kFormatVersion)
        return failWith(
            QStringLiteral("%1 was written by a newer version of the program.").arg(fileName));

    ExportOptions loaded = options;
    ExportSettings &s = loaded.settings;
    if (root.contains("kind")) {
        const auto kind =
            exportKindForFileName(QStringLiteral("x.") + root.value("kind").toString());
        if (!kind)
            return failWith(QStringLiteral("%1 names an unknown export kind \"%2\".")
                                .arg(fileName, root.value("kind").toString()));
        loaded.kind = *kind;
    }
    s.showFile = root.value("openFileAfterExport").toBool(s.showFile);
    setLines(root, "exportedFields", s.exportedFields);
    setLines(root, "captions", s.captions);
    setLines(root, "userFormats", s.userFormats);
    setLines(root, "header", s.header);
    setLines(root, "footer", s.footer);
    const QJsonObject formats = root.value("formats").toObject();
    setString(formats, "integer", s.integerFormat);
    setString(formats, "float", s.floatFormat);
    setString(formats, "date", s.dateFormat);
    setString(formats, "time", s.timeFormat);
    setString(formats, "dateTime", s.dateTimeFormat);
    setString(formats, "currency", s.currencyFormat);
    const QJsonObject excel = root.value("excel").toObject();
    setString(excel, "pageHeader", s.pageHeader);
    setString(excel, "pageFooter", s.pageFooter);
    if (excel.contains("defaultFont"))
        s.defaultFont = fontFromJson(excel.value("defaultFont").toObject(), s.defaultFont);
    if (excel.contains("rowHeaderFont"))
        s.rowHeaderFont = fontFromJson(excel.value("rowHeaderFont").toObject(), s.rowHeaderFont);
    options = loaded;
    return true;
}

} // namespace tq
