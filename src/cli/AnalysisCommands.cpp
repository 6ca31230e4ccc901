// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnalysisCommands.h"

#include "app/DMTarn1.h"
#include "common/SaveFile.h"

#include "CliPrompts.h"
#include "analysis/BinnedTable.h"
#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "analysis/ShownChannels.h"
#include "analysis/TableText.h"
#include "chart/ChartChannels.h"
#include "store/LogTable.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace tq::cli {

namespace {

// Bins a log's rows into a table of statistics, and offers the steps on the way (opening the
// settings, loading math channels, filtering rows) as functions of their own. The math channels
// supply both the axes and the filter's operands, so they are loaded before a channel name or a
// formula is looked up. The filter's row mask is handed to the data module, and the table is
// computed from there. Mistakes in the options are printed to stderr and return Usage, while
// trouble with files goes through fail.
int usage(const QString &reason)
{
    std::fprintf(stderr, "tarnquillo-cli: %s\n", qPrintable(reason));
    return Usage;
}

} // namespace

// The folder is the program's own, not the working directory; without --settings the settings
// file's name is derived from it.
std::unique_ptr<TDMTarn1> dataModule(const GlobalOptions &g)
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString file = g.settingsFile.isEmpty() ? settingsFileNameFor(folder) : g.settingsFile;
    return std::make_unique<TDMTarn1>(folder, file);
}

const StartupSettings &displaySettings(const GlobalOptions &g, const TDMTarn1 &dm)
{
    const StartupSettings &settings = dm.Startup();
    // The warning about the named file comes first and exists only with --settings. Empty entries
    // are skipped, so this prints none, one or two lines.
    for (const QString &warning :
         {g.settingsFile.isEmpty() ? QString() : namedSettingsFileWarning(g.settingsFile),
          settings.warning})
        if (!warning.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(warning));
    return settings;
}

ChannelRanges displayRanges(const StartupSettings &settings)
{
    ChannelRanges ranges;
    ranges.ApplyDisplaySettings(settings.pressureUnit, settings.temperatureUnit);
    return ranges;
}

int loadChannels(MathChannels &m, const QString &channelsFile)
{
    // Without a file the definitions m already holds are left alone.
    if (channelsFile.isEmpty())
        return Success;
    QList<MathChannel> list;
    QString error;
    if (!loadMathChannelsFile(channelsFile, &list, &error))
        return fail(error);
    // A file can be read and still hold definitions that m refuses. The file's name is put in
    // front of the error here, while an error from loading is printed as it came.
    if (!m.setDefinitions(list, &error))
        return fail(QStringLiteral("%1: %2").arg(channelsFile, error));
    return Success;
}

int filterRows(const MathChannels &m, const QString &filter, RowMask *mask)
{
    ExpressionError error;
    if (!evaluateFilter(filter, m, mask, &error))
        return usage(QStringLiteral("--filter: %1").arg(error.message));
    return Success;
}

