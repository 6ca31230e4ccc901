// SPDX-License-Identifier: GPL-3.0-or-later
// The Fuel correction page offscreen: a pasted map gives a new map, Ctrl+C copies it as the
// literal tab-separated text, a cell click chooses its rows, a setting brings the page up to
// date without a button, and a locked cell keeps its value.
#include "analysis/MathChannels.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"
#include "ui/analysis/FuelCorrectionPage.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace tq;

// Drives the Fuel correction page through its widgets and its methods and reads back the texts of
// its tables. Page puts a small log from fillLog() under math channels and shows the page on them;
// most expected numbers follow from that log and from kMap. A cell's correction is the measured
// ratio over the target, 16.17 / 14.7 or +10 %, and its new value is the old one times that, 50 to
// 55. The declaration lets the row list of a signal be read back from a spy.
Q_DECLARE_METATYPE(std::vector<qsizetype>)

namespace {

// Rows 1-6 steady and warm at (2000 RPM, load 0), 10 % lean against 14.7; row 6 rich at
// (1000, 100); row 7 beyond the axis. Before them the engine starts (a row without load), so
// the first steady row has no throttle rate to judge.
void fillLog(LogTable &t)
{
    // By row index in the table: 0 is the start, 1 to 6 are the steady rows, 7 is the rich one
    // (13.23 / 14.7, or -10 %) and 8 lies at 4000 RPM, past the last breakpoint of kMap. The row
    // lists expected from rowsChosen use these indexes, which are one less than the record
    // numbers.
    const struct {
        double time;
        int rpm;
        double load, fr1;
    } rows[] = {{100.0, 2000, 0, 16.17},   {100.1, 2000, 0, 16.17}, {100.2, 2000, 0, 16.17},
                {100.3, 2000, 0, 16.17},   {100.4, 2000, 0, 16.17}, {100.5, 2000, 0, 16.17},
                {100.6, 1000, 100, 13.23}, {100.7, 4000, 50, 14.7}};
    int n = 0;
    {
        const qsizetype i = t.insert(); // the start
        t.setInt(i, LogTable::RecordNumber, ++n);
        t.setFloat(i, LogTable::LogTime, 0.0);
        // Pressure is left unset here; that is what keeps this row out of the cells.
        t.setInt(i, LogTable::RPM, 800);
    }
    for (const auto &r : rows) {
        const qsizetype i = t.insert();
        t.setInt(i, LogTable::RecordNumber, ++n);
        t.setFloat(i, LogTable::LogTime, r.time);
        t.setInt(i, LogTable::RPM, r.rpm);
        t.setFloat(i, LogTable::Pressure, r.load);
        t.setFloat(i, LogTable::FR1, r.fr1);
        t.setFloat(i, LogTable::TPS, 10);
        t.setFloat(i, LogTable::InjMS, 2);
        t.setFloat(i, LogTable::WTemp, 85);
    }
    t.post();
}

// The members are built in this order and destroyed in reverse, so the page goes before the math
// channels it was given, and those before the table.
struct Page {
    LogTable table;
    std::unique_ptr<MathChannels> math;
    std::unique_ptr<FuelCorrectionPage> page;
    Page()
    {
        fillLog(table);
        math = std::make_unique<MathChannels>(table);
        page = std::make_unique<FuelCorrectionPage>(*math);
        page->resize(1200, 700);
        page->show();
    }
    template <typename T> T *find(const char *name) const
    {
        T *w = page->findChild<T *>(QLatin1String(name));
        // Ends the whole run with the name, rather than let a test go on with a null pointer after
        // a widget was renamed.
        if (!w)
            qFatal("no %s", name);
        return w;
    }
    // The text a cell displays, row first and then column: (0, 1) is the first load at the second
    // RPM breakpoint.
    QString shown(const char *table, int row, int column) const
    {
        const QAbstractItemModel *m = find<QTableView>(table)->model();
        return m->data(m->index(row, column)).toString();
    }
};

// The first line holds the RPM breakpoints and the first column the loads. The cell at 2000 RPM
// and load 0, where the steady rows fall, is 50.
const QByteArray kMap = "Y\\X\t1000\t2000\t3000\n0\t40.0\t50.0\t60.0\n100\t45.0\t55.0\t65.0\n";

} // namespace

