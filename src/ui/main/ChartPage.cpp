#include "ui/main/ChartPage.h"

#include "store/LogTable.h"

#include <array>

// Placeholder until the chart lands: keeps the band state so the main window works.
namespace tq {

struct ChartPage::Impl {
    const LogTable &table;
    std::array<ChannelRange, kChartBands> ranges{};
    std::array<int, kChartBands> channels{};
};

ChartPage::ChartPage(const LogTable &table, QWidget *parent)
    : QWidget(parent), d(new Impl{table, {}, {}}) {
    setObjectName(QStringLiteral("ChartPage"));
}

ChartPage::~ChartPage() {
    delete d;
}

void ChartPage::ApplyChannel(int band, int entry, ChannelRange range) {
    if (band < 0 || band >= kChartBands || !isChartChannel(entry))
        return;
    d->channels[std::size_t(band)] = entry;
    d->ranges[std::size_t(band)] = range;
}

void ChartPage::setBandRange(int band, ChannelRange range) {
    d->ranges.at(std::size_t(band)) = range;
}

ChannelRange ChartPage::bandRange(int band) const {
    return d->ranges.at(std::size_t(band));
}

int ChartPage::bandChannel(int band) const {
    return d->channels.at(std::size_t(band));
}

QString ChartPage::traceTitle(int band) const {
    return chartChannelNames().at(bandChannel(band));
}

void ChartPage::refreshData() {}
void ChartPage::selectRow(qsizetype) {}
bool ChartPage::zoomedTimeRange(double *, double *) const {
    return false;
}

} // namespace tq
