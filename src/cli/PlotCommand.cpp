// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlotCommand.h"

#include "CliPrompts.h"
#include "app/ChartChannels.h"
#include "app/StartupSettings.h"
#include "store/LogTable.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FourBandPlot.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace tq::cli {

namespace {

int usage(const QString &reason)
{
    std::fprintf(stderr, "tarnquillo-cli: %s\n", qPrintable(reason));
    return Usage;
}

// A key of plotChannelKeys() or a channel's own text ("Lamda 1"), in any letter case.
int channelEntry(const QString &key)
{
    const QStringList keys = plotChannelKeys();
    const QStringList names = chartChannelNames();
    for (int i = 0; i < kChartChannels; ++i)
        if (key.compare(keys[i], Qt::CaseInsensitive) == 0 ||
            key.compare(names[i], Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

QStringList plotChannelKeys()
{
    // The logger's own channel keys where the chart shows the same channel.
    return {"rpm", "load",     "af",      "af2",         "timing",
            "tps", "injector", "battery", "engine-temp", "air-temp"};
}

int runPlot(const GlobalOptions &g, const PlotOptions &o)
{
    static const QStringList kinds{"png", "jpg", "jpeg", "bmp", "pdf", "svg"};
    if (!kinds.contains(QFileInfo(o.output).suffix().toLower()))
        return usage(QStringLiteral("cannot tell the picture type from \"%1\" (png, jpg, bmp, "
                                    "pdf, svg)")
                         .arg(o.output));
    std::array<int, kChartBands> channels = kInitialChannels;
    if (o.channels.size() > kChartBands)
        return usage(QStringLiteral("--channels takes at most four channels"));
    for (qsizetype b = 0; b < o.channels.size(); ++b) {
        const int entry = channelEntry(o.channels[b].trimmed());
        if (entry < 0)
            return usage(QStringLiteral("unknown channel \"%1\" (%2)")
                             .arg(o.channels[b], plotChannelKeys().join(u',')));
        channels[std::size_t(b)] = entry;
    }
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

    LogTable table;
    QString error;
    if (!readLog(o.input, table, &error))
        return fail(error);
    CliPrompts prompts(g.yes);
    if (QFileInfo::exists(o.output) &&
        !prompts.ask(QStringLiteral("%1 exists. Replace it?").arg(o.output)))
        return fail(QStringLiteral("%1 exists; not replaced").arg(o.output));

    // The ranges follow the display settings of the settings file, as in the desktop program.
    const QString folder = QCoreApplication::applicationDirPath();
    const QString file = g.settingsFile.isEmpty() ? settingsFileNameFor(folder) : g.settingsFile;
    const StartupSettings settings = readStartupSettings(folder, file);
    ChannelRanges ranges;
    ranges.ApplyDisplaySettings(settings.pressureUnit, settings.temperatureUnit);

    ChartPage page(table);
    page.setPrompts(prompts);
    for (int b = 0; b < kChartBands; ++b)
        page.ApplyChannel(b, channels[std::size_t(b)], ranges.at(channels[std::size_t(b)]));
    page.refreshData();
    if (!o.compare.isEmpty()) {
        if (!page.compareWith(o.compare))
            return Failure; // the page said why, through the prompts
        page.setComparisonOffset(o.offset);
    }
    if (!o.range.isEmpty())
        page.chart()->zoomTo(from, to, false);
    if (!page.chart()->savePicture(o.output, QSize(width, height), &error))
        return fail(error);
    std::fprintf(stderr, "%s: %lld rows drawn, %dx%d\n", qPrintable(o.output),
                 static_cast<long long>(table.recordCount()), width, height);
    return Success;
}

} // namespace tq::cli
