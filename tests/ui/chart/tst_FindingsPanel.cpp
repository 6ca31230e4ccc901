// SPDX-License-Identifier: GPL-3.0-or-later
// The findings list beside the chart: a click goes to the stretch, findings become markers, the
// checks dialog checks what is typed.
#include "analysis/MathChannels.h"
#include "app/Prompts.h"
#include "app/UserSettings.h"
#include "store/LogTable.h"
#include "ui/analysis/HealthChecksDialog.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FindingsPanel.h"
#include "ui/main/FourBandPlot.h"
#include "ui/main/MarkerPanel.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

using namespace tq;

namespace {

// Answers no to each question and collects the notices, so no dialog opens to wait for a user
// during a test.
class NoPrompts : public Prompts {
public:
    QStringList notices;
    void notice(const QString &t) override { notices << t; }
    bool ask(const QString &) override { return false; }
};

// 40 s at 5 rows/s: lean under load from 10.0 to 11.0 s, a full-throttle pull from 20.0 to
// 23.0 s (3000 to 6000 rpm), cruising elsewhere.
void fillLog(LogTable &t)
{
    for (int k = 0; k < 200; ++k) {
        // Row k lies at (k + 1) / 5 s. Dividing by 5 makes whole seconds exact, so the limits
        // below include their end rows: 10.0 s is row 49, 11.0 s row 54, 20.0 s row 99 and 23.0 s
        // row 114.
        const double time = (k + 1) / 5.0;
        const qsizetype r = t.insert();
        t.setInt(r, LogTable::RecordNumber, k + 1);
        t.setFloat(r, LogTable::LogTime, time);
        const bool lean = time >= 10.0 && time <= 11.0;
        const bool pull = time >= 20.0 && time <= 23.0;
        t.setInt(r, LogTable::RPM, pull ? 3000 + qint64((time - 20.0) * 1000.0) : 2500);
        // The lean stretch and the pull share the same pressure, so only FR1 tells them apart:
        // 13.8 against 12.0. That keeps the pull out of the lean alarm.
        t.setFloat(r, LogTable::Pressure, lean || pull ? 40.0 : -40.0);
        t.setFloat(r, LogTable::FR1, lean ? 13.8 : pull ? 12.0 : 14.7);
        t.setFloat(r, LogTable::TPS, pull ? 100.0 : 15.0);
        t.setFloat(r, LogTable::InjMS, 3.0);
        t.setFloat(r, LogTable::BatVolts, 14.0);
        t.setFloat(r, LogTable::WTemp, 85.0);
        t.setFloat(r, LogTable::ATemp, 30.0);
    }
    t.post();
}

} // namespace

