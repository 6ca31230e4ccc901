// SPDX-License-Identifier: GPL-3.0-or-later
// The Analysis page offscreen: the table's cells, a cell's rows, the filter's error and count,
// and the scatter's points in their Z colour.
#include "analysis/MathChannels.h"
#include "chart/ChartChannels.h"
#include "common/AirFuel.h"
#include "store/LogTable.h"
#include "ui/analysis/AnalysisPage.h"
#include "ui/analysis/ColourLegend.h"
#include "ui/analysis/ScatterPlottable.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <qcustomplot.h>

using namespace tq;

namespace {
// Six rows: RPM, Pressure, FR1, TPS.
void fillLog(LogTable &t)
{
    // The expected numbers in the tests come from these rows. With the cells set in Page, the
    // first three share the low cell, the next two share the middle RPM cell at high load, and the
    // last stands alone on the top RPM edge.
    const struct {
        int rpm;
        double load, fr1, tps;
    } rows[] = {{1000, 10, 14.0, 2},  {1200, 12, 14.5, 8},  {1400, 14, 15.0, 9},
                {3000, 50, 12.0, 40}, {3100, 55, 12.5, 60}, {9500, 60, 13.0, 100}};
    int n = 0;
    for (const auto &r : rows) {
        const qsizetype i = t.insert();
        // n goes up here, before the next line uses it, so record 1 has time 0.2 and record 6 has
        // 1.2. Record numbers are therefore one more than row indices.
        t.setInt(i, LogTable::RecordNumber, ++n);
        t.setFloat(i, LogTable::LogTime, n * 0.2);
        t.setInt(i, LogTable::RPM, r.rpm);
        t.setFloat(i, LogTable::Pressure, r.load);
        t.setFloat(i, LogTable::FR1, r.fr1);
        t.setFloat(i, LogTable::TPS, r.tps);
    }
    t.post();
}

// A filled table with the page built over it, ready for a test to use. Members are destroyed in
// reverse order, the page first, then the channels, then the ranges and table, so the order of
// declaration keeps what the page was built from alive longer than the page.
struct Page {
    LogTable table;
    ChannelRanges ranges;
    std::unique_ptr<MathChannels> math;
    std::unique_ptr<AnalysisPage> page;
    Page()
    {
        fillLog(table);
        math = std::make_unique<MathChannels>(table);
        page = std::make_unique<AnalysisPage>(*math, ranges);
        // With a minimum of 1, the cell that holds just the 9500 rpm row still shows a value.
        page->findChild<QSpinBox *>("AnalysisMinHits")->setValue(1);
        // These are edges, not cells: four of them make three RPM cells, and the three below make
        // two load cells.
        page->findChild<QLineEdit *>("AnalysisXBins")->setText(QStringLiteral("0,2000,4000,9500"));
        page->findChild<QLineEdit *>("AnalysisYBins")->setText(QStringLiteral("0,25,100"));
        page->resize(1200, 600);
        page->show();
    }
};
} // namespace

