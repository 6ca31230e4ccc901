// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedLink.h"
#include "app/LoggerCommands.h"
#include "app/LoggerLayout.h"
#include "app/TarnLoggerLink.h"
#include "link/TarnComPort.h"
#include "support/FakeSerialPort.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tq;
using namespace tq::testing;

// Checks how logger commands treat the records held in the logger: which setting changes force an
// erase, when the user is asked, and what is left when a write or an erase goes wrong. The app
// functions are driven through a ScriptedLink, which keeps ECU locations in a map and records
// writes and erases, and a ScriptedPrompts, which supplies the answer and collects questions and
// notices. Local subclasses of the link make chosen writes, reads or erases fail. The last test
// uses a TarnLoggerLink over a fake serial port, because the mark for mismatched records has to
// survive in a file between runs.
class TestLoggerCommands : public QObject {
    Q_OBJECT
private slots:
    // One link and one prompts object serve both halves, so the counts add up: declining leaves
    // erases at 0, and the yes that follows brings it to 1. The single notice at the end also
    // shows that the declined call announced nothing.
    void eraseAsksFirstAndReportsOnlyAConfirmedErase()
    {
        ScriptedLink link;
        ScriptedPrompts prompts;
        prompts.answer = false;
        QCOMPARE(eraseLogger(link, prompts), EraseOutcome::Declined);
        QCOMPARE(link.erases, 0);
        QCOMPARE(prompts.questions, QStringList{"This will perminantly erase all data in the "
                                                "logger. Do you want to continue?"});
        prompts.answer = true;
        QCOMPARE(eraseLogger(link, prompts), EraseOutcome::Erased);
        QCOMPARE(link.erases, 1);
        QCOMPARE(prompts.notices, QStringList{"Log has been erased."});
    }

