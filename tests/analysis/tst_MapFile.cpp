// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/FuelCorrection.h"
#include "analysis/MapFile.h"
#include "common/ExactDouble.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace tq;
using namespace tq::test;

// Checks reading, writing and correcting fuel maps held as text. The table-driven tests feed whole
// map texts to readMap and compare either the parsed axes, values and decimals or the exact error
// message. Writing is checked against literal text and then through a temporary file, from which
// each value must come back as the same double. The correction tests build a setup and a result by
// hand with oneChange, read a map whose axes match or differ, and pass them to applyCorrection,
// which fills a separate map and also the result's new values.
class TestMapFile : public QObject {
    Q_OBJECT
private slots:
    void eachSeparatorAndDecimalStyleReadsTheSameMap_data();
    void eachSeparatorAndDecimalStyleReadsTheSameMap();
    void aBadMapGetsOneMessageWithItsPlace_data();
    void aBadMapGetsOneMessageWithItsPlace();
    void aMapWrittenReadsBackAsItWas();
    void theDeadTimeStaysOutOfTheChange();
    void aMapOnOtherAxesIsRefusedNamingTheBreakpoint();
    void newValuesAreRoundedToTheMapsDecimals();
};

void TestMapFile::eachSeparatorAndDecimalStyleReadsTheSameMap_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("decimals");
    // Each row spells the same map of three X by two Y breakpoints, so one set of expected values
    // serves them all. The decimals are 2 because 44.25 needs two places, even though other cells
    // have one or none.
    QTest::newRow("comma, decimal point")
        << QByteArray("Y\\X,500,1000,1500\n-20,40.5,42,44.25\n0,50,52.5,55\n") << 2;
    // With semicolons between the cells the comma is free to be the decimal mark: 40,5 must read
    // as 40.5, not as two cells.
    QTest::newRow("semicolon, decimal comma")
        << QByteArray("Y\\X;500;1000;1500\n-20;40,5;42;44,25\n0;50;52,5;55\n") << 2;
    QTest::newRow("semicolon, decimal point")
        << QByteArray("Y\\X;500;1000;1500\n-20;40.5;42;44.25\n0;50;52.5;55\n") << 2;
    QTest::newRow("tab, decimal comma")
        << QByteArray("\t500\t1000\t1500\n-20\t40,5\t42\t44,25\n0\t50\t52,5\t55\n") << 2;
    // What a spreadsheet puts on the clipboard: tabs, CRLF, thousands grouped, a blank end.
    QTest::newRow("a paste from a spreadsheet")
        << QByteArray("RPM\t500\t1,000\t1,500\r\n-20\t40.50\t42\t44.25\r\n0\t50\t52.5\t55\r\n\r\n")
        << 2;
    // The last line has no line end and must still be read as a full row.
    QTest::newRow("quoted corner, blank line")
        << QByteArray("\"Load \\ RPM\",500,1000,1500\n\n-20,40.5,42,44.25\n0,50,52.5,55") << 2;
}

void TestMapFile::eachSeparatorAndDecimalStyleReadsTheSameMap()
{
    QFETCH(QByteArray, text);
    QFETCH(int, decimals);
    FuelMap m;
    QString error;
    QVERIFY2(readMap(text, &m, &error), qPrintable(error));
    QCOMPARE(m.x, (std::vector<double>{500, 1000, 1500}));
    QCOMPARE(m.y, (std::vector<double>{-20, 0}));
    // Row by row, with X running fastest: value(2, 0) below takes X index 2 and Y index 0, the
    // third entry.
    const std::vector<double> values{40.5, 42, 44.25, 50, 52.5, 55};
    // Must pass before the loop, which indexes m.values by the expected count.
    QCOMPARE(m.values.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        TQ_COMPARE_EXACT(m.values[i], values[i]);
    QCOMPARE(m.decimals, decimals);
    TQ_COMPARE_EXACT(m.value(2, 0), 44.25);
}

void TestMapFile::aBadMapGetsOneMessageWithItsPlace_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("not rectangular") << QByteArray("Y\\X,500,1000\n0,1,2\n50,3\n")
                                     << "line 3: the line has 2 cells, the first line 3";
    // Columns count from 1 and include the corner, so the third breakpoint is column 4.
    QTest::newRow("X not increasing")
        << QByteArray("Y\\X,500,1000,1000\n0,1,2,3\n50,3,4,5\n")
        << "line 1, column 4: the X breakpoints do not increase (1000 after 1000)";
    QTest::newRow("Y not increasing")
        << QByteArray("Y\\X,500,1000\n\n50,1,2\n0,3,4\n")
        << "line 4, column 1: the Y breakpoints do not increase (0 after 50)";
    QTest::newRow("a cell not a number") << QByteArray("Y\\X,500,1000\n0,1,2\n50,3,x4\n")
                                         << "line 3, column 3: \"x4\" is not a number";
    // The trailing tab makes a third, empty cell, so this is not reported as a line one cell
    // short.
    QTest::newRow("an empty cell") << QByteArray("Y\\X\t500\t1000\n0\t1\t\n50\t3\t4\n")
                                   << "line 2, column 3: the cell is empty";
    QTest::newRow("one value line") << QByteArray("Y\\X,500,1000\n0,1,2\n")
                                    << "line 2: the map needs at least two lines of values "
                                       "below its X breakpoints";
    QTest::newRow("nothing") << QByteArray("\n \n") << "the map holds no lines";
}

