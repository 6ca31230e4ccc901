// SPDX-License-Identifier: GPL-3.0-or-later
#include "../../common/WhenTrue.h"
#include "ConfigRig.h"

#include "app/LogDownload.h"
#include "app/TarnLoggerLink.h"
#include "store/LogTable.h"
#include "ui/config/TarnCheckBox.h"
#include "ui/config/TarnCombo.h"
#include "ui/config/frmLoggerSettings.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace configtest;
using tq::testing::ScriptedPrompts;

namespace {
// Drives the logger settings window against the fake ECU: which locations it reads, how it works
// out the logging time, and when a change makes it erase the log. Channels and rate define how
// stored records are laid out, so writing them asks first and closing then erases the log, while
// other settings are just written. Tests set the ECU's memory before the window is shown, act on
// its controls, close it, and check the requests, the questions and notices, and the layout held
// by the link. The later tests make echoes, reads or the erase fail and follow the window's way
// back to a known layout.
const QString kQuestion = QString::fromLatin1(tq::kLayoutChangeQuestion);

// The window refers to the rig's data module and to the prompts, so it is declared last and goes
// first. The prompts agree to a question unless a test sets answer to false.
struct Window {
    Rig rig;
    ScriptedPrompts prompts;
    std::unique_ptr<TfrmLoggerSettings> dlg;

    explicit Window(bool attached = true) : rig(attached)
    {
        dlg = std::make_unique<TfrmLoggerSettings>(*rig.dm, prompts);
    }
    // Shows the window and waits for its reads; the record of requests starts afterwards.
    [[nodiscard]] bool showAndRead(bool clearRecord = true)
    {
        // wait() counts only signals that arrive after it starts, so the reads have to end in the
        // event loop and not inside show().
        QSignalSpy done(dlg.get(), &TfrmLoggerSettings::readingFinished);
        dlg->show();
        if (!done.wait(60000))
            return false;
        // Clearing here lets a test compare the whole list of requests with what its own clicks
        // caused; tests about the reads themselves pass false.
        if (clearRecord)
            rig.port->clearRecord();
        return true;
    }
    TTarnCombo *combo(const char *name) const { return dlg->findChild<TTarnCombo *>(name); }
    TTarnCheckBox *box(const char *name) const { return dlg->findChild<TTarnCheckBox *>(name); }
    QString timeText() const { return dlg->findChild<QLabel *>("LogTimeText")->text(); }
};
} // namespace

class TestLoggerSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinEnvironment(); }

    void showingReadsEveryLocationInTheWindowsOrder()
    {
        Window w;
        QLabel *line = w.dlg->findChild<QLabel *>("ReadingLine");
        QCOMPARE(line->text(), QString::fromUtf8("Reading the logger settings\u2026"));
        bool lineShown = false;
        // Slow answers leave time to look at the window in the middle of its reads.
        w.rig.ecu.latencyMs = 5;
        // Both start as the opposite of what is expected, so the test fails if the look during
        // reading never happens.
        bool controlsEnabled = true, closeEnabled = false;
        tq::test::whenTrue(
            w.dlg.get(), [&] { return w.dlg->Reading() && !w.rig.reads().isEmpty(); },
            [&] {
                lineShown = line->isVisible();
                controlsEnabled = w.box("cbRPM")->isEnabled() || w.combo("cbrate")->isEnabled();
                closeEnabled = w.dlg->findChild<QPushButton *>("CloseButton")->isEnabled();
            });
        QVERIFY(w.showAndRead(false));
        QVERIFY(lineShown);
        QVERIFY(!controlsEnabled);
        QVERIFY(closeEnabled);
        QVERIFY(!line->isVisible());
        // Ten channel enables from 4048 up, then the start speed, and 4036 (rate) before 4038
        // (delay), because the delay texts are worked out from the rate.
        QCOMPARE(w.rig.reads(), (QList<int>{4048, 4049, 4050, 4051, 4052, 4053, 4054, 4055, 4056,
                                            4057, 4035, 4037, 4036, 4038, 4033, 4034}));
        QVERIFY(!w.dlg->SettingsChanged());
        QVERIFY(w.box("cbRPM")->isEnabled() && w.combo("cbrate")->isEnabled());
    }

    void loggingTimeFollowsTheChannelsAndRate_data()
    {
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("text");
        const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        // The time is 53119 / bytes / rate / 60. All ten channels make 11 bytes, so 53119 / 11 =
        // 4829 records, and at 10 per second that is 482.9 seconds or 8.05 minutes.
        QTest::newRow("all at 10") << all << 10 << 11 << "008.05 Minutes";
        QTest::newRow("all at 2") << all << 2 << 11 << "040.24 Minutes";
        QTest::newRow("engine speed at 2") << QList<int>{0} << 2 << 1 << "442.66 Minutes";
        // Injector time takes two bytes where engine speed takes one: 53119 / 2 / 5 / 60 = 88.53.
        QTest::newRow("injector time at 5") << QList<int>{5} << 5 << 2 << "088.53 Minutes";
        // Zero bytes and an unknown rate would each mean a division by zero, so both must give a
        // plain zero time.
        QTest::newRow("nothing checked") << QList<int>{} << 5 << 0 << "000.00 Minutes";
        QTest::newRow("rate not offered") << all << 11 << 11 << "000.00 Minutes";
    }
    void loggingTimeFollowsTheChannelsAndRate()
    {
        QFETCH(QList<int>, channels);
        QFETCH(int, rate);
        Window w;
        w.rig.enableOnly(channels);
        // Written to the ECU before the window is shown, because the window takes the rate from
        // its opening reads.
        w.rig.ecu.memory[4036] = quint16(rate);
        QVERIFY(w.showAndRead());
        QTEST(w.dlg->RecordBytes(), "bytes");
        QTEST(w.timeText(), "text");
        QVERIFY(w.prompts.notices.isEmpty());
    }

    void aRateTheListDoesNotOfferLeavesTheDelayList()
    {
        Window w;
        w.rig.ecu.memory[4036] = 2;
        w.rig.ecu.memory[4038] = 3;
        QVERIFY(w.showAndRead());
        // The first showing filled the delay list for 2 reads per second, so entry 3 says 3 / 2 =
        // 1.500 seconds. A rate of 11 gives nothing to recompute with, so those texts stay.
        w.rig.ecu.memory[4036] = 11;
        // Hiding and showing again makes the window read every location anew.
        w.dlg->hide();
        QVERIFY(w.showAndRead());
        QCOMPARE(w.combo("cbrate")->ItemIndex(), -1);
        QCOMPARE(w.combo("cbstopcount")->currentText(), QStringLiteral("1.500 Seconds"));
        QCOMPARE(w.dlg->SettingsRate(), 0);
        QCOMPARE(w.timeText(), QStringLiteral("000.00 Minutes"));
    }

    void withNoBoxCheckedTheTimeIsZero()
    {
        Window w;
        // Before any calculation the label holds its initial text, with two digits before the
        // point; a calculated time has three.
        QCOMPARE(w.timeText(), QStringLiteral("00.00 Minutes"));
        w.dlg->CalcBytes();
        QCOMPARE(w.dlg->RecordBytes(), 0);
        QCOMPARE(w.timeText(), QStringLiteral("000.00 Minutes"));
    }

    void theSpaceBarCountsAChannelOnce_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("without");
        QTest::addColumn<QString>("text");
        // All ten channels (11 bytes) at 5 per second, then one taken off.
        QTest::newRow("throttle") << "cbTPS" << 4052 << 10 << "017.71 Minutes";
        // 11 bytes less the two for injector time leave 9: 53119 / 9 / 5 / 60 = 19.67.
        QTest::newRow("injector time") << "cbInjTime" << 4053 << 9 << "019.67 Minutes";
    }
    void theSpaceBarCountsAChannelOnce()
    {
        QFETCH(QString, box);
        QFETCH(int, location);
        QFETCH(int, without);
        Window w;
        QVERIFY(w.showAndRead());
        QCOMPARE(w.dlg->RecordBytes(), 11);
        TTarnCheckBox *b = w.box(box.toLatin1().constData());
        b->setFocus();
        // A key press and release must toggle the box once. Counting it twice would take two bytes
        // off for the throttle and show 9 instead of 10.
        QTest::keyClick(b, Qt::Key_Space);
        QVERIFY(!b->isChecked());
        // The write is over by the time the key click returns, so the ECU's memory can be checked
        // at once.
        QCOMPARE(w.rig.ecu.memory[quint16(location)], 0);
        QCOMPARE(w.dlg->RecordBytes(), without);
        QTEST(w.timeText(), "text");
        QTest::keyClick(b, Qt::Key_Space);
        QVERIFY(b->isChecked());
        QCOMPARE(w.dlg->RecordBytes(), 11);
        QCOMPARE(w.timeText(), QStringLiteral("016.10 Minutes")); // 53119 / 11 / 5 / 60
    }

    void aNewRateKeepsTheDelayInSamples()
    {
        Window w;
        w.rig.ecu.memory[4036] = 2;
        w.rig.ecu.memory[4038] = 10;
        QVERIFY(w.showAndRead());
        TTarnCombo *delay = w.combo("cbstopcount");
        QCOMPARE(delay->currentText(), QStringLiteral("5.000 Seconds"));
        QCOMPARE(delay->itemText(1), QStringLiteral("0.500 Seconds"));
        // An entry's index is its rate minus 2. Setting the index only changes what is shown;
        // Enter is what writes it.
        w.combo("cbrate")->SetItemIndex(2); // 4 reads per second, not written
        // The delay is kept as a count of samples: 10 samples last 5 seconds at 2 per second and
        // 2.5 seconds at 4. The index stays and only the texts change.
        QCOMPARE(delay->ItemIndex(), 10);
        QCOMPARE(delay->currentText(), QStringLiteral("2.500 Seconds"));
        QCOMPARE(w.dlg->SettingsRate(), 4);
        QVERIFY(w.rig.writes().isEmpty());
    }

    void theEcuChoiceShowsOrHidesTheBoostRange()
    {
        Window w;
        QVERIFY(w.showAndRead()); // the fake unit is a Brava
        TTarnCombo *boost = w.combo("TarnCombo2");
        QLabel *label = w.dlg->findChild<QLabel *>("BoostRangeLabel");
        QCOMPARE(w.combo("TarnCombo1")->currentText(), QStringLiteral("Brava 1,2 or 3"));
        // isHidden() reports the control's own state, whether or not its parents are visible.
        QVERIFY(boost->isHidden() && label->isHidden());
        w.combo("TarnCombo1")->SetItemIndex(0);
        QVERIFY(!boost->isHidden() && !label->isHidden());
        w.combo("TarnCombo1")->SetItemIndex(1);
        QVERIFY(boost->isHidden() && label->isHidden());
    }

    void closingAfterOnlyAStartSpeedChangeWritesItAndErasesNothing()
    {
        Window w;
        QVERIFY(w.showAndRead());
        TTarnCombo *start = w.combo("cbStartRpm");
        start->setFocus();
        start->SetItemIndex(30);
        // In a dialog Enter can press the default button, so the list has to take the key for
        // itself or the window would close.
        QTest::keyClick(start, Qt::Key_Return);
        QVERIFY(w.dlg->isVisible()); // Enter belongs to the list
        QCOMPARE(w.rig.writes(), (QList<std::pair<int, int>>{{4035, 30}}));
        w.dlg->accept();
        // The start speed does not alter the layout of a record, so the log stays readable and no
        // question is needed.
        QCOMPARE(w.rig.erases(), 0);
        QVERIFY(w.prompts.questions.isEmpty());
        QVERIFY(w.prompts.notices.isEmpty());
    }

    void closingAfterAChannelClickAsksErasesAndLearnsTheLayout()
    {
        Window w;
        QVERIFY(w.showAndRead());
        // The link learned this size from the status query in the rig's constructor.
        QCOMPARE(w.rig.link()->LogRecordSize(), 11);
        w.box("cbInjTime")->click();
        QCOMPARE(w.prompts.questions, QStringList{kQuestion});
        QCOMPARE(w.rig.writes(), (QList<std::pair<int, int>>{{4053, 0}}));
        QCOMPARE(w.dlg->RecordBytes(), 9);
        QCOMPARE(w.timeText(), QStringLiteral("019.67 Minutes")); // 53119 / 9 / 5 / 60
        w.box("cbStaged")->click(); // consent was given for this showing
        QCOMPARE(w.prompts.questions.size(), 1);
        w.dlg->findChild<QPushButton *>("CloseButton")->click();
        QVERIFY(!w.dlg->isVisible());
        QCOMPARE(w.rig.erases(), 1);
        QCOMPARE(w.prompts.notices, QStringList{"Log has been erased."});
        // 11 less two for injector time and one for the staged channel. The link must learn this
        // after the erase, or it would cut new records at the wrong length.
        QCOMPARE(w.rig.link()->LogRecordSize(), 8);
    }

    void answeringNoLeavesTheBoxAndWritesNothing()
    {
        Window w;
        w.prompts.answer = false;
        QVERIFY(w.showAndRead());
        TTarnCheckBox *rpm = w.box("cbRPM");
        // The click is taken back: the box stays checked, the byte count stays at 11 and nothing
        // reaches the port.
        rpm->click();
        QCOMPARE(w.prompts.questions, QStringList{kQuestion});
        QVERIFY(rpm->isChecked());
        QCOMPARE(w.dlg->RecordBytes(), 11);
        QVERIFY(w.rig.port->requests().isEmpty());
        w.dlg->accept();
        QCOMPARE(w.rig.erases(), 0);
    }

    void aChangeUndoneBeforeClosingErasesNothing()
    {
        Window w;
        QVERIFY(w.showAndRead());
        w.box("cbTPS")->click();
        w.box("cbTPS")->click();
        // Both clicks are written at once, yet the ECU ends up with the layout it had at the
        // start, so the log still fits and is kept.
        QCOMPARE(w.rig.writes(), (QList<std::pair<int, int>>{{4052, 0}, {4052, 1}}));
        w.dlg->accept();
        QCOMPARE(w.rig.erases(), 0);
        QVERIFY(w.prompts.notices.isEmpty());
    }

    void aRateChosenWithoutEnterErasesNothing()
    {
        Window w;
        QVERIFY(w.showAndRead());
        w.combo("cbrate")->SetItemIndex(0);
        // A changed list alone counts as changed settings, but the erase depends on what was
        // written to the ECU, and here nothing was.
        QVERIFY(w.dlg->SettingsChanged());
        w.dlg->accept();
        QVERIFY(w.rig.port->requests().isEmpty());
        QVERIFY(w.prompts.questions.isEmpty());
    }

    void aRateWrittenWithEnterAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void aRateWrittenWithEnterAsksFirst()
    {
        QFETCH(bool, answer);
        Window w;
        w.prompts.answer = answer;
        QVERIFY(w.showAndRead()); // rate 5
        TTarnCombo *rate = w.combo("cbrate");
        rate->setFocus();
        rate->SetItemIndex(8); // 10 reads per second
        QTest::keyClick(rate, Qt::Key_Return);
        QCOMPARE(w.prompts.questions, QStringList{kQuestion});
        if (answer) {
            QCOMPARE(w.rig.writes(), (QList<std::pair<int, int>>{{4036, 10}}));
        } else {
            QVERIFY(w.rig.port->requests().isEmpty());
            // After a refusal the list returns to the rate the ECU holds, so the window does not
            // show a value that was never sent.
            QCOMPARE(rate->currentText(), QStringLiteral("5 reads per second"));
            QCOMPARE(w.dlg->SettingsRate(), 5);
        }
        w.dlg->accept();
        QCOMPARE(w.rig.erases(), answer ? 1 : 0);
    }

    void aSilentUnitLeavesRedControlsAndAUsableWindow()
    {
        Window w;
        // 4036 holds the rate and 4033 the ECU choice; the other locations still answer.
        w.rig.silent << 4036 << 4033;
        QVERIFY(w.showAndRead());
        TTarnCombo *rate = w.combo("cbrate");
        QCOMPARE(shown(rate), Shown::Red);
        // With no answer the list falls back to 2 per second, and the delay texts and the time
        // follow it: 4829 / 2 / 60 = 40.24. Red marks the value as not read.
        QCOMPARE(rate->currentText(), QStringLiteral("2 reads per second"));
        QCOMPARE(w.combo("cbstopcount")->itemText(1), QStringLiteral("0.500 Seconds"));
        QCOMPARE(w.timeText(), QStringLiteral("040.24 Minutes"));
        TTarnCombo *ecu = w.combo("TarnCombo1");
        QCOMPARE(shown(ecu), Shown::Red);
        QCOMPARE(ecu->currentText(), QStringLiteral("Corvel"));
        // The boost range follows the entry shown, even though that entry was not read from the
        // ECU.
        QVERIFY(!w.combo("TarnCombo2")->isHidden());
        // Only the controls whose own read failed turn red.
        QCOMPARE(shown(w.combo("cbStartRpm")), Shown::Plain);
        // Usable: a change is written at once.
        w.box("cbLoad")->click();
        QCOMPARE(w.rig.writes(), (QList<std::pair<int, int>>{{4049, 0}}));
    }

    void aRateWrittenAfterAFailedReadErasesOnClosing()
    {
        Window w;
        w.rig.silent << 4036;
        QVERIFY(w.showAndRead());
        TTarnCombo *rate = w.combo("cbrate");
        QCOMPARE(rate->currentText(), QStringLiteral("2 reads per second"));
        QVERIFY(!w.dlg->SettingsChanged());
        // The unit answers again, so the write below can succeed; the opening read is not
        // repeated.
        w.rig.silent.clear();
        rate->setFocus();
        // The old rate is unknown, so even the shown value may be a change. In fact the ECU held 5
        // and now gets 2, which is why the question and the erase are needed.
        QTest::keyClick(rate, Qt::Key_Return); // the shown rate, unchanged
        QCOMPARE(w.prompts.questions, QStringList{kQuestion});
        QCOMPARE(w.rig.writes(), (QList<std::pair<int, int>>{{4036, 2}}));
        w.dlg->accept();
        QCOMPARE(w.rig.erases(), 1);
        QCOMPARE(w.prompts.notices, QStringList{"Log has been erased."});
    }

    void closingWhileAChannelWriteWaitsErasesOnceItIsIn()
    {
        Window w;
        QVERIFY(w.showAndRead());
        // The delay keeps the write waiting long enough for the close to arrive in the middle of
        // it.
        w.rig.ecu.latencyMs = 100;
        bool busyAtClose = false;
        // The first event the write's wait lets through is the close.
        QTimer::singleShot(0, w.dlg.get(), [&] {
            busyAtClose = w.rig.link()->Bussy();
            w.dlg->findChild<QPushButton *>("CloseButton")->click();
        });
        w.box("cbStaged")->click();
        QVERIFY(busyAtClose);
        // The close is put off until the write has finished, so the window may still be open at
        // this point. Erasing earlier could leave records of the old layout after the channel
        // changed.
        QTRY_VERIFY(!w.dlg->isVisible());
        QCOMPARE(w.rig.writes(), (QList<std::pair<int, int>>{{4057, 0}}));
        // Exactly one erase: the postponed close must not run twice.
        QCOMPARE(w.rig.erases(), 1);
        QCOMPARE(w.prompts.notices, QStringList{"Log has been erased."});
        QCOMPARE(w.rig.link()->LogRecordSize(), 10); // the layout was learned again
    }

    // The ECU takes a channel enable but echoes it wrong. The box is read back and shows what
    // the ECU holds, and closing erases the logger as agreed and learns the new layout.
    void aChannelWriteWhoseEchoFailsIsReadBackAndErasedOnClosing()
    {
        Window w;
        // The ECU stores the value and only the echo is wrong, so the write looks failed although
        // it took effect.
        w.rig.ecu.badEcho << 4048;
        QVERIFY(w.showAndRead());
        TTarnCheckBox *rpm = w.box("cbRPM");
        rpm->click();
        QCOMPARE(w.prompts.questions, QStringList{kQuestion});
        QCOMPARE(w.rig.ecu.memory[4048], 0);
        QVERIFY(!rpm->isChecked());
        QCOMPARE(w.rig.reads(), QList<int>{4048}); // the read-back
        // Counted from the value read back: 11 less one byte for engine speed.
        QCOMPARE(w.dlg->RecordBytes(), 10);
        w.dlg->accept();
        QCOMPARE(w.rig.erases(), 1);
        QCOMPARE(w.prompts.notices, QStringList{"Log has been erased."});
        QCOMPARE(w.rig.link()->LogRecordSize(), 10);
    }

    // A rate whose echo fails is read back in the same way.
    void aRateWriteWhoseEchoFailsIsReadBackAndErasedOnClosing()
    {
        Window w;
        w.rig.ecu.badEcho << 4036;
        QVERIFY(w.showAndRead()); // rate 5
        TTarnCombo *rate = w.combo("cbrate");
        rate->setFocus();
        rate->SetItemIndex(8); // 10 reads per second
        QTest::keyClick(rate, Qt::Key_Return);
        // The new rate is in the ECU despite the bad echo, so putting the list back to 5 would
        // show a false value.
        QCOMPARE(w.rig.ecu.memory[4036], 10);
        QCOMPARE(w.rig.reads(), QList<int>{4036}); // the read-back
        QCOMPARE(rate->currentText(), QStringLiteral("10 reads per second"));
        w.dlg->accept();
        QCOMPARE(w.rig.erases(), 1);
        QCOMPARE(w.prompts.notices, QStringList{"Log has been erased."});
    }

    // The same when the erase is not confirmed: the old value is written back, and the user is
    // told that the logger was not erased.
    void aChannelWriteThatCannotBeErasedIsSetBackOnClosing()
    {
        Window w;
        w.rig.ecu.badEcho << 4048;
        w.rig.eraseUnanswered = true;
        QVERIFY(w.showAndRead());
        w.box("cbRPM")->click();
        QCOMPARE(w.rig.ecu.memory[4048], 0);
        w.dlg->accept();
        // The request counts as sent even though it gets no reply and the log stays as it was.
        QCOMPARE(w.rig.erases(), 1);
        // The old records are still there, so the old enable has to come back for them to be
        // readable. 4048 still answers reads here, unlike in the next test.
        QCOMPARE(w.rig.ecu.memory[4048], 1);
        QCOMPARE(w.prompts.notices, QStringList{QString::fromLatin1(tq::kLayoutSetBack)});
        QCOMPARE(w.rig.link()->LogRecordSize(), 11);
        // Records and layout agree again, so the link holds no older layout and a download may go
        // ahead.
        QVERIFY(!w.rig.link()->StaleRecordsLayout());
    }

    // Neither erased nor set back: the user is told, and the main window's download refuses
    // the records until the layout they were recorded under is back.
    void aLayoutThatCannotBeSettledStopsTheDownload()
    {
        Window w;
        w.rig.ecu.badEcho << 4048;
        w.rig.eraseUnanswered = true;
        // One record of the full 11 bytes, each holding 16, as recorded with all channels on.
        w.rig.ecu.records = {QByteArray(11, '\x10')};
        QVERIFY(w.showAndRead());
        // Silenced only after the opening reads, so the window knows the old value but can confirm
        // neither the change nor the write back.
        w.rig.silent << 4048; // from now on nobody can tell what 4048 holds
        w.box("cbRPM")->click();
        w.dlg->accept();
        QCOMPARE(w.prompts.notices, QStringList{QString::fromLatin1(tq::kRecordsMismatch)});
        QVERIFY(w.rig.link()->StaleRecordsLayout());
        // The link remembers the enable under which the records were made: engine speed was on.
        QCOMPARE(w.rig.link()->StaleRecordsLayout()->at(4048), 1);

        // Whatever the unconfirmed write back did, the ECU is found holding RPM off.
        w.rig.ecu.memory[4048] = 0;
        w.rig.silent.clear();
        QString text;
        // The query attaches the unit and takes in its present layout, which still differs from
        // the remembered one.
        w.rig.link()->GetStatusText(2, text);
        QVERIFY(w.rig.link()->UnitAttached());
        TarnLoggerLink link(*w.rig.link());
        LogTable table;
        LogState state;
        // Separate prompts, so the notice from the download is not mixed with the one from the
        // window.
        ScriptedPrompts prompts;
        LogDownload download(link, table, state, prompts);
        QCOMPARE(download.run().outcome, DownloadOutcome::LayoutMismatch);
        QCOMPARE(prompts.notices, QStringList{QString::fromLatin1(tq::kRecordsMismatch)});
        // Nothing is loaded: reading 11-byte records as 10-byte ones would put values in the wrong
        // channels.
        QCOMPARE(table.recordCount(), 0);

        w.rig.ecu.memory[4048] = 1; // set back by hand
        // The memory was changed behind the link's back, so it needs another query before it sees
        // that the layouts match.
        w.rig.link()->GetStatusText(2, text);
        QCOMPARE(download.run().outcome, DownloadOutcome::Finished);
        // The engine speed byte counts in steps of 50, so 16 gives 800.
        QCOMPARE(table.intValue(0, LogTable::RPM), 16 * 50);
        QVERIFY(!w.rig.link()->StaleRecordsLayout());
    }

    void withoutAUnitClicksCountButNothingIsSentOrAsked()
    {
        Window w(false);
        QVERIFY(w.showAndRead());
        w.box("cbRPM")->click();
        // No unit means no values were read and the boxes start unchecked, so this click turns
        // engine speed on and gives one byte.
        QCOMPARE(w.dlg->RecordBytes(), 1);
        QVERIFY(w.dlg->SettingsChanged());
        // Settings count as changed, but there is no unit to write to or erase, so closing stays
        // silent.
        w.dlg->accept();
        QVERIFY(w.rig.port->requests().isEmpty());
        QVERIFY(w.prompts.questions.isEmpty());
        QVERIFY(w.prompts.notices.isEmpty());
    }

    void closingWhileReadingDropsTheRestOfTheReads()
    {
        Window w;
        w.rig.ecu.latencyMs = 20;
        // Closes the window once three of the sixteen reads are out, while more are still to come.
        tq::test::whenTrue(
            w.dlg.get(), [&] { return w.rig.reads().size() >= 3; }, [&] { w.dlg->reject(); });
        // The finished signal must come even when the reads are cut short, or this wait would run
        // out. The record is kept so the reads can be counted.
        QVERIFY(w.showAndRead(false));
        QVERIFY(!w.dlg->isVisible());
        QVERIFY(w.rig.reads().size() < 16);
        QCOMPARE(w.rig.erases(), 0);
    }
};

QTEST_MAIN(TestLoggerSettings)
#include "tst_LoggerSettings.moc"