class TestFuelCorrectionPage : public QObject {
    Q_OBJECT
private slots:
    // Fixes the decimal point, so that texts such as "+10.0" compare equal whatever the system's
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void aPastedMapGivesANewMapAndCtrlCCopiesIt()
    {
        Page p;
        QGuiApplication::clipboard()->setText(QString::fromLatin1(kMap));
        QTest::mouseClick(p.find<QPushButton>("FuelPasteMapButton"), Qt::LeftButton);
        QCOMPARE(p.find<QLineEdit>("FuelXAxis")->text(), QStringLiteral("1000,2000,3000"));
        QCOMPARE(p.find<QLineEdit>("FuelYAxis")->text(), QStringLiteral("0,100"));
        QVERIFY(p.page->newMap());
        QCOMPARE(p.shown("FuelPercentTable", 0, 1), QStringLiteral("+10.0"));
        // With no correction to apply, the new map keeps the old 45 in this cell.
        QCOMPARE(p.shown("FuelPercentTable", 1, 0), QStringLiteral("-")); // one row: too few
        QCOMPARE(p.shown("FuelNewMapTable", 0, 1), QStringLiteral("55"));
        QCOMPARE(p.shown("FuelNewMapTable", 1, 0), QStringLiteral("45"));
        QCOMPARE(p.shown("FuelCoverageTable", 0, 1), QStringLiteral("5"));
        // The steady rows but the first: 5 used, the first removed by the throttle rule.
        QCOMPARE(p.find<QLabel>("FuelRuleCount1")->text(), QStringLiteral("1"));
        QCOMPARE(p.find<QLabel>("FuelRuleCount5")->text(), QStringLiteral("0")); // 100 s on

        // The pasted map is still on the clipboard; cleared, it cannot be taken for the result of
        // the copy.
        QGuiApplication::clipboard()->clear();
        QTableView *view = p.find<QTableView>("FuelPercentTable");
        view->setFocus();
        QTest::keySequence(view, QKeySequence::Copy);
        // The copy is made from the percent table, yet it gives the new map: 50 has become 55, and
        // the numbers carry no padding zeros.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Y\\X\t1000\t2000\t3000\n0\t40\t55\t60\n100\t45\t55\t65\n"));
    }

    void aBadPasteChangesNothingAndSaysWhere()
    {
        Page p;
        QVERIFY(p.page->setMapText(kMap));
        // Commas separate the cells here, and the last line is one cell short. The map read before
        // must stay whole, both in currentMap() and in the axis fields.
        QVERIFY(!p.page->setMapText("Y\\X,1000,2000\n0,1,2\n100,3\n"));
        QCOMPARE(p.page->message(), QStringLiteral("The map was not read: line 3: the line has 2 "
                                                   "cells, the first line 3"));
        QVERIFY(p.find<QLabel>("FuelMessage")->isVisibleTo(p.page.get()));
        QCOMPARE(p.page->currentMap()->xCount(), 3);
        QCOMPARE(p.find<QLineEdit>("FuelXAxis")->text(), QStringLiteral("1000,2000,3000"));
    }