void TestMapFile::aBadMapGetsOneMessageWithItsPlace()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    FuelMap m;
    // Set before the call, so a reader that cleared or partly filled its output on failure would
    // be caught.
    m.x = {7};
    QString error;
    QVERIFY(!readMap(text, &m, &error));
    QCOMPARE(error, message);
    QCOMPARE(m.x, std::vector<double>{7}); // left as it was
}

void TestMapFile::aMapWrittenReadsBackAsItWas()
{
    FuelMap m;
    m.x = {500, 1000.5};
    m.y = {-80, 0.1};
    m.values = {0.1, 12, -3.25, 0.000125};
    const QString text = mapText(m);
    // Numbers are written in their shortest form and without an exponent, 0.000125 included. The
    // corner is never set here, yet the text starts with Y\X.
    QCOMPARE(text, QStringLiteral("Y\\X,500,1000.5\n-80,0.1,12\n0.1,-3.25,0.000125\n"));
    QCOMPARE(mapText(m, u'\t'),
             QStringLiteral("Y\\X\t500\t1000.5\n-80\t0.1\t12\n0.1\t-3.25\t0.000125\n"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.csv"));
    QString error;
    QVERIFY(writeTextFile(path, text.toUtf8(), &error));
    FuelMap back;
    QVERIFY2(readMapFile(path, &back, &error), qPrintable(error));
    QCOMPARE(back.x, m.x);
    QCOMPARE(back.y, m.y);
    for (std::size_t i = 0; i < m.values.size(); ++i)
        TQ_COMPARE_EXACT(back.values[i], m.values[i]);
    QCOMPARE(back.corner, QStringLiteral("Y\\X"));
}

namespace {

// A correction of one cell on a 2 x 2 map, as applyCorrection sees it.
CorrectionResult oneChange(double change, CorrectionSetup *setup)
{
    // The first axis value pairs are indexes 0, so cells[3] is X 2000, Y 100: 1 * 2 + 1 = 3. The
    // three other cells keep their default change, under which applyCorrection leaves the map's
    // value as it was.
    setup->xAxis = {1000, 2000};
    setup->yAxis = {0, 100};
    CorrectionResult r;
    r.xCount = r.yCount = 2;
    r.cells.resize(4);
    r.cells[3].change = change;
    return r;
}

} // namespace

void TestMapFile::theDeadTimeStaysOutOfTheChange()
{
    CorrectionSetup s;
    CorrectionResult r = oneChange(1.1, &s);
    FuelMap map;
    QString error;
    QVERIFY(readMap("Y\\X,1000,2000\n0,1.5,1.8\n100,2.5,2.9\n", &map, &error));
    FuelMap out;
    // The fourth argument is the dead time, which the factor must not scale.
    QVERIFY(applyCorrection(&r, s, map, 0.9, &out, &error));
    // 0.9 + (2.9 - 0.9) * 1.1 = 3.1, not 2.9 * 1.1 = 3.19
    TQ_COMPARE_EXACT(out.value(1, 1), nearestDouble(31, 1));
    TQ_COMPARE_EXACT(out.value(0, 1), 2.5);
    QCOMPARE(mapText(out), QStringLiteral("Y\\X,1000,2000\n0,1.5,1.8\n100,2.5,3.1\n"));
}

void TestMapFile::aMapOnOtherAxesIsRefusedNamingTheBreakpoint()
{
    CorrectionSetup s;
    CorrectionResult r = oneChange(1.1, &s);
    FuelMap map, out;
    QString error;
    // As many X breakpoints as the setup has, but the second differs. The message counts them from
    // 1.
    QVERIFY(readMap("Y\\X,1000,2500\n0,1,2\n100,3,4\n", &map, &error));
    QVERIFY(!applyCorrection(&r, s, map, 0, &out, &error));
    QCOMPARE(error, QStringLiteral("the map's X breakpoint 2 is 2500, the correction's is 2000"));
    // The X axis now agrees, so the surplus Y breakpoint is what gets the map refused.
    QVERIFY(readMap("Y\\X,1000,2000\n0,1,2\n100,3,4\n200,5,6\n", &map, &error));
    QVERIFY(!applyCorrection(&r, s, map, 0, &out, &error));
    QCOMPARE(error, QStringLiteral("the map has 3 Y breakpoints, the correction 2"));
}

void TestMapFile::newValuesAreRoundedToTheMapsDecimals()
{
    CorrectionSetup s;
    CorrectionResult r = oneChange(1.1, &s);
    FuelMap map, out;
    QString error;
    // One cell with two decimals sets the precision of the whole map, so 12.34 * 1.1 = 13.574
    // becomes 13.57.
    QVERIFY(readMap("Y\\X,1000,2000\n0,1,2\n100,3,12.34\n", &map, &error));
    QVERIFY(applyCorrection(&r, s, map, 0, &out, &error));
    TQ_COMPARE_EXACT(out.value(1, 1), nearestDouble(1357, 2)); // 13.574
    // applyCorrection also writes to the result it is given: newValue holds the rounded value, the
    // same as the output map, and an unchanged cell gets the map's own value.
    TQ_COMPARE_EXACT(r.cells[3].newValue, nearestDouble(1357, 2));
    TQ_COMPARE_EXACT(r.cells[0].newValue, 1.0);
}

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestMapFile)
#include "tst_MapFile.moc"
