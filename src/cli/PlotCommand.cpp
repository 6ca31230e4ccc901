// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlotCommand.h"

#include "AnalysisCommands.h"
#include "CliPrompts.h"
#include "analysis/BinnedTable.h"
#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "app/DMTarn1.h"
#include "app/StartupSettings.h"
#include "chart/ChartChannels.h"
#include "store/LogTable.h"
#include "ui/analysis/AnalysisPage.h"
#include "ui/common/PlotPicture.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FourBandPlot.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace tq::cli {

namespace {

// Draws a log into a picture file, either as the chart with its bands or as a scatter of one
// channel against another, using the program's own pages without showing them. runPlot() first
// checks the options that need no log, then reads the log, asks before replacing the output, and
// loads the math channels and the filter. From there it takes the scatter path or the chart path,
// and both end by saving the picture and reporting on stderr. Band names are looked up among the
// chart's channels first and among the math channels second.
int usage(const QString &reason)
{
    std::fprintf(stderr, "tarnquillo-cli: %s\n", qPrintable(reason));
    return Usage;
}

// A key of plotChannelKeys() or a channel's own text ("Lamda 1"), in any letter case.
int channelEntry(const QString &key)
{
    // Both lists are indexed by the chart's entry number, so each needs at least kChartChannels
    // items in the same order.
    const QStringList keys = plotChannelKeys();
    const QStringList names = chartChannelNames();
    for (int i = 0; i < kChartChannels; ++i)
        if (key.compare(keys[i], Qt::CaseInsensitive) == 0 ||
            key.compare(names[i], Qt::CaseInsensitive) == 0)
            return i;
    // Not an error yet: runPlot() goes on to look for a math channel of that name.
    return -1;
}

// The rows whose LogTime lies in [from, to], and the log's first and last LogTime.
struct RowsInRange {
    qsizetype rows = 0;
    double first = 0, last = 0;
    bool timed = false; // any row with a LogTime
};
// Scans the whole table, so the times need not be sorted. Without a LogTime field the index is
// negative, the loop does not run and timed stays false, which lets the caller tell a log without
// times from a range that misses them.
RowsInRange rowsInRange(const LogTable &table, double from, double to)
{
    RowsInRange r;
    const int time = table.fieldIndex(QStringLiteral("LogTime"));
    for (qsizetype row = 0; time >= 0 && row < table.recordCount(); ++row) {
        if (table.isNull(row, time))
            continue;
        const double t = table.floatValue(row, time);
        // The first row with a time seeds both ends, so the initial 0 is not mistaken for a time:
        // 5, 3, 9 give first 3 and last 9.
        r.first = r.timed ? std::min(r.first, t) : t;
        r.last = r.timed ? std::max(r.last, t) : t;
        r.timed = true;
        if (t >= from && t <= to)
            ++r.rows;
    }
    return r;
}

} // namespace

// A key's position is the entry number channelEntry() returns: "rpm" is 0 and "af" is 2.
// Reordering the list would make a key draw another channel.
QStringList plotChannelKeys()
{
    // The logger's own channel keys where the chart shows the same channel.
    return {"rpm", "load",     "af",      "af2",         "timing",
            "tps", "injector", "battery", "engine-temp", "air-temp"};
}

