// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedLink.h"
#include "app/LoggerCommands.h"
#include "app/LoggerLayout.h"

#include <QTest>

using namespace tq;
using namespace tq::testing;

// Runs the commands against ScriptedLink, whose memory maps a location to its raw value and which
// records writes and counts erases, and ScriptedPrompts, which gives the preset answer and keeps
// the questions and notices.
class TestLoggerCommands : public QObject {
    Q_OBJECT
private slots:
    void eraseAsksFirstAndReportsOnlyAConfirmedErase()
    {
        ScriptedLink link;
        ScriptedPrompts prompts;
        prompts.answer = false;
        // Declining must leave the log alone: no erase is counted and no notice is added, which is
        // why a single notice is expected at the end.
        QCOMPARE(eraseLogger(link, prompts), EraseOutcome::Declined);
        QCOMPARE(link.erases, 0);
        QCOMPARE(prompts.questions, QStringList{"This will perminantly erase all data in the "
                                                "logger. Do you want to continue?"});
        prompts.answer = true;
        QCOMPARE(eraseLogger(link, prompts), EraseOutcome::Erased);
        QCOMPARE(link.erases, 1);
        QCOMPARE(prompts.notices, QStringList{"Log has been erased."});
    }

    void configurationIsReadWithTheLoggingTime()
    {
        ScriptedLink link;
        // Six settings and the ten channel locations 4048 to 4057 make the 16 values expected
        // below. Ten channels switched on give the mask 0x3FF, and raw 30 at 4035 reads as 1500
        // RPM, 50 a step.
        link.memory = {{4033, 1}, {4034, 0}, {4035, 30}, {4036, 10}, {4037, 20}, {4038, 10}};
        for (int l = 4048; l <= 4057; ++l)
            link.memory[l] = 1;
        const LoggerConfiguration cfg = readLoggerConfiguration(link);
        QCOMPARE(cfg.values.size(), std::size_t(16));
        QCOMPARE(cfg.channelMask, 0x3FFu);
        QCOMPARE(cfg.logTimeText, QString("008.05 Minutes"));
        QCOMPARE(cfg.values[10].text, QString("1500 RPM"));
        QCOMPARE(cfg.values[14].text, QString("Brava 1,2 or 3"));
    }

