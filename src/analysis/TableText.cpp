// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/TableText.h"

#include "analysis/BinnedTable.h"
#include "analysis/ChannelSource.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>

namespace tq {

// Writes a binned table as separated text or as JSON. Both forms get their numbers from
// shortestNumber(), which gives an empty string for NaN; the text keeps that as an empty cell,
// while jsonNumber() turns NaN into null first. Without a Y channel the text leaves the row labels
// empty and the JSON has null for the Y axis.
QString shortestNumber(double v)
{
    if (std::isnan(v))
        return {};
    if (v == 0)
        return QStringLiteral("0"); // also for -0
    char buf[400];
    // The fixed form is asked for by name because to_chars without a format picks the shorter
    // text: 100000 would come out as 1e+05.
    const double a = std::abs(v);
    // Plain digits for the magnitudes a log holds; the shortest of either form beyond them.
    const auto r = a >= 1e-6 && a < 1e16
                       ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                       : std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString tableText(const BinnedTable &table, const TableSetup &setup, QChar separator)
{
    QString out = QStringLiteral("Y\\X");
    for (int xi = 0; xi < table.xCells; ++xi)
        out += separator + shortestNumber(setup.xEdges[std::size_t(xi)]);
    out += u'\n';
    for (int yi = 0; yi < table.yCells; ++yi) {
        // Without a label the row still begins with a separator, so the cells stay under their X
        // edges.
        if (setup.y >= 0)
            out += shortestNumber(setup.yEdges[std::size_t(yi)]);
        for (int xi = 0; xi < table.xCells; ++xi)
            out += separator + shortestNumber(table.value(xi, yi));
        out += u'\n';
    }
    return out;
}

namespace {

QString jsonString(const QString &s)
{
    // Qt escapes the string as the only element of an array; cutting the first and last byte
    // removes the brackets and leaves the quotes.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

QString jsonNumber(double v)
{
    return std::isnan(v) ? QStringLiteral("null") : shortestNumber(v);
}

QString jsonAxis(const ChannelSource &source, int channel, const std::vector<double> &edges)
{
    QStringList numbers;
    for (double e : edges)
        numbers << jsonNumber(e);
    return QStringLiteral("{\"channel\": %1, \"edges\": [%2]}")
        .arg(jsonString(source.displayName(channel)), numbers.join(QStringLiteral(", ")));
}

} // namespace

QString tableJson(const BinnedTable &table, const TableSetup &setup, const ChannelSource &source)
{
    QStringList rows;
    for (int yi = 0; yi < table.yCells; ++yi) {
        QStringList cells;
        for (int xi = 0; xi < table.xCells; ++xi)
            cells << QStringLiteral("{\"count\": %1, \"value\": %2}")
                         .arg(table.cell(xi, yi).count)
                         .arg(jsonNumber(table.value(xi, yi)));
        rows << u'[' + cells.join(QStringLiteral(", ")) + u']';
    }
    // One arg() call with all the strings replaces the markers in a single pass, so a %2 inside a
    // channel name stays as text. Chained calls would substitute into it.
    return QStringLiteral("{\"x\": %1, \"y\": %2, \"z\": %3, \"stat\": %4, \"min_hits\": %5, "
                          "\"rows\": %6, \"outside\": %7, \"null\": %8, \"cells\": [%9]}\n")
        .arg(jsonAxis(source, setup.x, setup.xEdges),
             setup.y >= 0 ? jsonAxis(source, setup.y, setup.yEdges) : QStringLiteral("null"),
             setup.z >= 0 ? jsonString(source.displayName(setup.z)) : QStringLiteral("null"),
             jsonString(statisticName(setup.statistic)), QString::number(table.minHits),
             QString::number(table.rows), QString::number(table.outside),
             QString::number(table.nulls), rows.join(QStringLiteral(", ")));
}

} // namespace tq