    void aCellClickChoosesItsRows()
    {
        Page p;
        QVERIFY(p.page->setMapText(kMap));
        QSignalSpy chosen(p.page.get(), &FuelCorrectionPage::rowsChosen);
        QTableView *view = p.find<QTableView>("FuelPercentTable");
        // visualRect() is in the viewport's coordinates, so the click has to go to the viewport
        // and not to the view.
        const QRect cell = view->visualRect(view->model()->index(0, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(chosen.size(), 1);
        // Row 1, the first steady row, is missing: the throttle rule removed it, so it is not
        // among the cell's rows.
        QCOMPARE(chosen.front().front().value<std::vector<qsizetype>>(),
                 (std::vector<qsizetype>{2, 3, 4, 5, 6}));
    }

    void aSettingBringsThePageUpToDateWithoutAButton()
    {
        Page p;
        QVERIFY(p.page->setMapText(kMap));
        // Here the column comes first: this is the cell that shown() reads as row 1, column 0. It
        // holds a single row, too few until the two limits below are lowered.
        QCOMPARE(p.page->result().cell(0, 1).confidence, Confidence::None);
        p.find<QSpinBox>("FuelMinHits")->setValue(1);
        p.find<QDoubleSpinBox>("FuelMinWeight")->setValue(0);
        // The page follows a changed field from the event loop, so the first check waits. The new
        // map is then read without waiting, as it must change in the same update: 45 x 0.9 = 40.5.
        QTRY_COMPARE(p.shown("FuelPercentTable", 1, 0), QStringLiteral("-10.0"));
        QCOMPARE(p.shown("FuelNewMapTable", 1, 0), QStringLiteral("40.5"));
        // The throttle rule off: the first steady row counts too.
        p.find<QCheckBox>("FuelRule1")->setChecked(false);
        QTRY_COMPARE(p.shown("FuelCoverageTable", 0, 1), QStringLiteral("6"));
        // A rule that is off shows no count at all, not a 0.
        QCOMPARE(p.find<QLabel>("FuelRuleCount1")->text(), QString());
        // The target in lambda while the ratios are shown as lambda: 1 is 14.7.
        p.page->setAirFuel({true, 14.7});
        QCOMPARE(p.find<QLineEdit>("FuelTarget")->text(), QStringLiteral("1"));
        // Brings the tables up to date at once, so no waiting is needed. The correction stays +10
        // %, because the ratios and the target are both divided by 14.7.
        p.page->recompute();
        QCOMPARE(p.shown("FuelPercentTable", 0, 1), QStringLiteral("+10.0"));
    }

    void aLockedCellKeepsItsValue()
    {
        Page p;
        QVERIFY(p.page->setMapText(kMap));
        // The column comes first here and the row first in shown(), so (1, 0) and (0, 1) are the
        // same cell. The tables are read straight after, so locking must update them before it
        // returns.
        p.page->setCellLocked(1, 0, true);
        QCOMPARE(p.shown("FuelPercentTable", 0, 1), QStringLiteral("locked"));
        QCOMPARE(p.shown("FuelNewMapTable", 0, 1), QStringLiteral("50"));
        p.page->setCellLocked(1, 0, false);
        QCOMPARE(p.shown("FuelNewMapTable", 0, 1), QStringLiteral("55"));
    }

    void everyControlWithoutTextHasAnAccessibleName()
    {
        Page p;
        // The search goes down through all levels, so it also finds the editors inside spin boxes
        // and combo boxes. Those are passed over below, as the box around them is checked itself.
        for (QWidget *w : p.page->findChildren<QWidget *>()) {
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) ||
                qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QTableView *>(w) ||
                qobject_cast<QListWidget *>(w)) {
                if (w->parentWidget() && qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                    continue; // a spin box's own line edit
                if (w->parentWidget() && qobject_cast<QComboBox *>(w->parentWidget()))
                    continue;
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            }
        }
    }

    void anAddedLogSumsIntoTheCellsAndCanBeRemoved()
    {
        Page p;
        QVERIFY(p.page->setMapText(kMap));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("second.tlg"));
        LogTable second;
        fillLog(second);
        QVERIFY(DataLogData().saveToFile(second, file).ok());
        QVERIFY(p.page->addLogFile(file));
        auto *logs = p.find<QListWidget>("FuelLogs");
        QCOMPARE(logs->count(), 2);
        // Of the 9 rows, the start, the first steady row and the one at 4000 RPM drop out; the
        // five steady rows and the rich one remain.
        QCOMPARE(logs->item(1)->text(), QStringLiteral("second.tlg: 9 rows, 6 used"));
        QCOMPARE(p.shown("FuelCoverageTable", 0, 1), QStringLiteral("10"));
        QCOMPARE(p.shown("FuelPercentTable", 1, 0), QStringLiteral("-")); // 2 rows: too few
        p.page->removeLog(0);
        QCOMPARE(logs->count(), 1);
        // Both logs hold the same rows, so one log left means 5 again, whichever it is.
        QCOMPARE(p.shown("FuelCoverageTable", 0, 1), QStringLiteral("5"));
        // A file that cannot be read gives false and a message that begins with its path, and adds
        // nothing to the list.
        QVERIFY(!p.page->addLogFile(dir.filePath(QStringLiteral("none.tlg"))));
        QVERIFY(p.page->message().startsWith(dir.filePath(QStringLiteral("none.tlg"))));
        QCOMPARE(logs->count(), 1);
    }

