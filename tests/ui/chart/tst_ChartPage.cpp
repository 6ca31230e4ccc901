// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/BandPolicy.h"
#include "chart/ChartChannels.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FourBandPlot.h"
#include "ui/main/MarkerPanel.h"

#include "../../common/ExactDouble.h"
#include "ChartPageFixture.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <optional>

using namespace tq;

Q_DECLARE_METATYPE(tq::ChannelRange)

// The fixture, the sample log and the set-up of the main window.
using namespace tq::test;

// Qt Test calls each private slot as a test of its own, with the _data slots filling the table for
// the slot of the same name. A test builds its own ChartPageFixture, so no cursor, zoom, filter or
// comparison passes from one to the next. Rows count from 0: the fixture's five sample rows lie at
// 0.2, 0.4, 0.6, 0.8 and 1.0 s, so row 2 is the one at 0.6 s.
class TestChartPage : public QObject {
    Q_OBJECT
private slots:
    // The expected texts and the typed offsets use a decimal point, so the system's locale must
    // not decide how numbers are written and read.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void startShowsTheFourDefaultBandsStackedByPercent()
    {
        // An empty table shows that ranges, titles and colours come from the defaults and not from
        // logged values.
        ChartPageFixture f(noRows);
        ChartPage &page = f.page;
        layOut(page);
        FourBandPlot *plot = page.findChild<FourBandPlot *>("Chart1");
        QVERIFY(plot);
        QCOMPARE(plot, page.chart());
        QVERIFY(!plot->accessibleName().isEmpty());
        auto *bar = page.findChild<QToolBar *>("TeeCommander1");
        QVERIFY(bar);
        QCOMPARE(bar->height(), 33);
        for (QToolButton *b : bar->findChildren<QToolButton *>()) {
            if (!b->defaultAction())
                continue; // the toolbar's own extension button
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->text()));
            QVERIFY(!b->toolTip().isEmpty());
        }

        const ChannelRange expected[] = {{0, 9500}, {-100, 400}, {10, 16}, {0, 100}};
        const QStringList titles{"RPM", "Load", "Lamda 1", "Throttle Position"};
        const QColor colours[] = {QColor(128, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255),
                                  QColor(0, 0, 128)};
        // The arrays are indexed by band number and hold four entries, so a change to kChartBands
        // needs them extended as well.
        for (int b = 0; b < kChartBands; ++b) {
            QCOMPARE(page.bandRange(b), expected[b]);
            QCOMPARE(plot->valueAxis(b)->range().lower, expected[b].minimum);
            QCOMPARE(plot->valueAxis(b)->range().upper, expected[b].maximum);
            QCOMPARE(page.traceTitle(b), titles[b]);
            QCOMPARE(plot->valueAxis(b)->tickLabelColor(), colours[b]);
            QCOMPARE(plot->trace(b)->pen().color(), colours[b]);
            QCOMPARE(plot->trace(b)->pen().width(), 1);
            QVERIFY(!plot->trace(b)->antialiased());
            QCPPlottableLegendItem *item = plot->bandLegend()->itemWithPlottable(plot->trace(b));
            QVERIFY(item);
            QCOMPARE(item->plottable()->name(), titles[b]);
            // The time tick labels stand under the lowest band only, as the bands are stacked over
            // one another.
            QCOMPARE(plot->timeAxis(b)->tickLabels(), b == 3);
        }
        QCOMPARE(plot->bandLegend()->itemCount(), kChartBands);
        QCOMPARE(plot->timeAxis(3)->label(), QString("Time Stamp"));

        // Bands at 0-25, 27-49, 51-74 and 76-100 % of the plot area, left edges aligned.
        const int top = plot->band(0)->rect().top();
        // QRect::bottom() is the last pixel inside the rectangle, hence the + 1: a rectangle from
        // 10 with a height of 100 has its bottom at 109, and 109 + 1 - 10 gives 100 again.
        const double height = plot->band(3)->rect().bottom() + 1 - top;
        const double starts[] = {0, 27, 51, 76}, ends[] = {25, 49, 74, 100};
        for (int b = 0; b < kChartBands; ++b) {
            const QRect r = plot->band(b)->rect();
            // Band edges fall on whole pixels, so the percentages can only be met to within a
            // pixel or so. For a height of 500 the second band should start 27 / 100 * 500 = 135
            // pixels below the top, and 134 to 136 pass.
            QVERIFY2(std::abs(r.top() - top - starts[b] / 100 * height) <= 1.5,
                     qPrintable(QString::number(b)));
            QVERIFY(std::abs(r.bottom() + 1 - top - ends[b] / 100 * height) <= 1.5);
            QCOMPARE(r.left(), plot->band(0)->rect().left());
            QCOMPARE(r.right(), plot->band(0)->rect().right());
        }
        QVERIFY(plot->band(0)->rect().left() >= 0.06 * plot->width());
        QVERIFY2(top >= 0.02 * plot->height() - 1,
                 qPrintable(QStringLiteral("top %1 of %2").arg(top).arg(plot->height())));
    }

    void nullsBreakTheLine()
    {
        ChartPageFixture f;
        ChartPage &page = f.page;
        layOut(page);
        // Lamda 1 has no value in the fourth row: the line through rows 1-3 ends there, and the
        // lone fifth value makes no line of its own.
        QList<QPolygonF> lines = page.chart()->trace(2)->lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].size(), 3);
        // RPM has every value: one line through all five rows, at their pixel positions.
        lines = page.chart()->trace(0)->lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].size(), 5);
        const QCPAxis *v = page.chart()->valueAxis(0);
        // Point 2 is the row of 3500 rpm at 0.6 s. The expected position is taken from the axes,
        // so the check holds for any window size.
        QCOMPARE(lines[0][2].y(), v->coordToPixel(3500));
        QCOMPARE(lines[0][2].x(), page.chart()->timeAxis(0)->coordToPixel(0.6));
        // Lamda 2 is never filled by a download: no line at all.
        page.ApplyChannel(2, chLamda2, {0, 16});
        QVERIFY(page.chart()->trace(2)->lines().isEmpty());
    }

    void manyRowsKeepTheirExtremesAndGapsPerPixelColumn()
    {
        // Even rows hold 500 rpm and odd rows 9000, so thinning by a fixed step could lose an
        // extreme: every second row alone would give a flat line. Row 10000 never gets an RPM,
        // which leaves it null and splits the trace into rows 0 to 9999 and 10001 to 19999.
        ChartPageFixture f([](LogTable &table) {
            const int rows = 20000;
            for (int i = 0; i < rows; ++i) {
                const qsizetype r = table.insert();
                table.setFloat(r, LogTable::LogTime, i * 0.2);
                if (i != 10000) // one missing value in the middle
                    table.setInt(r, LogTable::RPM, i % 2 ? 9000 : 500);
            }
            table.post();
        });
        ChartPage &page = f.page;
        layOut(page);
        const QList<QPolygonF> lines = page.chart()->trace(0)->lines();
        QCOMPARE(lines.size(), 2);
        const double width = page.chart()->band(0)->rect().width();
        const QCPAxis *v = page.chart()->valueAxis(0);
        for (const QPolygonF &line : lines) {
            // At most four points for a pixel column, with two columns to spare. A band 800 pixels
            // wide allows 4 * 802 = 3208 points, though each line stands for about 10000 rows.
            QVERIFY(line.size() <= 4 * (width + 2));
            const QRectF box = line.boundingRect();
            // Pixel y grows downwards, so the top of the box belongs to the highest value and the
            // bottom to the lowest.
            QCOMPARE(box.top(), v->coordToPixel(9000));
            QCOMPARE(box.bottom(), v->coordToPixel(500));
        }
        // The gap lies between the two lines.
        const double gapX = page.chart()->timeAxis(0)->coordToPixel(10000 * 0.2);
        // The missing row lies at 2000 s. The second line may begin up to one pixel before that
        // position, because thinned points are only exact to a pixel column.
        QVERIFY(lines[0].last().x() <= gapX && lines[1].first().x() >= gapX - 1);
    }

    void cursorReadoutShowsTheRowInTheTraceFormats()
    {
        ChartPageFixture f;
        ChartPage &page = f.page;
        auto *readout = page.findChild<QLabel *>("CursorReadout");
        QVERIFY(readout);
        QCOMPARE(readout->text(), QString("Time -"));
        page.selectRow(2);
        QCOMPARE(page.cursorRow(), 2);
        // The leading zeros belong to the trace formats: 3500 rpm is shown as 03500 and 97 kPa as
        // 0097. Fields are parted by three spaces, and the comparison is exact.
        QCOMPARE(readout->text(),
                 QString("Time 0.6   RPM 03500 rpm   Load 0097 kPa   Lamda 1 14.70 AFR   "
                         "Throttle Position 45.00 %"));
        page.selectRow(3);
        // Row 3 has no Lamda 1 value: the readout gives a dash and drops the unit, so a gap can't
        // be taken for a zero.
        QCOMPARE(readout->text(), QString("Time 0.8   RPM 03000 rpm   Load 0150 kPa   Lamda 1 -   "
                                          "Throttle Position 60.50 %"));
        // Row -1 stands for no cursor and brings back the text of a new page.
        page.selectRow(-1);
        QCOMPARE(page.cursorRow(), -1);
        QCOMPARE(readout->text(), QString("Time -"));
    }

    void cursorsAAndBGiveStatisticsPerBand()
    {
        ChartPageFixture f;
        ChartPage &page = f.page;
        auto *stats = page.findChild<QLabel *>("CursorStatistics");
        QVERIFY(stats);
        // A is put on the later row and B on the earlier one on purpose: the statistics have to
        // order the two themselves and give a positive time span. With A alone there is no range,
        // so the label stays hidden.
        page.placeCursorA(3);
        QVERIFY(stats->isHidden());
        page.placeCursorB(0);
        QCOMPARE(page.cursorARow(), 3);
        QCOMPARE(page.cursorBRow(), 0);
        const RangeStatistics rpm = page.bandStatistics(0);
        // Written as 0.8 - 0.2 and not as 0.6, because the subtraction of the two doubles gives
        // 0.6000000000000001 and the comparison is exact.
        TQ_COMPARE_EXACT(rpm.timeSpan, 0.8 - 0.2);
        TQ_COMPARE_EXACT(rpm.minimum, 1000.0);
        TQ_COMPARE_EXACT(rpm.maximum, 3500.0);
        // Both end rows count: 1000 + 2000 + 3500 + 3000 = 9500 over four rows, a mean of 2375.
        TQ_COMPARE_EXACT(rpm.mean, 9500.0 / 4);
        const RangeStatistics fr1 = page.bandStatistics(2);
        // Four rows lie in the range but the last has no value, so the sum is divided by three:
        // 42.325 / 3 is shown as 14.11 below.
        QCOMPARE(fr1.values, 3);
        TQ_COMPARE_EXACT(fr1.mean, (14.5 + 13.125 + 14.7) / 3);
        // Each band has a line of its own in its trace format. The numbers are rounded for display
        // only: the minimum of 13.125 reads 13.13 here, while the statistics keep the full value.
        QCOMPARE(stats->text(),
                 QString("RPM: A to B 0.6 s, min 01000, max 03500, mean 02375 rpm\n"
                         "Load: A to B 0.6 s, min -0020, max 0150, mean 0060 kPa\n"
                         "Lamda 1: A to B 0.6 s, min 13.13, max 14.70, mean 14.11 AFR\n"
                         "Throttle Position: A to B 0.6 s, min 05.00, max 60.50, mean 30.13 %"));
    }

    void clickSelectsTheRowAndKeysMoveTheCursors()
    {
        ChartPageFixture f;
        ChartPage &page = f.page;
        layOut(page);
        FourBandPlot *plot = page.chart();
        QSignalSpy clicked(&page, &ChartPage::rowClicked);
        const int y = plot->band(1)->rect().center().y();
        // The click is a little off the row, at 0.61 s, to show that the nearest row is taken: 0.6
        // s, which is row 2.
        const int x = int(std::lround(plot->timeAxis(0)->coordToPixel(0.61)));
        QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].value<qsizetype>(), 2);
        QCOMPARE(page.cursorRow(), 2);

        QTest::mouseClick(plot, Qt::LeftButton, Qt::ShiftModifier,
                          QPoint(int(plot->timeAxis(0)->coordToPixel(0.2)), y));
        QCOMPARE(page.cursorARow(), 0);
        QCOMPARE(clicked.size(), 1); // placing a cursor selects nothing

        plot->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // A step by key is reported through rowClicked like a click, so the count rises to two.
        QTest::keyClick(plot, Qt::Key_Right);
        QCOMPARE(page.cursorRow(), 3);
        QCOMPARE(clicked.size(), 2);
        // B marks the cursor's row. A was set by the Shift+click above, so the range is now
        // complete and the statistics appear; Delete then clears both ends.
        QTest::keyClick(plot, Qt::Key_B);
        QCOMPARE(page.cursorBRow(), 3);
        QVERIFY(!page.findChild<QLabel *>("CursorStatistics")->isHidden());
        QTest::keyClick(plot, Qt::Key_Delete);
        QCOMPARE(page.cursorARow(), -1);
        QCOMPARE(page.cursorBRow(), -1);

        // A drag in zoom mode zooms the time axis (animated) and selects nothing.
        const int x0 = int(plot->timeAxis(0)->coordToPixel(0.4));
        const int x1 = int(plot->timeAxis(0)->coordToPixel(0.8));
        QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(x0, y));
        // The move event is built by hand so that it reports the left button as held down. Its
        // button() is NoButton, as Qt has it for moves; buttons() is what tells a drag from a
        // hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(x1, y + 20),
                         plot->mapToGlobal(QPointF(x1, y + 20)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
        QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(x1, y + 20));
        QCOMPARE(clicked.size(), 2);
        double from = 0, to = 0;
        // The zoom is animated, so the range is polled until its end arrives at 0.8 s, and only
        // then is the start checked. The tolerance of 0.01 s covers the cut to whole pixels in x0
        // and x1.
        QTRY_VERIFY(page.zoomedTimeRange(&from, &to) && std::abs(to - 0.8) < 0.01);
        QVERIFY(std::abs(from - 0.4) < 0.01);
    }

    void keysStepTheCursorAndTheViewFollows_data()
    {
        QTest::addColumn<QList<int>>("keys"); // key codes, Shift added as a flag bit
        QTest::addColumn<qsizetype>("row");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        constexpr int shift = int(Qt::ShiftModifier);
        // 100 rows at 0.1 s (row r at (r + 1) / 10 s), the view 2 s wide from 1 s, cursor on
        // row 10 (1.1 s).
        QTest::newRow("right") << QList<int>{Qt::Key_Right} << qsizetype(11) << 1.0 << 3.0;
        // Shift makes the step ten rows: from row 10 to row 20 at 2.1 s, which is still in view,
        // so the view stays.
        QTest::newRow("shift right")
            << QList<int>{Qt::Key_Right | shift} << qsizetype(20) << 1.0 << 3.0;
        // Row 8 is at 0.9 s, before the view's start of 1.0 s. The view moves just far enough to
        // show it and keeps its width of 2 s.
        QTest::newRow("left out of view")
            << QList<int>{Qt::Key_Left, Qt::Key_Left} << qsizetype(8) << 0.9 << 2.9;
        // A page is the width of the view: 2 s at 0.1 s a row are 20 rows, so row 30 at 3.1 s, and
        // the view's end follows to there.
        QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << qsizetype(30) << 1.1 << 3.1;
        // Going back to row 10 at 1.1 s leaves the view alone, since that time is just its left
        // edge.
        QTest::newRow("page down, page up")
            << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << qsizetype(10) << 1.1 << 3.1;
        QTest::newRow("end") << QList<int>{Qt::Key_End} << qsizetype(99) << 8.0 << 10.0;
        QTest::newRow("end, home")
            << QList<int>{Qt::Key_End, Qt::Key_Home} << qsizetype(0) << 0.1 << 2.1;
        // Zooming halves the width and keeps the cursor at the same share of the view. It stands
        // 0.1 s into 2 s, so it must stand 0.05 s into 1 s: 1.1 - 0.05 = 1.05 s.
        QTest::newRow("zoom in") << QList<int>{Qt::Key_Plus} << qsizetype(10) << 1.05 << 2.05;
        // The other way the width doubles to 4 s and the cursor lies 0.2 s into it, so the view
        // starts at 1.1 - 0.2 = 0.9 s, room enough before the cursor's row.
        QTest::newRow("zoom out") << QList<int>{Qt::Key_Minus} << qsizetype(10) << 0.9 << 4.9;
        QTest::newRow("escape shows everything")
            << QList<int>{Qt::Key_Plus, Qt::Key_Escape} << qsizetype(10) << 0.1 << 10.0;
    }
    void keysStepTheCursorAndTheViewFollows()
    {
        QFETCH(QList<int>, keys);
        ChartPageFixture f([](LogTable &table) {
            for (int r = 0; r < 100; ++r) {
                const qsizetype i = table.insert();
                table.setInt(i, LogTable::RecordNumber, r + 1);
                table.setFloat(i, LogTable::LogTime, (r + 1) / 10.0);
                table.setInt(i, LogTable::RPM, 1000 + r);
            }
            table.post();
        });
        ChartPage &page = f.page;
        layOut(page);
        FourBandPlot *plot = page.chart();
        // The view is set before the row is selected. Row 10 at 1.1 s lies inside it, so the
        // selection doesn't move the view the table starts from.
        plot->timeAxis(0)->setRange(1.0, 3.0);
        page.selectRow(10);
        // The spy is made after selectRow, so it holds only what the keys bring about.
        QSignalSpy moved(&page, &ChartPage::rowClicked);
        plot->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        for (int k : keys) {
            // One int carries both parts: the Shift bit lies outside the key codes used here, so
            // masking gives back the modifier and the key.
            const auto mods = Qt::KeyboardModifiers(k & int(Qt::ShiftModifier));
            QTest::keyClick(plot, Qt::Key(k & ~int(Qt::ShiftModifier)), mods);
        }
        QTEST(page.cursorRow(), "row");
        // The zoom keys and Escape leave the row as it is, so there may be no signal to look at.
        if (!moved.isEmpty()) // the grid follows every step
            QCOMPARE(moved.last().at(0).value<qsizetype>(), page.cursorRow());
        QFETCH(double, from);
        QFETCH(double, to);
        const QCPRange view = plot->timeAxis(0)->range();
        QVERIFY2(std::abs(view.lower - from) < 1e-9 && std::abs(view.upper - to) < 1e-9,
                 qPrintable(QStringLiteral("%1 .. %2").arg(view.lower).arg(view.upper)));
    }

    void aComparedLogSitsAtItsOffsetInTheReadoutAndTheStatistics()
    {
        QTemporaryDir dir;
        // The other run: the same times, 100 rpm more, no load column values.
        LogTable other;
        // Each value is the sample's RPM plus 100, so a number in the readout or the statistics
        // tells which of the two runs it came from.
        const int rpms[] = {1100, 2100, 3600, 3100, 2600};
        for (int r = 0; r < 5; ++r) {
            const qsizetype i = other.insert();
            other.setInt(i, LogTable::RecordNumber, r + 1);
            other.setFloat(i, LogTable::LogTime, (r + 1) * 0.2);
            other.setInt(i, LogTable::RPM, rpms[r]);
            other.setFloat(i, LogTable::FR1, 13.5);
        }
        other.post();
        const QString path = dir.filePath(QStringLiteral("other.TLG"));
        // compareWith takes a path, so the second run goes through a real file in the temporary
        // folder, which is removed with its contents when the test ends.
        QVERIFY(DataLogData().saveToFile(other, path).ok());

        ChartPageFixture f;
        ChartPage &page = f.page;
        layOut(page);
        QVERIFY(page.compareWith(path));
        QVERIFY(page.comparing());
        QVERIFY(page.findChild<QAction *>("ComparisonOffsetAction")->isVisible());
        QCOMPARE(page.chart()->comparisonTrace(0)->pen().style(), Qt::DashLine);
        // Set through the field and read from the page, to show that the two are connected.
        page.findChild<QDoubleSpinBox *>("ComparisonOffset")->setValue(0.2);
        QCOMPARE(page.comparisonOffset(), 0.2);

        // At 0.6 s the compared run shows its record of 0.4 s.
        page.selectRow(2);
        // The offset is taken off the cursor's time to get the compared log's own time: 0.6 - 0.2
        // = 0.4 s, its row 1 with 2100 rpm. Each field then gives this log's value, a bar and the
        // other one's, with a dash for a channel the other run lacks.
        QCOMPARE(page.comparedCursorRow(), 1);
        QCOMPARE(page.findChild<QLabel *>("CursorReadout")->text(),
                 QStringLiteral("Time 0.6   RPM 03500 | 02100 rpm   Load 0097 | - kPa   "
                                "Lamda 1 14.70 | 13.50 AFR   Throttle Position 45.00 | - %"));

        // A at 0.4 s and B at 1.0 s: the compared rows of 0.2 to 0.8 s.
        page.placeCursorA(1);
        page.placeCursorB(4);
        const RangeStatistics mine = page.bandStatistics(0);
        const RangeStatistics theirs = page.comparedBandStatistics(0);
        QCOMPARE(mine.values, qsizetype(4));
        TQ_COMPARE_EXACT(mine.mean, (2000.0 + 3500.0 + 3000.0 + 2500.0) / 4);
        QCOMPARE(theirs.values, qsizetype(4));
        TQ_COMPARE_EXACT(theirs.minimum, 1100.0);
        TQ_COMPARE_EXACT(theirs.maximum, 3600.0);
        // The compared rows are 0 to 3, one row earlier than this log's rows 1 to 4: 9900 / 4 =
        // 2475, against 11000 / 4 = 2750 for this log.
        TQ_COMPARE_EXACT(theirs.mean, (1100.0 + 2100.0 + 3600.0 + 3100.0) / 4);
        TQ_COMPARE_EXACT(theirs.timeSpan, 0.8 - 0.2);
        QVERIFY(page.findChild<QLabel *>("CursorStatistics")->text().contains(u"compared: min"));

        // Alt+drag moves the compared run along the time axis.
        FourBandPlot *plot = page.chart();
        const int y = plot->band(0)->rect().center().y();
        const int x0 = int(plot->timeAxis(0)->coordToPixel(0.4));
        const int x1 = int(plot->timeAxis(0)->coordToPixel(0.6));
        // The mouse moves by whole pixels, so the distance is read back from the two pixel
        // positions. It is close to 0.2 s but seldom equal to it, and the check below allows only
        // 1e-12.
        const double moved =
            plot->timeAxis(0)->pixelToCoord(x1) - plot->timeAxis(0)->pixelToCoord(x0);
        QTest::mousePress(plot, Qt::LeftButton, Qt::AltModifier, QPoint(x0, y));
        // Alt has to be on the move as well as on the press and the release, or the drag would not
        // look like one with Alt held.
        QMouseEvent move(QEvent::MouseMove, QPointF(x1, y), plot->mapToGlobal(QPointF(x1, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
        QCoreApplication::sendEvent(plot, &move);
        QTest::mouseRelease(plot, Qt::LeftButton, Qt::AltModifier, QPoint(x1, y));
        QVERIFY(std::abs(page.comparisonOffset() - (0.2 + moved)) < 1e-12);
        QVERIFY(!page.zoomedTimeRange(nullptr, nullptr)); // no zoom came of the drag

        // A text log is imported as File > Import does.
        const QString csv = dir.filePath(QStringLiteral("other.csv"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("LogTime;RPM\n0.2;1234\n0.4;2345\n");
        }
        QVERIFY(page.compareWith(csv));
        // The drag above left an offset. With none, row 1 at 0.4 s meets the second record of the
        // text log, 2345 rpm.
        page.setComparisonOffset(0.0);
        page.selectRow(1);
        QVERIFY2(page.findChild<QLabel *>("CursorReadout")->text().contains(u"RPM 02000 | 02345"),
                 qPrintable(page.findChild<QLabel *>("CursorReadout")->text()));

        page.removeComparison();
        QVERIFY(!page.comparing());
        QVERIFY(!page.chart()->hasComparison());
        QVERIFY(!page.findChild<QAction *>("ComparisonOffsetAction")->isVisible());
    }

    void rowsAFilterLeavesOutAreShadedAndNotCounted()
    {
        ChartPageFixture f;
        ChartPage &page = f.page;
        layOut(page);
        // One flag for each row, 1 for a row that is kept. The statistics leave out the 3500 rpm
        // of row 2: 8500 / 4 = 2125.
        page.setRowFilter({1, 1, 0, 1, 1}); // the row of 0.6 s is left out
        page.placeCursorA(0);
        page.placeCursorB(4);
        const RangeStatistics s = page.bandStatistics(0);
        QCOMPARE(s.values, qsizetype(4));
        TQ_COMPARE_EXACT(s.mean, (1000.0 + 2000.0 + 3000.0 + 2500.0) / 4);
        FourBandPlot *plot = page.chart();
        plot->replot(QCustomPlot::rpImmediateRefresh);
        const QImage image = plot->toPixmap().toImage();
        // Three pixels below the top of the Load band is clear of its trace, since that axis
        // reaches up to 400 and the sample's loads stay far lower.
        const int y = plot->band(1)->rect().top() + 3;
        const QRgb grey = qRgb(225, 225, 225);
        // A row's shading runs from its own time towards the next row: 0.7 s is grey for the row
        // of 0.6 s, while 0.5 s belongs to the row before it. The amber checks below read rows 1
        // and 3 at 0.5 and 0.9 s for the same reason.
        QCOMPARE(image.pixel(int(plot->timeAxis(0)->coordToPixel(0.7)), y), grey);
        QVERIFY(image.pixel(int(plot->timeAxis(0)->coordToPixel(0.5)), y) != grey);
        // An empty list takes the filter away, so all five rows count again.
        page.setRowFilter({});
        QCOMPARE(page.bandStatistics(0).values, qsizetype(5));

        // Rows picked on the analysis page are shaded amber, every one of them, not only the
        // first; a refresh of the data drops them.
        page.highlightRows({1, 3});
        plot->replot(QCustomPlot::rpImmediateRefresh);
        const QImage picked = plot->toPixmap().toImage();
        const QRgb amber = qRgb(255, 225, 150);
        QCOMPARE(picked.pixel(int(plot->timeAxis(0)->coordToPixel(0.5)), y), amber);
        QCOMPARE(picked.pixel(int(plot->timeAxis(0)->coordToPixel(0.9)), y), amber);
        QVERIFY(picked.pixel(int(plot->timeAxis(0)->coordToPixel(0.7)), y) != amber);
        page.refreshData();
        QVERIFY(plot->highlightedRows().empty());
    }

    void selectingARowOutsideTheZoomBringsItIntoView()
    {
        ChartPageFixture f;
        ChartPage &page = f.page;
        double from = 0, to = 0;
        QVERIFY(!page.zoomedTimeRange(&from, &to));
        // Without animation the new range is in place at once, so the next lines can compare it
        // exactly and need no waiting.
        page.chart()->zoomTo(0.2, 0.4, false);
        QVERIFY(page.zoomedTimeRange(&from, &to));
        TQ_COMPARE_EXACT(from, 0.2);
        TQ_COMPARE_EXACT(to, 0.4);
        page.selectRow(4);
        const QCPRange view = page.chart()->timeAxis(0)->range();
        QVERIFY(view.contains(1.0));
        // The view moves to the row at 1.0 s but is not widened: it stays 0.2 s wide.
        QVERIFY(std::abs(view.size() - 0.2) < 1e-12);
        page.refreshData();
        // A refresh goes back to the full time range and clears the cursor, as row numbers from
        // before may no longer fit the data.
        QVERIFY(!page.zoomedTimeRange(&from, &to));
        QCOMPARE(page.cursorRow(), -1);
    }

    void emptyTableGivesTheFourAxesAndNoLines()
    {
        ChartPageFixture f(noRows);
        ChartPage &page = f.page;
        layOut(page);
        for (int b = 0; b < kChartBands; ++b) {
            QVERIFY(page.chart()->trace(b)->lines().isEmpty());
            QVERIFY(page.chart()->valueAxis(b)->visible());
        }
        QCOMPARE(page.chart()->valueAxis(1)->range().lower, -100.0);
        double from, to;
        QVERIFY(!page.zoomedTimeRange(&from, &to));
        // Row 0 doesn't exist in an empty table, so the request leaves the page without a cursor
        // instead of one that points at nothing.
        page.selectRow(0);
        QCOMPARE(page.cursorRow(), -1);
        page.placeCursorA(0);
        QCOMPARE(page.bandStatistics(0).values, 0);
    }

    void tableChangedUnderTheChartIsReadAfresh()
    {
        ChartPageFixture f;
        ChartPage &page = f.page;
        LogTable &table = f.table;
        layOut(page);
        page.selectRow(4);
        // Growing the table moves its columns; the chart must not read the old ones.
        for (int i = 0; i < 5000; ++i) {
            // The new rows go on from 1.2 s, one step after the last sample row, so the time
            // column keeps rising.
            const qsizetype r = table.insert();
            table.setFloat(r, LogTable::LogTime, 1.2 + i * 0.2);
            table.setInt(r, LogTable::RPM, 1500);
        }
        // This replot comes between the growth and refreshData, the moment when the chart has not
        // been told of the change yet.
        page.chart()->replot(QCustomPlot::rpImmediateRefresh);
        table.post();
        page.refreshData();
        // Five sample rows and the 5000 new ones.
        QCOMPARE(page.chart()->trace(0)->dataCount(), 5005);
        table.empty();
        // There is no refreshData after empty(): the page has to drop its cursor by itself, and
        // the next replot must find no rows.
        QCOMPARE(page.cursorRow(), -1);
        page.chart()->replot(QCustomPlot::rpImmediateRefresh);
        QVERIFY(page.chart()->trace(0)->lines().isEmpty());
    }

    void markersAreLinesThroughEveryBandWithTheirNote()
    {
        ChartPageFixture f;
        ChartPage &page = f.page;
        // The later marker is given first, so the checks on the order below show that the markers
        // are sorted by time.
        page.markers()->setMarkers(
            {{0.8, QStringLiteral("wheelspin")}, {0.4, QStringLiteral("knock here")}});
        layOut(page);
        FourBandPlot *plot = page.chart();
        QCPLayer *layer = plot->layer(QStringLiteral("markers"));
        QVERIFY(layer);
        // Drawn below the cursors, and in time order.
        QVERIFY(layer->index() < plot->layer(QStringLiteral("cursors"))->index());
        QList<double> lineTimes;
        QList<QCPAxisRect *> lineBands;
        QStringList notes;
        for (QCPLayerable *l : layer->children()) {
            if (auto *line = qobject_cast<QCPItemStraightLine *>(l)) {
                QVERIFY(line->visible());
                // Two points with the same time make the line vertical.
                QCOMPARE(line->point1->key(), line->point2->key());
                lineTimes << line->point1->key();
                lineBands << line->clipAxisRect();
            } else if (auto *text = qobject_cast<QCPItemText *>(l)) {
                notes << text->text();
                QCOMPARE(text->position->key(), text == plot->markerTags().at(0) ? 0.4 : 0.8);
            }
        }
        const QList<QCPAxisRect *> bands{plot->band(0), plot->band(1), plot->band(2),
                                         plot->band(3)};
        // One line for each of the four bands, marker by marker: the bands run from top to bottom
        // at 0.4 s and then again at 0.8 s.
        QCOMPARE(lineTimes, (QList<double>{0.4, 0.4, 0.4, 0.4, 0.8, 0.8, 0.8, 0.8}));
        QCOMPARE(lineBands, bands + bands);
        QCOMPARE(notes, (QStringList{"knock here", "wheelspin"}));

        // M at the cursor adds one between them; the list shows all three in time order.
        double askedAt = 0;
        // This stands in for asking the user, so the M key gets its note without a dialog that
        // would hold up the test. It also records the time it was asked for.
        page.markers()->askMarkerNote = [&](double t) {
            askedAt = t;
            return QStringLiteral("shift");
        };
        page.selectRow(2);
        plot->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTest::keyClick(plot, Qt::Key_M);
        TQ_COMPARE_EXACT(askedAt, 0.6);
        auto *list = page.findChild<QListWidget *>(QStringLiteral("MarkerList"));
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(1)->text(), QStringLiteral("0.6 s  shift"));
        // A marker takes five items, four lines and a note: 3 * 5 = 15.
        QCOMPARE(layer->children().size(), 15);
    }
    void typingAnOffsetInTheFieldSetsIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("shown");
        // The field shows three decimals and the unit whatever was typed. The cases cover fewer
        // decimals than that, a negative offset, and all three decimals in use.
        QTest::newRow("2.5") << "2.5" << 2.5 << "2.500 s";
        QTest::newRow("-15.4") << "-15.4" << -15.4 << "-15.400 s";
        QTest::newRow("0.125") << "0.125" << 0.125 << "0.125 s";
    }

    void typingAnOffsetInTheFieldSetsIt()
    {
        QFETCH(QString, typed);
        QFETCH(double, offset);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        const QString path = saveQuarterSecondLog(dir);
        QVERIFY(!path.isEmpty());
        ChartPageFixture f;
        ChartPage &page = f.page;
        layOut(page);
        QVERIFY(page.compareWith(path));
        auto *box = page.findChild<QDoubleSpinBox *>("ComparisonOffset");
        QVERIFY(box);
        QVERIFY(!box->accessibleName().isEmpty());
        box->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // Selecting everything first makes the typed text replace what the field shows instead of
        // being added to it.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        // Set as typed, every digit of it, before the field is left.
        TQ_COMPARE_EXACT(page.comparisonOffset(), offset);
        TQ_COMPARE_EXACT(page.chart()->comparisonOffset(), offset);
        // Return only tidies the text, 2.5 to 2.500 s: the value set while typing must not change.
        QTest::keyClick(box, Qt::Key_Return);
        TQ_COMPARE_EXACT(page.comparisonOffset(), offset);
        QCOMPARE(box->text(), shown);
    }

    void bracketKeysMoveTheComparedLogByOneOfItsRecords()
    {
        QTemporaryDir dir;
        const QString path = saveQuarterSecondLog(dir);
        QVERIFY(!path.isEmpty());
        ChartPageFixture f; // a fifth of a second apart: the compared log's interval counts
        ChartPage &page = f.page;
        layOut(page);
        FourBandPlot *plot = page.chart();
        plot->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTest::keyClick(plot, Qt::Key_BracketRight); // nothing to move yet
        QCOMPARE(page.comparisonOffset(), 0.0);

        QVERIFY(page.compareWith(path));
        auto *box = page.findChild<QDoubleSpinBox *>("ComparisonOffset");
        // The offset is held by the page, the plot and the field, and all three must agree after
        // each key. Exact comparison works because quarters are exact in binary, so adding and
        // subtracting them leaves no rounding error.
        const auto offsetIs = [&](double expected) {
            return sameBits(page.comparisonOffset(), expected) &&
                   sameBits(plot->comparisonOffset(), expected) && sameBits(box->value(), expected);
        };
        QTest::keyClick(plot, Qt::Key_BracketRight);
        QVERIFY2(offsetIs(0.25), qPrintable(QString::number(page.comparisonOffset(), 'g', 17)));
        // Shift moves by ten records: 0.25 + 10 * 0.25 = 2.75 s.
        QTest::keyClick(plot, Qt::Key_BracketRight, Qt::ShiftModifier);
        QVERIFY(offsetIs(2.75));
        // Shift+[ arrives as { on many layouts: ten records back as well.
        QTest::keyClick(plot, Qt::Key_BraceLeft, Qt::ShiftModifier);
        QVERIFY(offsetIs(0.25));
        QTest::keyClick(plot, Qt::Key_BracketLeft);
        QVERIFY(offsetIs(0.0));
        QTest::keyClick(plot, Qt::Key_BracketLeft);
        QVERIFY(offsetIs(-0.25));
        // The readout follows: at 0.6 s the compared log is at 0.6 + 0.25 = 0.85 s, nearest its
        // row of 0.75 s (1200 rpm).
        page.selectRow(2);
        QCOMPARE(page.comparedCursorRow(), 2);
        QVERIFY2(page.findChild<QLabel *>("CursorReadout")->text().contains(u"RPM 03500 | 01200"),
                 qPrintable(page.findChild<QLabel *>("CursorReadout")->text()));
    }

    void theBandsAxesAndValuesCarryTheirUnits()
    {
        ChartPageFixture f;
        ChartPage &page = f.page;
        FourBandPlot *plot = page.chart();
        // The labels are read anew at each call, so one helper serves before and after each change
        // of units.
        const auto labels = [plot] {
            QStringList out;
            for (int b = 0; b < kChartBands; ++b)
                out << plot->valueAxis(b)->label();
            return out;
        };
        QCOMPARE(labels(), (QStringList{"rpm", "kPa", "AFR", "%"}));
        // The legend's titles stay the channels' texts.
        QCOMPARE(page.traceTitle(1), QStringLiteral("Load"));

        page.setUnits({2, 1, true});
        // Only bands with a choice of units change: Load and Lamda 1 get new labels, rpm and %
        // stay. Band 0 below shows that a channel applied later takes the chosen units too.
        QCOMPARE(labels(), (QStringList{"rpm", "bar", QStringLiteral("\u03bb"), "%"}));
        ChannelRanges ranges;
        page.ApplyChannel(0, chWaterTemp, ranges.at(chWaterTemp));
        QCOMPARE(plot->valueAxis(0)->label(), QStringLiteral("\u00b0F"));
        page.ApplyChannel(0, chIgnition, ranges.at(chIgnition));
        QCOMPARE(page.bandUnit(0), QStringLiteral("\u00b0BTDC"));
        // Half of each sample RPM. The null flags are bits, so one 64-bit word covers the five
        // rows, and zero means that none is missing. The callback holds both vectors by reference,
        // so they must live for as long as the page reads band 3.
        std::vector<double> half{500, 1000, 1750, 1500, 1250};
        std::vector<std::uint64_t> noNulls{0};
        page.applyDerivedChannel(
            3, 0, QStringLiteral("Half"), {0, 2000}, QString(),
            [&] { return ChannelColumn(half, noNulls); }, QStringLiteral("g/s"));
        QCOMPARE(plot->valueAxis(3)->label(), QStringLiteral("g/s"));
        // New units leave a math channel's own.
        page.setUnits({0, 0, false});
        QCOMPARE(labels(), (QStringList{QStringLiteral("\u00b0BTDC"), "kPa", "AFR", "g/s"}));
        // Row 2 has no ignition value, so that field is a dash without its unit, while the derived
        // channel shows 1750 with the unit it was given.
        page.selectRow(2);
        QCOMPARE(page.findChild<QLabel *>("CursorReadout")->text(),
                 QStringLiteral("Time 0.6   Ignition Timing -   Load 0097 kPa   "
                                "Lamda 1 14.70 AFR   Half 1750 g/s"));
    }

    void aFilterIsCountedBesideTheReadout()
    {
        ChartPageFixture f;
        ChartPage &page = f.page;
        auto *summary = page.findChild<QLabel *>("ChartFilterSummary");
        QVERIFY(summary);
        QVERIFY(summary->isHidden());
        page.setRowFilter({0, 0, 0, 0, 0}); // a filter no row passes: all grey, and said so
        QVERIFY(!summary->isHidden());
        QCOMPARE(summary->text(), QStringLiteral("Filter: 0 of 5 rows"));
        page.setRowFilter({1, 1, 0, 1, 1});
        QCOMPARE(summary->text(), QStringLiteral("Filter: 4 of 5 rows"));
        page.setRowFilter({1, 1, 1, 1, 1}); // a filter every row passes is still a filter
        QVERIFY(!summary->isHidden());
        QCOMPARE(summary->text(), QStringLiteral("Filter: 5 of 5 rows"));
        // An empty list means no filter and hides the label, unlike five zeros, which are a filter
        // that no row passes.
        page.setRowFilter({});
        QVERIFY(summary->isHidden());
    }
};

// The macro supplies main() and the application object that widgets need. The .moc include has to
// follow the class, because a Q_OBJECT class defined in a .cpp file gets its generated code that
// way.
QTEST_MAIN(TestChartPage)
#include "tst_ChartPage.moc"