    // The memory holds six settings at 4033 to 4038 and ten channel enables at 4048 to 4057, which
    // gives the 16 values expected. With all ten channels on, the mask has its low ten bits set,
    // 0x3FF. The raw start speed 30 reads as 1500 RPM because one raw step is 50 RPM.
    void configurationIsReadWithTheLoggingTime()
    {
        ScriptedLink link;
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

    // The location and value columns count only in rows where ok is true; the refused rows carry
    // zeros that are not looked at.
    void assignmentsParseToRawValues_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("value");
        QTest::newRow("rate") << QStringList{"rate=5"} << true << 4036 << 5;
        QTest::newRow("start rpm") << QStringList{"start-rpm=1500"} << true << 4035 << 30;
        QTest::newRow("ecu by name") << QStringList{"ecu=Corvel"} << true << 4033 << 0;
        // Two rows share this input because a list switches channels both ways: 4053 belongs to a
        // named channel and becomes 1, while 4049 belongs to one left out and becomes 0.
        QTest::newRow("channels list") << QStringList{"channels=rpm,injector"} << true << 4053 << 1;
        QTest::newRow("channels list turns others off")
            << QStringList{"channels=rpm,injector"} << true << 4049 << 0;
        QTest::newRow("rate out of range") << QStringList{"rate=11"} << false << 0 << 0;
        // 1510 lies between the 50 RPM steps 1500 and 1550, so it is refused rather than rounded.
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
            // The at call throws when the location is absent. Indexing with brackets would insert
            // a 0 instead, and the rows that expect 0 would pass with nothing parsed.
            QTEST(changes.at(location), "value");
        }
    }

    // The rate goes from 5 to 2, which needs the user's agreement before anything is sent: a no
    // leaves the link without a write or an erase and the result not ok. After a yes the same call
    // stores 2 and erases once.
    void changingChannelsOrRateErasesOnlyAfterYes()
    {
        ScriptedLink link;
        link.memory = {{4036, 5}, {4035, 0}};
        ScriptedPrompts prompts;
        prompts.answer = false;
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
        // With the answer set to no, a question asked here would also turn the call into a
        // refusal.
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
        // Enables compare as on or off, not by value, so 2 and 1 make the same layout.
        QTest::newRow("channel 2 and 1 are both on") << 4050 << 2 << 1 << false;
        QTest::newRow("channel off") << 4050 << 1 << 0 << true;
        QTest::newRow("rate") << 4036 << 5 << 10 << true;
        QTest::newRow("rate unchanged") << 4036 << 5 << 5 << false;
        // With no earlier value to compare, the rate has to be taken as changed.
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
        // The erase step must agree with the comparison above: one erase and its notice when the
        // layouts differ, no command and no notice when they do not.
        const LayoutEraseOutcome outcome = eraseForLayoutChange(link, prompts, a, b);
        QFETCH(bool, erase);
        QCOMPARE(link.erases, erase ? 1 : 0);
        QCOMPARE(outcome, erase ? LayoutEraseOutcome::Erased : LayoutEraseOutcome::NotNeeded);
        QCOMPARE(prompts.notices, erase ? QStringList{"Log has been erased."} : QStringList{});
    }

    void aLayoutWrittenBeforeAFailedWriteIsStillErased()
    {
        // Refuses a write to 4049 before the base class sees it, so the memory keeps its old value
        // there. Other locations are stored as usual.
        struct FailingLink : ScriptedLink {
            bool writeToEcu(int location, int tries, int value) override
            {
                return location != 4049 && ScriptedLink::writeToEcu(location, tries, value);
            }
        } link;
        link.memory = {{4048, 1}, {4049, 1}};
        ScriptedPrompts prompts;
        const auto result = applyLoggerConfiguration(link, prompts, {{4048, 0}, {4049, 0}});
        // By the time 4049 fails, 4048 already holds 0 while the records were made with 1.
        // Stopping there without the erase would leave records that do not fit the layout.
        QVERIFY(!result.ok);
        QVERIFY(result.message.startsWith("Writing location 4049 failed."));
        QCOMPARE(link.memory[4048], 0);
        QCOMPARE(link.erases, 1);
    }

    // A write of a channel enable whose echo failed: what the ECU then holds decides. It may
    // have taken the value; then the logger is erased as agreed, or, when the erase is not
    // confirmed, the old value is written back. When that does not take either, the link is
    // marked so that no download decodes the old records with the new layout.
    void aFailedLayoutWriteIsSettledByWhatTheEcuHolds_data()
    {
        QTest::addColumn<int>("takes");     // writes to 4048 the ECU takes (each echo fails)
        QTest::addColumn<bool>("readable"); // 4048 answers reads after the write
        QTest::addColumn<bool>("erasable"); // the erase is confirmed
        QTest::addColumn<int>("held");      // 4048 at the end
        QTest::addColumn<int>("erases");    // erase commands sent
        QTest::addColumn<bool>("marked");   // the link says the records do not match
        QTest::addColumn<QString>("message");
        const QString failed = "Writing location 4048 failed.";
        QTest::newRow("taken, erased") << 1 << true << true << 0 << 1 << false
                                       << failed + " The ECU holds a new channel or rate setting "
                                                   "all the same; the logger was erased.";
        // The read after the failed echo still gives the old 1, so the layout never changed and
        // the records are kept.
        QTest::newRow("not taken") << 0 << true << true << 1 << 0 << false << failed;
        // A value that cannot be read back is treated as changed, since keeping the records could
        // leave them under the wrong layout.
        QTest::newRow("unknown, erased") << 1 << false << true << 0 << 1 << false
                                         << failed + " The ECU holds a new channel or rate "
                                                     "setting all the same; the logger was erased.";
        // The first take stores the new 0. The erase is sent but not confirmed, the second take
        // stores the old 1 again, and the read that follows proves it, so no mark is needed.
        QTest::newRow("taken, erase unconfirmed, set back")
            << 2 << true << false << 1 << 1 << false
            << failed + " The logger did not confirm the erase, so the old channel and rate "
                        "settings were written back.";
        QTest::newRow("taken, erase unconfirmed, not set back")
            << 1 << true << false << 0 << 1 << true << failed + " The logger was not erased.";
        // The write-back does land, so 4048 ends at 1, but no read can prove it and the mark is
        // set all the same.
        QTest::newRow("unknown, erase unconfirmed, set back unconfirmed")
            << 2 << false << false << 1 << 1 << true << failed + " The logger was not erased.";
    }
    void aFailedLayoutWriteIsSettledByWhatTheEcuHolds()
    {
        QFETCH(int, takes);
        QFETCH(bool, readable);
        QFETCH(bool, erasable);
        struct EchoLink : ScriptedLink {
            int takes = 0;
            bool readable = true;
            bool erasable = true;
            bool written = false;
            int statusQueries = 0;
            bool writeToEcu(int location, int tries, int value) override
            {
                if (location != 4048)
                    return ScriptedLink::writeToEcu(location, tries, value);
                writes.push_back(location);
                // Each write to 4048 uses up one take, the write-back included: with 1 the new
                // value is stored and the write-back is lost, with 2 both are stored.
                if (takes-- > 0)
                    memory[location] = value;
                // Reads are refused only from here on, so the old value can still be read before
                // the first write.
                written = true;
                return false; // the echo never matches
            }
            bool readFromEcu(int location, int tries, int *value) override
            {
                if (location == 4048 && written && !readable)
                    return false;
                return ScriptedLink::readFromEcu(location, tries, value);
            }
            bool eraseLog() override
            {
                ++erases;
                return erasable;
            }
            QString statusText(int) override
            {
                ++statusQueries;
                return {};
            }
        } link;
        link.takes = takes;
        link.readable = readable;
        link.erasable = erasable;
        link.memory = {{4036, 5}, {4048, 1}};
        ScriptedPrompts prompts;
        const auto result = applyLoggerConfiguration(link, prompts, {{4048, 0}});
        QVERIFY(!result.ok);
        QTEST(result.message, "message");
        QTEST(link.memory[4048], "held");
        QTEST(link.erases, "erases");
        QFETCH(bool, marked);
        QCOMPARE(bool(link.staleRecordsLayout()), marked);
        // Only the old value of the changed location is expected in the mark; the rate at 4036,
        // also in memory, is not part of it.
        if (marked) {
            // The layout the records were recorded under, and the one notice that says so.
            QCOMPARE(*link.staleRecordsLayout(), (std::map<int, int>{{4048, 1}}));
            QCOMPARE(prompts.notices, QStringList{QString::fromLatin1(kRecordsMismatch)});
        }
        // Whatever the end, the link decodes with what the ECU holds.
        QFETCH(int, erases);
        // A row that sends an erase expects one status query, confirmed or not; the row without an
        // erase expects none.
        QCOMPARE(link.statusQueries, erases > 0 ? 1 : 0);
    }

    // An erase leaves no records to mismatch: the mark goes.
    void anEraseClearsTheMark()
    {
        ScriptedLink link;
        link.setStaleRecordsLayout(std::map<int, int>{{4048, 1}});
        ScriptedPrompts prompts;
        QCOMPARE(eraseLogger(link, prompts), EraseOutcome::Erased);
        QVERIFY(!link.staleRecordsLayout());
    }

    // The command-line tool runs once per command: the mark outlives the run that set it, for
    // the device it was set on, until a later run clears it.
    void theMarkIsKeptFromOneRunToTheNext()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("stale-records.json");
        // Each call builds and destroys its own port and link, so the file is the only thing that
        // can carry the mark over. The port is declared first and therefore outlives the link that
        // uses it.
        const auto run = [&](const QString &device,
                             const std::function<void(TarnLoggerLink &)> &f) {
            TTarnComPort port(std::make_unique<FakeSerialPort>());
            QVERIFY(port.SerialPort()->setDevicePath(device));
            TarnLoggerLink link(port);
            link.setStaleRecordsFile(file);
            f(link);
        };
        const std::map<int, int> recorded{{4036, 5}, {4048, 1}};
        run("/dev/ttyUSB3", [](TarnLoggerLink &link) { QVERIFY(!link.staleRecordsLayout()); });
        run("/dev/ttyUSB3", [&](TarnLoggerLink &link) { link.setStaleRecordsLayout(recorded); });
        // Another device sees no mark, and its run must not disturb the one kept for ttyUSB3,
        // which the next run still finds.
        run("/dev/ttyUSB4", [](TarnLoggerLink &link) { QVERIFY(!link.staleRecordsLayout()); });
        run("/dev/ttyUSB3", [&](TarnLoggerLink &link) {
            QCOMPARE(link.staleRecordsLayout(), std::optional(recorded));
            link.setStaleRecordsLayout(std::nullopt);
        });
        run("/dev/ttyUSB3", [](TarnLoggerLink &link) { QVERIFY(!link.staleRecordsLayout()); });
    }
};

// No widgets are involved, so a QCoreApplication is enough. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLoggerCommands)
#include "tst_LoggerCommands.moc"