    // A log of fuel steps every 2 s at 3000 rpm, read through a sensor 0.3 s late (a dead time,
    // no lag): "From the log" puts the measured delay in the field.
    void theDelayCanBeMeasuredFromTheLog()
    {
        LogTable t;
        for (int k = 0; k < 200; ++k) {
            // Twenty rows lean, then twenty rich, at 0.1 s a row. The injection time changes at
            // row 20 and the ratio at row 23.
            const auto rich = [](int row) { return (row / 20) % 2 == 1; };
            const qsizetype i = t.insert();
            t.setInt(i, LogTable::RecordNumber, k + 1);
            t.setFloat(i, LogTable::LogTime, k / 10.0);
            t.setInt(i, LogTable::RPM, 3000);
            t.setFloat(i, LogTable::InjMS, rich(k) ? 4.5 : 3.0);
            t.setFloat(i, LogTable::FR1, k >= 3 && rich(k - 3) ? 13.0 : 14.7);
        }
        t.post();
        MathChannels math(t);
        FuelCorrectionPage page(math);
        auto *delay = page.findChild<QLineEdit *>(QStringLiteral("FuelDelay"));
        auto *measure = page.findChild<QPushButton *>(QStringLiteral("FuelMeasureDelayButton"));
        QVERIFY(delay && measure);
        measure->click();
        // The ratio still has its old value 0.2 s after the step and its new one at 0.3 s; 63 % of
        // the way between the two samples is 0.263, a little under the 0.3 s built into the log.
        QCOMPARE(delay->text(), QStringLiteral("0.263")); // 0.2 s plus 63 % of the next row
        LogTable empty;
        MathChannels none(empty);
        FuelCorrectionPage nothing(none);
        nothing.findChild<QPushButton *>(QStringLiteral("FuelMeasureDelayButton"))->click();
        QCOMPARE(nothing.findChild<QLineEdit *>(QStringLiteral("FuelDelay"))->text(),
                 QStringLiteral("0")); // nothing measured: left as it was
    }

    void ctrlCWithoutAMapCopiesThePercentTable()
    {
        Page p;
        p.find<QLineEdit>("FuelXAxis")->setText(QStringLiteral("1000,2000,3000"));
        p.find<QLineEdit>("FuelYAxis")->setText(QStringLiteral("0,100"));
        p.page->recompute();
        QTableView *view = p.find<QTableView>("FuelCoverageTable");
        // The key goes to the coverage table, but the percent table is what is copied. Its "+10.0"
        // becomes a plain 10, and cells without a correction are left blank.
        QTest::keySequence(view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Y\\X\t1000\t2000\t3000\n0\t\t10\t\n100\t\t\t\n"));
        // Breakpoints that do not read: the message, empty views, and nothing to crash on.
        p.find<QLineEdit>("FuelXAxis")->setText(QStringLiteral("3000,2000"));
        p.page->recompute();
        QVERIFY(p.page->message().startsWith(QStringLiteral("X breakpoints: ")));
        QCOMPARE(view->model()->rowCount(), 0);
        QTest::keySequence(view, QKeySequence::Copy);
    }

    void theOpenLogIsListedWithItsRows()
    {
        Page p;
        auto *logs = p.find<QListWidget>("FuelLogs");
        QCOMPARE(logs->count(), 1);
        // The default axes (500 to 7000 RPM, -80 to 100 load) hold every row with a load.
        QCOMPARE(logs->item(0)->text(), QStringLiteral("Open log: 9 rows, 7 used"));
    }
};

QTEST_MAIN(TestFuelCorrectionPage)
#include "tst_FuelCorrectionPage.moc"