class TestAnalysisPage : public QObject {
    Q_OBJECT
private slots:
    // Expected texts such as "14.50" need a decimal point, whatever the locale of the machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void theTableShowsEachCellsMeanAndACellClickChoosesItsRows()
    {
        Page p;
        QCOMPARE(p.page->findChild<QComboBox *>("AnalysisXCombo")->currentText(),
                 QStringLiteral("RPM"));
        const BinnedTable &t = p.page->table();
        QCOMPARE(t.xCells, 3);
        QCOMPARE(t.yCells, 2);
        // 1000, 1200 and 1400 rpm, all under load 25, with FR1 of 14, 14.5 and 15: the mean is
        // 43.5 / 3 = 14.5.
        QCOMPARE(t.cell(0, 0).count, qsizetype(3));
        QCOMPARE(t.cell(0, 0).mean, 14.5);
        QCOMPARE(t.cell(1, 1).count, qsizetype(2));
        QCOMPARE(t.cell(1, 1).mean, 12.25);
        QCOMPARE(t.cell(2, 1).count, qsizetype(1)); // 9500 lies on the last edge: included
        auto *view = p.page->findChild<QTableView *>("AnalysisTable");
        QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("14.50"));
        // A column is headed by its lower edge, so column 1, from 2000 to 4000, reads 2000.
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("2000"));
        // The model takes the row, which is Y, first, while cell() takes X first: this is cell(1,
        // 0), RPM from 2000 to 4000 at load under 25.
        QCOMPARE(view->model()->index(0, 1).data().toString(), QString()); // no rows there

        QSignalSpy chosen(p.page.get(), &AnalysisPage::rowsChosen);
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the view itself. The wait above lets the window be laid out first.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(1, 1)).center());
        QCOMPARE(chosen.size(), 1);
        // Row indices count from zero: 3 and 4 are the rows of 3000 and 3100 rpm.
        QCOMPARE(chosen[0][0].value<std::vector<qsizetype>>(), (std::vector<qsizetype>{3, 4}));
        // Tab-separated, with lower edges as headings. Means are copied without padding, 14.5
        // where the view shows 14.50, and a cell without rows stays blank so the columns still
        // line up.
        QCOMPARE(p.page->copiedText(), QStringLiteral("Y\\X\t0\t2000\t4000\n0\t14.5\t\t\n"
                                                      "25\t\t12.25\t13\n"));
    }

    void theColoursHaveALegendForTheTableAndTheScatter()
    {
        Page p;
        // FR1's chart range, 10 to 16, in both legends.
        ColourLegend *table = p.page->tableLegend();
        QCOMPARE(table->title(), QStringLiteral("FR1 mean"));
        QCOMPARE(table->low(), 10.0);
        QCOMPARE(table->high(), 16.0);
        QVERIFY(table->accessibleName().contains(u"FR1 mean"));
        QCPColorScale *scatter = p.page->scatterLegend();
        QVERIFY(p.page->scatter()->plotLayout()->hasElement(0, 1));
        QCOMPARE(scatter->dataRange().lower, 10.0);
        QCOMPARE(scatter->dataRange().upper, 16.0);
        QCOMPARE(scatter->axis()->label(), QStringLiteral("FR1 (AFR)"));
        // The scatter's legend gives its points' colours.
        QCPColorGradient gradient = scatter->gradient();
        QCOMPARE(QColor(gradient.color(12.0, scatter->dataRange())),
                 p.page->scatterPoints()->colourOf(12.0));

        // Without Z the table counts rows and the scatter's points are not coloured by Z.
        p.page->setStatistic(TableStatistic::Count);
        p.page->setChannels(QStringLiteral("RPM"), QStringLiteral("Pressure"), QString());
        QCOMPARE(table->title(), QStringLiteral("count"));
        QCOMPARE(table->high(), 3.0); // the fullest cell
        QVERIFY(!p.page->scatter()->plotLayout()->hasElement(0, 1));
        p.page->setChannels(QStringLiteral("RPM"), QStringLiteral("Pressure"),
                            QStringLiteral("TPS"));
        QVERIFY(p.page->scatter()->plotLayout()->hasElement(0, 1));
        QCOMPARE(scatter->axis()->label(), QStringLiteral("TPS (%)"));
    }

    void theAxesGiveEachChannelsUnit()
    {
        Page p;
        QCustomPlot *plot = p.page->scatter();
        QCOMPARE(plot->xAxis->label(), QStringLiteral("RPM (rpm)"));
        QCOMPARE(plot->yAxis->label(), QStringLiteral("Pressure (kPa)"));
        p.page->setUnits({2, 0, false});
        QCOMPARE(plot->yAxis->label(), QStringLiteral("Pressure (bar)"));
        // Lambda is the air/fuel display's: the ratio's name with the unit beside it.
        p.page->setAirFuel({true, AirFuelDisplay::kPetrol});
        QCOMPARE(p.page->scatterLegend()->axis()->label(), QStringLiteral("FR1 (\u03bb)"));
        // The histogram's values are the Z channel's statistic, in its unit; counts have none.
        p.page->setStatistic(TableStatistic::Mean);
        p.page->setChannels(QStringLiteral("FR1"), QString(), QStringLiteral("TPS"));
        QCOMPARE(plot->xAxis->label(), QStringLiteral("FR1 (\u03bb)"));
        QCOMPARE(plot->yAxis->label(), QStringLiteral("TPS mean (%)"));
        p.page->setStatistic(TableStatistic::Count);
        QCOMPARE(plot->yAxis->label(), QStringLiteral("count"));
        // A math channel carries its own unit.
        QString error;
        QVERIFY2(p.math->setDefinitions(
                     {{QStringLiteral("Flow"), QStringLiteral("RPM * TPS"), QStringLiteral("g/s")}},
                     &error),
                 qPrintable(error));
        const int flow = p.math->channelOfMath(0);
        QCOMPARE(p.page->axisTitle(flow), QStringLiteral("Flow (g/s)"));
        QCOMPARE(p.page->axisTitle(p.math->indexOf(u"StagedInj")), QStringLiteral("StagedInj"));
    }

    void theCurrentRowsPointIsRingedUnlessTheFilterLeavesItOut()
    {
        Page p;
        QCPItemTracer *ring = p.page->currentPoint();
        QVERIFY(!ring->visible());
        // The index counts from zero, so 3 is the fourth row.
        p.page->setCurrentRow(3); // 3000 rpm at load 50
        QVERIFY(ring->visible());
        QCOMPARE(ring->position->coords(), QPointF(3000, 50));
        p.page->findChild<QLineEdit *>("AnalysisFilter")->setText(QStringLiteral("TPS < 10"));
        QVERIFY(!ring->visible()); // TPS 40: left out
        p.page->findChild<QLineEdit *>("AnalysisFilter")->clear();
        // The page keeps the current row while the filter hides it, so the ring returns without
        // another setCurrentRow().
        QVERIFY(ring->visible());
        p.page->setChannels(QStringLiteral("RPM"), QStringLiteral("TPS"), QString());
        // The ring follows the channels: the same row now lies at its TPS, 40, instead of its
        // load.
        QCOMPARE(ring->position->coords(), QPointF(3000, 40));
        // -1 stands for no current row.
        p.page->setCurrentRow(-1);
        QVERIFY(!ring->visible());
    }

    void withoutYTheHistogramIsDrawnAsBars()
    {
        Page p;
        // Reads the bars afresh at each call as pairs of cell centre and height, so it can be
        // compared again after every change.
        const auto bars = [&p] {
            QList<QPointF> out;
            for (auto it = p.page->histogramBars()->data()->constBegin();
                 it != p.page->histogramBars()->data()->constEnd(); ++it)
                out << QPointF(it->key, it->value);
            return out;
        };
        // New channels bring RPM's default cells (0 to 9500 by 500): 1000-1500, 3000-3500 and
        // 9000-9500 hold 3, 2 and 1 rows.
        p.page->setStatistic(TableStatistic::Count);
        p.page->setChannels(QStringLiteral("RPM"), QString(), QString());
        QVERIFY(p.page->histogramBars()->visible());
        QVERIFY(!p.page->scatterPoints()->visible());
        // 1250 is the middle of 1000 to 1500. Empty cells give no bar at all, not one of height 0,
        // and the row at 9500 counts in the last cell because the top edge is included.
        QCOMPARE(bars(), (QList<QPointF>{{1250, 3}, {3250, 2}, {9250, 1}}));
        // In RPM, not pixels: 450 of each 500, which leaves a gap of 50 between neighbouring bars.
        QCOMPARE(p.page->histogramBars()->width(), 500 * 0.9);
        QCOMPARE(p.page->scatter()->yAxis->label(), QStringLiteral("count"));
        // FR1's mean per cell; a cell under the minimum hits has no bar.
        p.page->setStatistic(TableStatistic::Mean);
        p.page->setChannels(QStringLiteral("RPM"), QString(), QStringLiteral("FR1"));
        QCOMPARE(bars(), (QList<QPointF>{{1250, 14.5}, {3250, 12.25}, {9250, 13}}));
        // Just one row lies in 9000 to 9500, so its bar goes, while the cells with 3 and 2 rows
        // stay.
        p.page->findChild<QSpinBox *>("AnalysisMinHits")->setValue(2);
        QCOMPARE(bars(), (QList<QPointF>{{1250, 14.5}, {3250, 12.25}}));
        QVERIFY(!p.page->scatter()->plotLayout()->hasElement(0, 1)); // no colour scale
        // With Y again, the scatter.
        p.page->setChannels(QStringLiteral("RPM"), QStringLiteral("Pressure"),
                            QStringLiteral("FR1"));
        // Bars and points share one plot, so each change of mode must hide one and show the other.
        QVERIFY(!p.page->histogramBars()->visible());
        QVERIFY(p.page->scatterPoints()->visible());
    }

    void theFilterSaysWhatIsWrongAndCountsTheRows()
    {
        Page p;
        auto *filter = p.page->findChild<QLineEdit *>("AnalysisFilter");
        auto *error = p.page->findChild<QLabel *>("AnalysisFilterError");
        // An unfinished expression: the comparison has no right-hand side. Setting the text is
        // enough to have it checked, with no Enter key.
        filter->setText(QStringLiteral("TPS >"));
        QVERIFY(!error->isHidden());
        QVERIFY2(!error->text().isEmpty(), "no message");
        // TPS of 8, 9, 40 and 60 pass. The first row fails with TPS 2, and the last has TPS 100
        // but fails on 9500 rpm, which leaves 4 of 6.
        filter->setText(QStringLiteral("TPS > 5 && RPM < 5000"));
        QVERIFY(error->isHidden());
        QVERIFY(p.page->findChild<QLabel *>("AnalysisSummary")
                    ->text()
                    .startsWith(QStringLiteral("Filter: 4 of 6 rows")));
        QCOMPARE(p.page->table().cell(0, 0).count, qsizetype(2)); // 1000 rpm at TPS 2 is out
    }

    // X 0:100000:1 with Y -50000:50000:1 asked for 400 GB and ended the program: the cells are
    // counted first, the reason stands under the bin fields, and the last table stays usable.
    void binsOfTooManyCellsAreRefusedUnderTheirFields()
    {
        Page p;
        auto *xBins = p.page->findChild<QLineEdit *>("AnalysisXBins");
        auto *yBins = p.page->findChild<QLineEdit *>("AnalysisYBins");
        auto *error = p.page->findChild<QLabel *>("AnalysisBinsError");
        QVERIFY(error);
        QVERIFY(error->isHidden());
        xBins->setText(QStringLiteral("0:100000:1"));
        QVERIFY(error->isHidden()); // 100,000 x 2 cells
        yBins->setText(QStringLiteral("-50000:50000:1"));
        QVERIFY(!error->isHidden());
        QCOMPARE(error->text(), QStringLiteral("100,000 x 100,000 bins make 10,000,000,000 cells; "
                                               "a table holds at most 1,000,000"));
        QCOMPARE(p.page->table().cells.size(), std::size_t(0));
        xBins->setText(QStringLiteral("0,2000,4000,9500"));
        yBins->setText(QStringLiteral("0,25,100"));
        QVERIFY(error->isHidden());
        QCOMPARE(p.page->table().cell(0, 0).count, qsizetype(3));
    }

    // A change of the air/fuel display put every bin back to its default: the user's edges
    // stay, those of an air/fuel channel converted so that they hold the same rows.
    void aChangeOfAirFuelDisplayKeepsTheUsersBins()
    {
        Page p;
        auto *xBins = p.page->findChild<QLineEdit *>("AnalysisXBins");
        auto *yBins = p.page->findChild<QLineEdit *>("AnalysisYBins");
        AirFuelDisplay lambda;
        lambda.lambda = true;
        p.page->setAirFuel(lambda);
        QCOMPARE(xBins->text(), QStringLiteral("0,2000,4000,9500"));
        QCOMPARE(yBins->text(), QStringLiteral("0,25,100"));
        QCOMPARE(p.page->table().cell(0, 0).count, qsizetype(3));

        // FR1's own edges, in AFR and then in lambda at 14.7.
        p.page->setAirFuel({});
        p.page->setChannels(QStringLiteral("FR1"), QString(), QString());
        p.page->setStatistic(TableStatistic::Count);
        xBins->setText(QStringLiteral("10,14.7,16"));
        QCOMPARE(p.page->table().cell(0, 0).count, qsizetype(5));
        QCOMPARE(p.page->table().cell(1, 0).count, qsizetype(1));
        p.page->setAirFuel(lambda);
        QCOMPARE(xBins->text(), QStringLiteral("0.680272108844,1,1.08843537415"));
        QCOMPARE(p.page->table().cell(0, 0).count, qsizetype(5));
        QCOMPARE(p.page->table().cell(1, 0).count, qsizetype(1));
    }

    // Bins left at their defaults follow the display: FR1's sixteen cells over the chart's 10 to
    // 16 AFR become the same cells in lambda.
    void binsAtTheirDefaultsFollowTheAirFuelDisplay()
    {
        Page p;
        p.page->setChannels(QStringLiteral("FR1"), QString(), QString());
        auto *xBins = p.page->findChild<QLineEdit *>("AnalysisXBins");
        QCOMPARE(xBins->text().section(u',', 0, 1), QStringLiteral("10,10.375"));
        AirFuelDisplay lambda;
        lambda.lambda = true;
        lambda.stoichiometric = 10;
        p.page->setAirFuel(lambda);
        QCOMPARE(xBins->text().section(u',', 0, 1), QStringLiteral("1,1.0375"));
        QCOMPARE(xBins->text().count(u','), 16);
    }

    void theScatterDrawsAPointInItsZColour()
    {
        Page p;
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        QCustomPlot *plot = p.page->scatter();
        // Draws at once instead of queueing the replot, so the axes and points are up to date
        // before the image and pixel positions are taken.
        plot->replot(QCustomPlot::rpImmediateRefresh);
        const QImage image = plot->toPixmap().toImage();
        // The point of 3000 rpm at load 50 (FR1 12) in the colour of 12 on FR1's range.
        const QColor colour = p.page->scatterPoints()->colourOf(12.0);
        // coordToPixel() gives widget pixels, which match the image's pixels because toPixmap() by
        // default uses the widget's size at scale 1.
        const int x = int(plot->xAxis->coordToPixel(3000));
        const int y = int(plot->yAxis->coordToPixel(50));
        // Points are binned per pixel of the axis rect and drawn 2 pixels wide: look within 3.
        bool found = false;
        // Searches a square of 7 by 7 pixels around the point, since cutting to int and the drawn
        // width can shift it slightly; both loops stop at the first match.
        for (int dx = -3; dx <= 3 && !found; ++dx)
            for (int dy = -3; dy <= 3 && !found; ++dy)
                found = image.pixel(x + dx, y + dy) == colour.rgb();
        QVERIFY(found);
        // Hovering there names the point.
        QCOMPARE(p.page->scatterPointText(QPointF(x, y)),
                 QStringLiteral("Row 4, RPM 3000, Pressure 50, FR1 12"));
        // No row lies near 8000 rpm, and -50 is below every load in the log, so there is no point
        // to name and the text is empty.
        QCOMPARE(p.page->scatterPointText(
                     QPointF(plot->xAxis->coordToPixel(8000), plot->yAxis->coordToPixel(-50))),
                 QString());
    }
};

// Unlike the guiless variant, this main creates a QApplication, which widgets need before they can
// be built.
QTEST_MAIN(TestAnalysisPage)
#include "tst_AnalysisPage.moc"