int runTable(const GlobalOptions &g, const TableOptions &o)
{
    // The checks that need no data come before the log is read, so a bad option is reported
    // without opening it.
    const auto statistic = statisticFromName(o.stat);
    if (!statistic)
        return usage(
            QStringLiteral("unknown statistic \"%1\" (mean, min, max, count, std)").arg(o.stat));
    if (o.minHits < 1)
        return usage(QStringLiteral("--min-hits must be at least 1"));
    const std::unique_ptr<TDMTarn1> dm = dataModule(g);
    QString error;
    if (!readLog(o.input, *dm->DataLog(), &error))
        return fail(error);
    MathChannels &m = *dm->Math();
    if (const int code = loadChannels(m, o.channelsFile); code != Success)
        return code;

    // An empty name gives -1 and passes, since Y and Z may be left out. A channel that exists but
    // is not numeric is refused with the same message as an unknown one.
    const auto channel = [&](const QString &option, const QString &name, int *out) {
        *out = name.isEmpty() ? -1 : m.indexOf(name);
        if (name.isEmpty() || (*out >= 0 && m.isNumeric(*out)))
            return true;
        std::fprintf(stderr, "tarnquillo-cli: %s: unknown channel \"%s\"; known: %s\n",
                     qPrintable(option), qPrintable(name),
                     qPrintable(m.formulaNames().join(QStringLiteral(", "))));
        return false;
    };
    TableSetup setup;
    setup.statistic = *statistic;
    setup.minHits = o.minHits;
    if (!channel(QStringLiteral("--x"), o.x, &setup.x) ||
        !channel(QStringLiteral("--y"), o.y, &setup.y) ||
        !channel(QStringLiteral("--z"), o.z, &setup.z))
        return Usage;
    // A count only needs to know which cell a row falls in; the other statistics need a Z value to
    // work on.
    if (setup.z < 0 && setup.statistic != TableStatistic::Count)
        return usage(QStringLiteral("the %1 needs --z").arg(statisticName(setup.statistic)));
    if (setup.y < 0 && !o.yBins.isEmpty())
        return usage(QStringLiteral("--ybins needs --y"));
    // The window's defaults: its chart ranges and its air/fuel display, from the same settings.
    const StartupSettings &settings = displaySettings(g, *dm);
    const ChannelRanges ranges = displayRanges(settings);
    ShownChannels shown(m);
    // The default edges, the setup check and the table all read through shown, so the air/fuel
    // display has to be set before them.
    showAirFuel(shown, m, settings.airFuel);
    for (auto [text, axis, edges, option] :
         {std::tuple{&o.xBins, setup.x, &setup.xEdges, "--xbins"},
          std::tuple{&o.yBins, setup.y, &setup.yEdges, "--ybins"}}) {
        // A histogram has no Y (axis -1), and its yEdges stay as they were.
        if (axis < 0)
            continue;
        if (text->isEmpty())
            *edges = defaultEdges(shown, axis, ranges);
        else if (!parseEdges(*text, edges, &error))
            return usage(QStringLiteral("%1: %2").arg(QLatin1String(option), error));
    }
    if (!checkTableSetup(shown, setup, &error))
        return usage(error);
    RowMask mask;
    if (const int code = filterRows(m, o.filter, &mask); code != Success)
        return code;
    // The mask is moved from, so computeTable takes the data module's copy and not the local one.
    dm->SetFilterMask(std::move(mask));

    const BinnedTable table = computeTable(shown, setup, &dm->FilterMask());
    const QString text = g.json ? tableJson(table, setup, shown) : tableText(table, setup);
    // The counts go to stderr so that redirected output holds nothing but the table.
    std::fprintf(stderr,
                 "%lld rows passed the filter; %lld outside the cells; %lld with a null "
                 "X, Y or Z\n",
                 static_cast<long long>(table.rows), static_cast<long long>(table.outside),
                 static_cast<long long>(table.nulls));
    if (o.output.isEmpty()) {
        std::fputs(text.toUtf8().constData(), stdout);
        std::fflush(stdout);
        return Success;
    }
    CliPrompts prompts(g.yes);
    // A declined question ends in failure before anything is written, leaving the existing file as
    // it is.
    if (QFileInfo::exists(o.output) &&
        !prompts.ask(QStringLiteral("%1 exists. Replace it?").arg(o.output)))
        return fail(QStringLiteral("%1 exists; not replaced").arg(o.output));
    if (QString cause; !saveWholeFile(o.output, text.toUtf8(), &cause))
        return fail(QStringLiteral("%1: %2; not written").arg(o.output, cause));
    return Success;
}

int deriveLog(TDMTarn1 &dm, const QString &channelsFile, const QString &filter)
{
    if (const int code = loadChannels(*dm.Math(), channelsFile); code != Success)
        return code;
    // A formula of blanks counts as none: no summary is printed and the mask in the data module is
    // not replaced.
    if (filter.trimmed().isEmpty())
        return Success;
    RowMask mask;
    if (const int code = filterRows(*dm.Math(), filter, &mask); code != Success)
        return code;
    // The summary has to be printed before the mask is moved away.
    std::fprintf(stderr, "%s\n", qPrintable(filterSummary(mask)));
    dm.SetFilterMask(std::move(mask));
    return Success;
}

} // namespace tq::cli
