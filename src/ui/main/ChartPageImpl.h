// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the chart page's parts share: the page's state behind its interface. Only the page's own
// files include this.

#include "chart/ChartChannels.h"
#include "chart/RangeStatistics.h"
#include "common/FormatPattern.h"
#include "store/LogTable.h"
#include "ui/common/MessageBoxPrompts.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FourBandPlot.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QDoubleSpinBox;
class QLabel;
class QToolBar;

namespace tq {

struct ChartPage::Impl {
    explicit Impl(const LogTable &t) : table(t) {}
    const LogTable &table;
    FourBandPlot *plot = nullptr;
    QToolBar *toolBar = nullptr;
    QLabel *readout = nullptr;
    QLabel *statistics = nullptr;
    QLabel *filterSummary = nullptr; // "Filter: N of M rows" while a filter is active
    std::array<ChannelRange, kChartBands> ranges{};
    std::array<int, kChartBands> channels{-1, -1, -1, -1};
    std::array<NumberFormat, kChartBands> formats;
    DisplayUnits units;
    std::array<QString, kChartBands> bandUnits; // what each band's values are in ("" none)
    MessageBoxPrompts ownPrompts;
    Prompts *prompts = &ownPrompts;
    std::unique_ptr<LogTable> compared; // the log drawn beside this one, when comparing
    double airFuelScale = 1.0;
    std::vector<std::uint8_t> pass; // the row filter's bytes; empty: every row
    double scaleOf(int band) const
    {
        return isAirFuelChannel(channels[std::size_t(band)]) ? airFuelScale : 1.0;
    }
    static RangeStatistics scaled(RangeStatistics s, double scale)
    {
        s.minimum *= scale;
        s.maximum *= scale;
        s.mean *= scale;
        return s;
    }
    QAction *removeCompare = nullptr;
    QAction *offsetField = nullptr; // the offset box's place on the toolbar
    QDoubleSpinBox *offsetBox = nullptr;
    MarkerPanel *markers = nullptr;
    QHBoxLayout *chartRow = nullptr; // the chart and what stands beside it
    QVBoxLayout *side = nullptr;     // the markers and the panels beside the chart, once any

    // A band's values followed by its unit: "03500 rpm", "03500 | 02100 rpm".
    QString withBandUnit(int band, const QString &values) const
    {
        const QString &unit = bandUnits[std::size_t(band)];
        return unit.isEmpty() ? values : values + u' ' + unit;
    }

    QString formatValue(const ChannelColumn &column, int band, qsizetype row) const
    {
        if (row < 0 || column.isNull(row))
            return QStringLiteral("-");
        return formats[std::size_t(band)].format(column.value(row) * scaleOf(band));
    }

    QString formatValue(int band, qsizetype row) const
    {
        return formatValue(plot->trace(band)->column(), band, row);
    }
    qsizetype rowAt(FourBandPlot::Cursor c) const
    {
        const qsizetype pos = plot->cursorPosition(c);
        return pos < 0 ? -1 : plot->data().index().row(pos);
    }
};

} // namespace tq
