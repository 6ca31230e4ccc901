// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's hold on the link: the settings windows and the status query, shown as the
// menus show them (modally).
#include "../../common/WhenTrue.h"
#include "UiRig.h"

#include "app/UnitWatch.h"
#include "store/LogTable.h"

#include "link/TarnComPort.h"
#include "ui/config/TarnCheckBox.h"
#include "ui/config/frmAppSetup.h"
#include "ui/config/frmLoggerSettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace uitest;

namespace {
// Runs `act` once, when the settings window has finished the reads of its showing.
void whenRead(TfrmLoggerSettings &settings, std::function<void()> act)
{
    // The slot has to disconnect itself, but the connection exists only once connect() has
    // returned. Both sides share this holder, and the lambda's copy keeps it alive after the
    // function ends.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&settings, &TfrmLoggerSettings::readingFinished, &settings,
                                   [connection, act = std::move(act)] {
                                       // A later readingFinished, such as one from a second
                                       // showing, must not run the action again.
                                       QObject::disconnect(*connection);
                                       // Queued, so the action runs from the event loop once the
                                       // handlers of readingFinished have returned. It may
                                       // therefore close the window.
                                       QTimer::singleShot(0, act);
                                   });
}
} // namespace

// The menu handlers block while their window is open, so each test queues what the user does
// before it calls them. Results are checked after the call returns.
class TstMainWindowLink : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, so the tests do not depend on their order.
    void init() { forgetUserSettings(); }

    void logSettingsWaitForARunningStatusQuery()
    {
        // The callback gets the rig before the window makes its first query, so the stalled port
        // is already in place then.
        Rig r({}, [](Rig &rig) { rig.port->setStalled(true); }); // no unit: the window polls
        TfrmLoggerSettings settings(*r.dm, r.prompts, r.window.get());
        r.window->setSettingsWindows(nullptr, &settings);
        auto *action = r.window->findChild<QAction *>(QStringLiteral("LogSettings1"));
        QVERIFY(action->isEnabled());

        // The flag starts at the failing value: if the timer below never fired, the check after
        // the query would fail instead of passing unseen.
        bool enabledDuringQuery = true, shown = false;
        // The first event the query's wait lets through: the user picks "Log Settings".
        QTimer::singleShot(0, r.window.get(), [&] {
            enabledDuringQuery = action->isEnabled();
            // Queued before the trigger, because a settings window that did open would block
            // there. This would then run inside it, change a value and close it, so the test fails
            // on `shown` rather than hanging.
            QTimer::singleShot(0, &settings, [&] {
                if (!settings.isVisible())
                    return;
                shown = true;
                settings.findChild<TTarnCheckBox *>(QStringLiteral("cbRPM"))->click();
                settings.accept();
            });
            // QAction::trigger() does nothing while the action is disabled, and that is what keeps
            // the window closed here.
            action->trigger();
        });
        // Runs the status query to its end. Its wait processes events, which lets the timer above
        // fire in the middle of the query.
        r.window->Timer1Timer();
        QVERIFY(!enabledDuringQuery);
        QVERIFY(!shown);
        QVERIFY(r.prompts.questions.isEmpty());
        // The action is held back for the length of the query only, even when no unit was found.
        QVERIFY(action->isEnabled());
        QCOMPARE(r.find<QLabel>("Label8")->text(), QStringLiteral("NO LOGGER"));
    }

    void aUnitLostAfterTheSettingsEraseIsPolledForAgain()
    {
        Rig r;
        TfrmLoggerSettings settings(*r.dm, r.prompts, r.window.get());
        r.window->setSettingsWindows(nullptr, &settings);
        // With a unit answering at start, the buttons are enabled and the poll timer rests. The
        // end of the test expects the reverse.
        QVERIFY(r.find<QPushButton>("Button4")->isEnabled());
        auto *timer = r.find<QTimer>("Timer1");
        QVERIFY(!timer->isActive());
        // The unit confirms the erase, then stops answering.
        bool erased = false;
        // The flag is tested before it is set, so the 0x40 request still gets its answer and the
        // requests after it get an empty reply, which stands for silence. Everything before it,
        // such as the reads of the showing, is answered normally.
        r.port->setResponder([&](const QByteArray &request) -> FakeReply {
            if (erased)
                return {};
            erased = quint8(request[0]) == 0x40;
            return r.ecu.answer(request);
        });
        // One "yes" is waiting for the question that the change raises.
        r.prompts.answers = {true};
        whenRead(settings, [&] {
            settings.findChild<TTarnCheckBox *>(QStringLiteral("cbStaged"))->click();
            settings.findChild<QPushButton *>(QStringLiteral("CloseButton"))->click();
        });
        r.window->LogSettings1Click();
        QVERIFY(erased);
        QCOMPARE(r.prompts.notices, QStringList{QStringLiteral("Log has been erased.")});
        // The erase itself succeeded, so the loss shows only in what the window asks afterwards.
        // It must clear the attached state, disable the buttons and start polling again.
        QVERIFY(!r.dm->ComPort1()->UnitAttached());
        QCOMPARE(r.find<QLabel>("Label8")->text(), QStringLiteral("NO LOGGER"));
        for (const char *b : {"Button4", "Button5", "Button6"})
            QVERIFY2(!r.find<QPushButton>(b)->isEnabled(), b);
        QVERIFY(timer->isActive());
    }

    void aLineWhereEveryReplyIsNoisySaysSoBesideNoLogger()
    {
        Rig r({}, [](Rig &rig) {
            rig.port->setResponder([&rig](const QByteArray &request) {
                FakeReply reply = rig.ecu.answer(request);
                // Silence stays silence: a stray byte put before an empty reply would turn an
                // unanswered request into a noisy one.
                if (!reply.isEmpty())
                    reply.prepend({QByteArray("\xAA"), 0}); // a stray byte before every reply
                return reply;
            });
        });
        // The unit does answer, but no reply is clean, so the status is the same as with no unit.
        // Only the second label tells the two cases apart.
        QCOMPARE(r.find<QLabel>("Label8")->text(), QStringLiteral("NO LOGGER"));
        QCOMPARE(r.find<QLabel>("DownloadProgressText")->text(),
                 QStringLiteral("Every reply carried stray bytes: check the cable, the port "
                                "settings and other programs using the port."));
        QVERIFY(!r.find<QPushButton>("Button4")->isEnabled());
    }

    void okWithoutAChangeKeepsTheCommandLineDevice()
    {
        // The path is set before the port is first opened. A refusal ends the program, since a
        // QVERIFY here would leave only the lambda.
        Rig r({}, [](Rig &rig) {
            if (!rig.dm->ComPort1()->SerialPort()->setDevicePath(QStringLiteral("/dev/ttyTQ9")))
                qFatal("device path refused");
        });
        TfrmAppSetup setup(*r.dm, r.prompts, r.window.get());
        r.window->setSettingsWindows(&setup, nullptr);
        QCOMPARE(r.port->openedDevices(), QStringList{QStringLiteral("/dev/ttyTQ9")});
        // Drops the requests of the start, so the check below sees only what the dialog caused.
        r.port->clearRecord();
        // Queued first, because the handler below blocks until the dialog closes.
        QTimer::singleShot(0, r.window.get(), [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog == &setup);
            setup.findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
        });
        r.window->Commssettings1Click();
        QVERIFY(!setup.isVisible());
        QCOMPARE(r.port->openedDevices(), QStringList{QStringLiteral("/dev/ttyTQ9")});
        QVERIFY(r.port->requests().isEmpty()); // not queried again either
        QVERIFY(r.find<QPushButton>("Button4")->isEnabled());
        QCOMPARE(r.find<QLabel>("Label8")->text(),
                 QStringLiteral("Logger ready: 11-byte records at 5/s on /dev/ttyTQ9"));
    }

    void aPortChangedDuringAStatusQueryTakesEffectAfterIt()
    {
        Rig r({}, [](Rig &rig) { rig.port->setStalled(true); });
        TfrmAppSetup setup(*r.dm, r.prompts, r.window.get());
        r.window->setSettingsWindows(&setup, nullptr);
        // The count before the query, against which a reopening in the middle of it would show.
        const int opensBefore = int(r.port->openedDevices().size());
        // Starts at the failing value, so a callback that never ran cannot pass.
        bool reopenedDuringQuery = true;
        QTimer::singleShot(0, r.window.get(), [&] {
            // Queued before the call that opens the dialog and blocks. It also ends the stall, so
            // the query made on the new device gets its answers.
            QTimer::singleShot(0, &setup, [&] {
                r.port->setStalled(false);
                setup.findChild<QComboBox *>(QStringLiteral("DeviceCombo"))
                    ->setCurrentText(QStringLiteral("/dev/ttyTQ4"));
                setup.findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
            });
            r.window->Commssettings1Click(); // the menu item stays usable during a query
            // The dialog has closed with OK by now, but the interrupted query is still on the
            // stack. The port must not have been opened anew beneath it.
            reopenedDuringQuery = int(r.port->openedDevices().size()) != opensBefore;
        });
        r.window->Timer1Timer();
        QVERIFY(!reopenedDuringQuery);
        QCOMPARE(r.port->openedDevices().constLast(), QStringLiteral("/dev/ttyTQ4"));
        // Only a query after the reopening can have attached the unit, as the port was stalled
        // until then.
        QVERIFY(r.dm->ComPort1()->UnitAttached());
        QVERIFY(r.find<QPushButton>("Button4")->isEnabled());
    }

    void aLoggerUnpluggedWhileIdleIsNoticedAndPolledFor()
    {
        Rig r;
        auto *status = r.find<QLabel>("Label8");
        auto *watch = r.find<QTimer>("UnitWatchTimer");
        auto *timer1 = r.find<QTimer>("Timer1");
        const QString device = r.port->openedDevices().constLast();
        QCOMPARE(status->text(),
                 QStringLiteral("Logger ready: 11-byte records at 5/s on %1").arg(device));
        QVERIFY(watch->isActive());
        QCOMPARE(watch->interval(), 5000);
        QVERIFY(!timer1->isActive());

        // Still there: one read of the log rate, and the line follows a changed rate.
        r.ecu.memory[4036] = 10;
        r.port->clearRecord();
        // Called directly instead of waiting out the 5000 ms interval.
        r.window->unitWatch()->check();
        QCOMPARE(r.port->requests().size(), 1);
        QCOMPARE(status->text(),
                 QStringLiteral("Logger ready: 11-byte records at 10/s on %1").arg(device));

        // Unplugged: the read goes unanswered, the status query runs and finds no logger.
        r.port->setStalled(true);
        // A single unanswered read is enough to set off the full status query.
        r.window->unitWatch()->check();
        QCOMPARE(status->text(), QStringLiteral("NO LOGGER"));
        for (const char *b : {"Button4", "Button5", "Button6"})
            QVERIFY2(!r.find<QPushButton>(b)->isEnabled(), b);
        QVERIFY(!r.dm->ComPort1()->UnitAttached());
        QVERIFY(timer1->isActive()); // polling goes on
        // The two timers take turns: the watch runs while a unit is attached, Timer1 while none
        // is.
        QVERIFY(!watch->isActive());

        // Plugged in again: the next poll finds it.
        r.port->setStalled(false);
        // The rate in memory is still 10, so the status comes back with 10/s and not the 5/s of
        // the start.
        r.window->Timer1Timer();
        QCOMPARE(status->text(),
                 QStringLiteral("Logger ready: 11-byte records at 10/s on %1").arg(device));
        QVERIFY(r.find<QPushButton>("Button4")->isEnabled());
        QVERIFY(watch->isActive());
        QVERIFY(!timer1->isActive());
    }

    void theWatchLeavesTheLinkToADownloadAndToTheSettingsWindow()
    {
        Rig r;
        TfrmLoggerSettings settings(*r.dm, r.prompts, r.window.get());
        r.window->setSettingsWindows(nullptr, &settings);
        // Spies over both halves of the test, so a false loss in either one is caught at the end.
        QSignalSpy lost(r.window->unitWatch(), &UnitWatch::lost);
        // -1 means the callback never ran, which keeps it apart from a check that sent 0 requests.
        int duringSettings = -1;
        whenRead(settings, [&] {
            r.port->clearRecord();
            r.window->unitWatch()->check();
            duringSettings = int(r.port->requests().size());
            settings.accept();
        });
        r.window->LogSettings1Click();
        QCOMPARE(duringSettings, 0);

        for (int i = 0; i < 30; ++i)
            r.ecu.records << record(20 + i);
        // Slows the replies so the download lasts long enough for the condition below to be met
        // partway.
        r.ecu.latencyMs = 5;
        int duringDownload = -1;
        tq::test::whenTrue(
            r.window.get(), [&] { return r.dm->State().ReadingLogger && r.ecu.position >= 3; },
            [&] {
                // The download sends requests of its own, so only the difference across the check
                // counts. The check returns before the download can go on.
                const qsizetype before = r.port->requests().size();
                r.window->unitWatch()->check();
                duringDownload = int(r.port->requests().size() - before);
            });
        r.window->Button4Click();
        QCOMPARE(duringDownload, 0);
        // 31 rows from 30 records: the blank first record is a row as well.
        QCOMPARE(r.dm->DataLog()->recordCount(), 31);
        QCOMPARE(lost.size(), 0);
    }
};

// Provides the QApplication that the widgets need. The moc file is included because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TstMainWindowLink)
#include "tst_MainWindowLink.moc"