// Each test fills a table of its own and builds the panel on it. The stored checks are the one
// thing tests could pass on to each other, through the settings file.
class TestFindingsPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true); // the checks are kept in the per-user settings
        QLocale::setDefault(QLocale::c());
    }
    // Qt Test calls this before each test. The dialog test stores an edited formula, which would
    // otherwise change the findings in whatever runs next.
    void init() { QFile::remove(UserSettings().fileName()); } // the starter checks each time

    void aClickZoomsTheChartToTheFindingAndPlacesTheCursorsAtItsEnds()
    {
        LogTable table;
        fillLog(table);
        MathChannels math(table);
        NoPrompts prompts;
        ChartPage page(table);
        page.refreshData();
        FindingsPanel panel(math, 0, prompts);
        panel.attachTo(page);
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QListWidget *list = panel.findChild<QListWidget *>(QStringLiteral("FindingsList"));
        QVERIFY(list);
        QVERIFY(!list->accessibleName().isEmpty());
        QCOMPARE(
            list->item(0)->text(),
            QStringLiteral("Alarm: Lean under load: 1.0 s at 10.0 s, FR1 13.8, Pressure 40.0"));
        QCOMPARE(list->item(1)->text(),
                 QStringLiteral("Pull: 3.0 s at 20.0 s, 3000 to 6000 rpm (1000 rpm/s), FR1 12.0, "
                                "Pressure 40.0"));
        QVERIFY(list->item(2)->text().startsWith(QLatin1String("Sensor delay: ")));

        // The item must be scrolled into view first, as visualItemRect gives its place in the
        // viewport and the click is sent to that place.
        list->scrollToItem(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        double from = 0, to = 0;
        // Read straight after the click, without waiting: 10.0 - 1 = 9.0 s and 11.0 + 1 = 12.0 s.
        QVERIFY(page.zoomedTimeRange(&from, &to));
        QCOMPARE(from, 9.0); // a margin of a second either side
        QCOMPARE(to, 12.0);
        QCOMPARE(page.cursorARow(), qsizetype(49)); // 10.0 s
        QCOMPARE(page.cursorBRow(), qsizetype(54)); // 11.0 s

        // Enter on the pull goes there too.
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Return);
        // The pull from 20.0 to 23.0 s: rows 20 * 5 - 1 = 99 and 23 * 5 - 1 = 114.
        QCOMPARE(page.cursorARow(), qsizetype(99));
        QCOMPARE(page.cursorBRow(), qsizetype(114));
    }

    void selectedFindingsBecomeMarkersAndCopyGivesThePlainList()
    {
        LogTable table;
        fillLog(table);
        MathChannels math(table);
        NoPrompts prompts;
        ChartPage page(table);
        page.refreshData();
        FindingsPanel panel(math, 0, prompts);
        panel.attachTo(page);
        QListWidget *list = panel.list();
        list->item(0)->setSelected(true);
        list->item(1)->setSelected(true);
        list->item(2)->setSelected(true); // the delay summary: no stretch, no marker
        panel.findChild<QPushButton *>(QStringLiteral("AddFindingsAsMarkers"))->click();
        const QList<LogMarker> markers = page.markers()->markers();
        QCOMPARE(markers.size(), 2);
        QCOMPARE(markers[0].time, 10.0);
        QCOMPARE(markers[0].note, list->item(0)->text());
        QCOMPARE(markers[1].time, 20.0);

        panel.findChild<QPushButton *>(QStringLiteral("CopyFindings"))->click();
        const QString copied = QGuiApplication::clipboard()->text();
        // Copying takes the whole list, not just the selected findings, with a line break after
        // each item, the last one included. So there are as many breaks as items.
        QVERIFY(copied.startsWith(list->item(0)->text() + u'\n' + list->item(1)->text() + u'\n'));
        QCOMPARE(copied.count(u'\n'), list->count());
    }

    void theChecksDialogHoldsOkUntilTheListChecksAndTheListFollowsIt()
    {
        LogTable table;
        fillLog(table);
        MathChannels math(table);
        NoPrompts prompts;
        FindingsPanel panel(math, 0, prompts);
        HealthChecksDialog dialog(math, panel.checks(), 0, prompts);
        QTableWidget *t = dialog.findChild<QTableWidget *>(QStringLiteral("ChecksTable"));
        QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QCOMPARE(t->rowCount(), 6);
        QVERIFY(ok->isEnabled());
        // Row 0 is the lean check and column 1 its formula. The doubled sign can't be parsed, so
        // OK is disabled and the error names the check.
        t->item(0, 1)->setText(QStringLiteral("FR1 > > 13"));
        QVERIFY(!ok->isEnabled());
        QVERIFY(dialog.error().startsWith(QLatin1String("Lean under load: ")));
        QVERIFY(t->item(0, 1)->background().color() != QColor());
        t->item(0, 1)->setText(QStringLiteral("FR1 > 14 && Pressure > 20"));
        QVERIFY(ok->isEnabled());
        QVERIFY(dialog.error().isEmpty());

        panel.setChecks(dialog.checks());
        // The new formula matches no row: under pressure FR1 is at most 13.8, and where it is 14.7
        // the pressure is -40. The lean alarm therefore leaves the top of the list.
        QVERIFY(!panel.list()->item(0)->text().startsWith(QLatin1String("Alarm: Lean")));
        // Kept: a new panel starts from the edited list.
        FindingsPanel again(math, 0, prompts);
        QCOMPARE(again.checks()[0].formula, QStringLiteral("FR1 > 14 && Pressure > 20"));
    }
};

QTEST_MAIN(TestFindingsPanel)
#include "tst_FindingsPanel.moc"