    void assignmentsParseToRawValues_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("value");
        QTest::newRow("rate") << QStringList{"rate=5"} << true << 4036 << 5;
        QTest::newRow("start rpm") << QStringList{"start-rpm=1500"} << true << 4035 << 30;
        QTest::newRow("ecu by name") << QStringList{"ecu=Corvel"} << true << 4033 << 0;
        // Naming channels sets the whole list: this row finds a named one at 1, and the next finds
        // 4049, which is not named, set to 0.
        QTest::newRow("channels list") << QStringList{"channels=rpm,injector"} << true << 4053 << 1;
        QTest::newRow("channels list turns others off")
            << QStringList{"channels=rpm,injector"} << true << 4049 << 0;
        QTest::newRow("rate out of range") << QStringList{"rate=11"} << false << 0 << 0;
        // The start speed above turns 1500 into 1500 / 50 = 30, but 1510 falls between two steps
        // and is refused, not rounded. In refused rows location and value are not used.
        QTest::newRow("rpm not a step") << QStringList{"stop-rpm=1510"} << false << 0 << 0;
        QTest::newRow("unknown key") << QStringList{"colour=red"} << false << 0 << 0;
        QTest::newRow("unknown channel") << QStringList{"channels=rpm,oil"} << false << 0 << 0;
        QTest::newRow("no equals") << QStringList{"rate"} << false << 0 << 0;
    }
    void assignmentsParseToRawValues()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        std::map<int, int> changes;
        QString error;
        QCOMPARE(parseConfigAssignments(args, &changes, &error), ok);
        QCOMPARE(error.isEmpty(), ok);
        if (ok) {
            QFETCH(int, location);
            // at() throws when the location is missing from the changes. With [] a missing one
            // would read as 0 and wrongly pass the rows that expect 0, such as the ECU and
            // location 4049.
            QTEST(changes.at(location), "value");
        }
    }

    void changingChannelsOrRateErasesOnlyAfterYes()
    {
        ScriptedLink link;
        link.memory = {{4036, 5}, {4035, 0}};
        ScriptedPrompts prompts;
        prompts.answer = false;
        // The rate would change from 5 to 2, which calls for an erase, so a refusal must stop the
        // write as well. The same link is used again below, where the erase count starts from 0.
        auto result = applyLoggerConfiguration(link, prompts, {{4036, 2}});
        QVERIFY(!result.ok);
        QVERIFY(link.writes.empty());
        QCOMPARE(link.erases, 0);

        prompts.answer = true;
        result = applyLoggerConfiguration(link, prompts, {{4036, 2}});
        QVERIFY(result.ok);
        QCOMPARE(link.memory[4036], 2);
        QCOMPARE(link.erases, 1);
        QCOMPARE(prompts.notices, QStringList{"Log has been erased."});
    }

    void otherSettingsAreWrittenWithoutErasing()
    {
        ScriptedLink link;
        link.memory = {{4036, 5}, {4035, 0}};
        ScriptedPrompts prompts;
        // A question would be refused, so the call can succeed only if it asks none.
        prompts.answer = false;
        // The rate is unchanged, so only the start speed is written and nothing is asked.
        const auto result = applyLoggerConfiguration(link, prompts, {{4035, 30}, {4036, 5}});
        QVERIFY(result.ok);
        QCOMPARE(link.writes, std::vector<int>{4035});
        QCOMPARE(link.erases, 0);
        QVERIFY(prompts.questions.isEmpty());
    }
    void layoutDiffersOnlyByChannelsOrRate_data()
    {
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("before"); // -1: not read
        QTest::addColumn<int>("now");
        QTest::addColumn<bool>("erase");
        // A channel value counts only as on or off, so going from 2 to 1 leaves the layout the
        // same.
        QTest::newRow("channel 2 and 1 are both on") << 4050 << 2 << 1 << false;
        QTest::newRow("channel off") << 4050 << 1 << 0 << true;
        QTest::newRow("rate") << 4036 << 5 << 10 << true;
        QTest::newRow("rate unchanged") << 4036 << 5 << 5 << false;
        // With the earlier value unknown, the layout cannot be shown to be the same, so it counts
        // as changed.
        QTest::newRow("unread rate written") << 4036 << -1 << 5 << true;
        QTest::newRow("start speed") << 4035 << 10 << 30 << false;
    }
    void layoutDiffersOnlyByChannelsOrRate()
    {
        QFETCH(int, location);
        QFETCH(int, before);
        QFETCH(int, now);
        LoggerLayout a, b;
        if (before >= 0)
            a.set(location, before);
        b.set(location, now);
        QTEST(layoutEraseNeeded(a, b), "erase");

        ScriptedLink link;
        ScriptedPrompts prompts;
        const LayoutEraseOutcome outcome = eraseForLayoutChange(link, prompts, a, b);
        QFETCH(bool, erase);
        QCOMPARE(link.erases, erase ? 1 : 0);
        QCOMPARE(outcome, erase ? LayoutEraseOutcome::Erased : LayoutEraseOutcome::NotNeeded);
        QCOMPARE(prompts.notices, erase ? QStringList{"Log has been erased."} : QStringList{});
    }

    void aLayoutWrittenBeforeAFailedWriteIsStillErased()
    {
        // Refuses location 4049 and passes other writes on to ScriptedLink, which stores them.
        struct FailingLink : ScriptedLink {
            bool writeToEcu(int location, int tries, int value) override
            {
                return location != 4049 && ScriptedLink::writeToEcu(location, tries, value);
            }
        } link;
        link.memory = {{4048, 1}, {4049, 1}};
        ScriptedPrompts prompts;
        const auto result = applyLoggerConfiguration(link, prompts, {{4048, 0}, {4049, 0}});
        QVERIFY(!result.ok);
        QVERIFY(result.message.startsWith("Writing location 4049 failed."));
        // Channel 4048 was switched off before 4049 failed, so the layout has already changed and
        // the erase is due although the call reports failure.
        QCOMPARE(link.memory[4048], 0);
        QCOMPARE(link.erases, 1);
    }
};

QTEST_GUILESS_MAIN(TestLoggerCommands)
#include "tst_LoggerCommands.moc"