int runPlot(const GlobalOptions &g, const PlotOptions &o)
{
    // The picture type follows from the suffix, so an unusable one is refused before the log is
    // read.
    if (!plotPictureSuffixes().contains(QFileInfo(o.output).suffix().toLower()))
        return usage(QStringLiteral("cannot tell the picture type from \"%1\" (%2)")
                         .arg(o.output, plotPictureKinds()));
    if (o.bands.size() > kChartBands)
        return usage(QStringLiteral("--bands takes at most four channels"));
    if (!o.scatter.isEmpty() && (o.scatter.size() < 2 || o.scatter.size() > 3))
        return usage(QStringLiteral("--scatter takes X,Y or X,Y,Z"));
    if (!o.scatter.isEmpty() && (!o.bands.isEmpty() || !o.compare.isEmpty() || !o.range.isEmpty()))
        return usage(QStringLiteral("--scatter draws one log's X against Y: --bands, --compare "
                                    "and --range are for the chart"));
    // At most five digits a side keeps toInt() from overflowing. Text that does not match leaves 0
    // by 0, which the limits below reject with the same message as a size such as 100x900.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$")).match(o.size);
    const int width = size.hasMatch() ? size.captured(1).toInt() : 0;
    const int height = size.hasMatch() ? size.captured(2).toInt() : 0;
    if (width < 200 || height < 200 || width > 20000 || height > 20000)
        return usage(
            QStringLiteral("--size takes WIDTHxHEIGHT, each 200 to 20000, not \"%1\"").arg(o.size));
    double from = 0, to = 0;
    if (!o.range.isEmpty()) {
        const QStringList parts = o.range.split(u':');
        bool okFrom = false, okTo = false;
        if (parts.size() == 2) {
            from = parts[0].toDouble(&okFrom);
            to = parts[1].toDouble(&okTo);
        }
        if (!okFrom || !okTo || !(from < to))
            return usage(QStringLiteral("--range takes FROM:TO with FROM below TO, not \"%1\"")
                             .arg(o.range));
    }

    const std::unique_ptr<TDMTarn1> dm = dataModule(g);
    LogTable &table = *dm->DataLog();
    QString error;
    if (!readLog(o.input, table, &error))
        return fail(error);
    // A range the log does not reach would draw empty bands: say so before anything is written.
    const RowsInRange inRange = rowsInRange(table, from, to);
    // Without --range both limits are 0 and the count says nothing, so it is looked at only when a
    // range was given.
    if (!o.range.isEmpty() && inRange.rows == 0)
        return fail(inRange.timed ? QStringLiteral("--range %1: %2 has no rows there (its LogTime "
                                                   "runs from %3 to %4 s)")
                                        .arg(o.range, o.input, QString::number(inRange.first),
                                             QString::number(inRange.last))
                                  : QStringLiteral("--range %1: %2 has no rows with a LogTime")
                                        .arg(o.range, o.input));
    // The same prompts object later serves the chart page, so --yes and the way of asking are
    // shared by both.
    CliPrompts prompts(g.yes);
    if (QFileInfo::exists(o.output) &&
        !prompts.ask(QStringLiteral("%1 exists. Replace it?").arg(o.output)))
        return fail(QStringLiteral("%1 exists; not replaced").arg(o.output));

    // The ranges follow the display settings of the settings file, as in the desktop program.
    const StartupSettings &settings = displaySettings(g, *dm);
    const ChannelRanges ranges = displayRanges(settings);

    MathChannels &math = *dm->Math();
    // The filter is worked out against math, so the channels are loaded before it.
    if (const int code = loadChannels(math, o.channelsFile); code != Success)
        return code;
    // The scatter path uses only the mask's count of passed rows; the chart path hands the mask
    // itself to the page.
    RowMask mask;
    if (const int code = filterRows(math, o.filter, &mask); code != Success)
        return code;
    // Prints the names that would have been accepted and yields the Usage exit code.
    const auto unknown = [&math](const QString &name) {
        return usage(QStringLiteral("unknown channel \"%1\" (%2)")
                         .arg(name, math.formulaNames().join(QStringLiteral(", "))));
    };

    if (!o.scatter.isEmpty()) {
        // The Analysis page's own scatter, drawn offscreen: the same bins, colours and legend.
        QStringList names;
        // A channel that exists but is not numeric is refused like an unknown one. The list
        // collects the names as math spells them, not as they were typed.
        for (const QString &name : o.scatter) {
            const int ch = math.indexOf(name.trimmed());
            if (ch < 0 || !math.isNumeric(ch))
                return unknown(name.trimmed());
            names << math.formulaName(ch);
        }
        AnalysisPage analysis(math, ranges);
        analysis.setUnits({settings.pressureUnit, settings.temperatureUnit});
        analysis.setAirFuel(settings.airFuel);
        // With a third channel the statistic is its mean; with X and Y alone it is the number of
        // rows.
        analysis.setStatistic(names.size() > 2 ? TableStatistic::Mean : TableStatistic::Count);
        analysis.setFilter(o.filter);
        // value(2) gives an empty name when only X and Y were asked for, where names[2] would be
        // out of range.
        analysis.setChannels(names[0], names[1], names.value(2));
        if (!savePlotPicture(*analysis.scatter(), o.output, QSize(width, height), &error))
            return fail(error);
        std::fprintf(stderr, "%s: %lld of %lld rows drawn, %dx%d\n", qPrintable(o.output),
                     static_cast<long long>(mask.passed),
                     static_cast<long long>(table.recordCount()), width, height);
        return Success;
    }

    // The page is filled in steps: units and bands, then the data, then filter, comparison and
    // zoom, and the picture last.
    ChartPage page(table);
    page.setPrompts(prompts);
    page.setUnits({settings.pressureUnit, settings.temperatureUnit});
    for (qsizetype b = 0; b < kChartBands; ++b) {
        // value() returns an empty string past the end of the list, so with --bands rpm the first
        // band shows rpm and the others keep their initial channels.
        const QString name = o.bands.value(b).trimmed();
        if (name.isEmpty()) {
            const int entry = kInitialChannels[std::size_t(b)];
            page.ApplyChannel(int(b), entry, ranges.at(entry));
        } else if (const int entry = channelEntry(name); entry >= 0) {
            // A chart channel wins over a math channel of the same name.
            page.ApplyChannel(int(b), entry, ranges.at(entry));
        } else if (const int i = math.indexOf(name) - math.fieldCount(); i >= 0) {
            // A math channel: its declared range, else its data's, as in the window.
            const ChannelSource::Range r = channelRange(math, math.channelOfMath(i), ranges);
            // i counts math channels only, which math lists after the log's own fields. With 12
            // fields, index 14 becomes 2, while field 5 becomes -7 and a name not found is
            // negative too, so both end as an unknown channel.
            const MathChannel &def = math.definitions().at(i);
            // The function refers to math and copies i. math belongs to dm, which is declared
            // before the page and so outlives it.
            page.applyDerivedChannel(
                int(b), i, def.name, ChannelRange{r.minimum, r.maximum}, def.pattern,
                [&math, i] { return ChannelColumn(math.column(i), math.nullBitmap(i)); }, def.unit);
        } else {
            return usage(
                QStringLiteral("unknown channel \"%1\" (%2%3)")
                    .arg(name, plotChannelKeys().join(u','),
                         math.mathCount() ? QStringLiteral(" or a math channel") : QString()));
        }
    }
    page.refreshData();
    // A blank filter sets no mask on the page, so its rows are left unfiltered.
    if (!o.filter.trimmed().isEmpty())
        page.setRowFilter(mask.pass);
    if (!o.compare.isEmpty()) {
        if (!page.compareWith(o.compare))
            return Failure; // the page said why, through the prompts
        // The offset shifts the compared log, so it is set once that log has been loaded.
        page.setComparisonOffset(o.offset);
    }
    // Without --range both limits are still 0, which is no usable span, so the chart keeps its own
    // view.
    if (!o.range.isEmpty())
        page.chart()->zoomTo(from, to, false);
    if (!page.chart()->savePicture(o.output, QSize(width, height), &error))
        return fail(error);
    if (!o.range.isEmpty())
        std::fprintf(stderr, "%s: %lld of %lld rows drawn (LogTime %s to %s s), %dx%d\n",
                     qPrintable(o.output), static_cast<long long>(inRange.rows),
                     static_cast<long long>(table.recordCount()), qPrintable(QString::number(from)),
                     qPrintable(QString::number(to)), width, height);
    else
        std::fprintf(stderr, "%s: %lld rows drawn, %dx%d\n", qPrintable(o.output),
                     static_cast<long long>(table.recordCount()), width, height);
    return Success;
}

} // namespace tq::cli
