// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ChannelDecoding.h"
#include "app/LoggerConfig.h"
#include "store/LogTable.h"

#include "../common/ExactDouble.h"

#include <QTest>

using namespace tq;

// Pins the arithmetic that turns raw logger readings into channel values, time stamps, table rows
// and logging-time texts. decodeChannel is checked by itself, by hand-picked rows and then over
// whole byte ranges; fillLogRow is checked through a LogTable, where a missing value must become
// null and not a number. Doubles that matter to the last bit go through TQ_COMPARE_EXACT, since
// QCOMPARE accepts doubles that are merely close. Each test builds its own settings and table, so
// they share no state and need no order.
class TestDecoding : public QObject {
    Q_OBJECT
private slots:
    void rawValuesDecodeToTheNearestDoubleOfTheExactResult_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("boost");
        QTest::addColumn<double>("expected");
        // DecodeSettings is filled by position: rate, model, boost range. 99 is neither boost
        // code, so the Brava rows also show that their results do not need a boost range.
        const int brava = 1, corvel = 0, normal = 0, high = 1, unknown = 99;
        QTest::newRow("rpm 255") << 0 << 255 << brava << unknown << 12750.0;
        QTest::newRow("pressure brava") << 1 << 100 << brava << unknown << 0.0;
        QTest::newRow("pressure corvel normal") << 1 << 100 << corvel << normal << 0.0;
        QTest::newRow("pressure corvel high") << 1 << 100 << corvel << high << 100.0;
        // Raw 100 gives 100.0 only where model 0 and boost 1 meet. A high boost code beside an
        // unread model still gives 0.0.
        QTest::newRow("pressure unread model, high") << 1 << 100 << unknown << high << 0.0;
        QTest::newRow("af 147") << 2 << 147 << brava << unknown << 14.7;
        QTest::newRow("ignition 3") << 3 << 3 << brava << unknown << 0.6;
        QTest::newRow("ignition 45") << 3 << 45 << brava << unknown << 9.0;
        QTest::newRow("tps") << 4 << 87 << brava << unknown << 87.0;
        QTest::newRow("injector 1000") << 5 << 1000 << brava << unknown << 2.0;
        QTest::newRow("injector 1") << 5 << 1 << brava << unknown << 0.002;
        QTest::newRow("battery") << 6 << 138 << brava << unknown << 13.8;
        QTest::newRow("engine temp") << 7 << 110 << brava << unknown << 90.0;
        QTest::newRow("corvel air 117") << 8 << 117 << corvel << normal << -55.0;
        // Raw 150 on the Corvel curve: (150 - 117) x 1.84783 - 55 = 60.97839 - 55 = 5.97839. The
        // Brava row below takes the same byte as 150 - 20 = 130.
        QTest::newRow("corvel air 150") << 8 << 150 << corvel << normal << 5.97839;
        QTest::newRow("corvel air 255") << 8 << 255 << corvel << high << 200.00054;
        QTest::newRow("brava air 150") << 8 << 150 << brava << unknown << 130.0;
        QTest::newRow("staged") << 9 << 7 << brava << unknown << 7.0;
        // -1 marks a channel without a value. decodeChannel answers 0.0 for it; the null in the
        // table comes from fillLogRow.
        QTest::newRow("absent channel") << 2 << -1 << brava << unknown << 0.0;
    }
    void rawValuesDecodeToTheNearestDoubleOfTheExactResult()
    {
        QFETCH(int, channel);
        QFETCH(int, raw);
        QFETCH(int, model);
        QFETCH(int, boost);
        QFETCH(double, expected);
        DecodeSettings s{5, model, boost};
        // Bit-exact: the literal is the double nearest to the decimal result.
        TQ_COMPARE_EXACT(decodeChannel(channel, raw, s), expected);
    }

    void logTimeStampsStartAtOneOverTheRate()
    {
        // Record n is stamped n / rate, so the first record at rate 5 is at 0.2 and not at 0. A
        // sum of 0.2 steps would miss some of these doubles by a bit.
        const double atFive[] = {0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0};
        for (int n = 1; n <= 10; ++n)
            TQ_COMPARE_EXACT(logTimeOf(n, 5), atFive[n - 1]);
        TQ_COMPARE_EXACT(logTimeOf(1, 2), 0.5);
        TQ_COMPARE_EXACT(logTimeOf(7, 10), 0.7);
        // One third has no finite decimal form, so the nearest double is spelt out to its last
        // digit.
        TQ_COMPARE_EXACT(logTimeOf(1, 3), 0.333333333333333314829616256247390992939472198486328125);
    }

    // Every raw byte of the scaled channels against the exact decimal result read as text.
    void everyRawByteDecodesToTheNearestDouble()
    {
        const DecodeSettings brava{5, 1, 99}, corvel{5, 0, 0};
        for (int v = 0; v <= 255; ++v) {
            // nearestDouble(n, d) stands for n / 10^d, so each scale is written as an integer over
            // a power of ten: raw 45 of channel 3 is 90 / 10 = 9.0, and raw 1 of channel 5 is 2 /
            // 1000 = 0.002.
            TQ_COMPARE_EXACT(decodeChannel(2, v, brava), tq::test::nearestDouble(v, 1));
            TQ_COMPARE_EXACT(decodeChannel(3, v, brava), tq::test::nearestDouble(2 * v, 1));
            TQ_COMPARE_EXACT(decodeChannel(5, v, brava), tq::test::nearestDouble(2 * v, 3));
            TQ_COMPARE_EXACT(decodeChannel(6, v, brava), tq::test::nearestDouble(v, 1));
            // (v - 117) x 1.84783 - 55 = ((v - 117) x 184783 - 5500000) / 100000
            TQ_COMPARE_EXACT(decodeChannel(8, v, corvel),
                             tq::test::nearestDouble((v - 117) * 184783LL - 5500000, 5));
        }
        // Word-sized raw injector times too.
        for (int v : {256, 999, 1001, 4095, 65535})
            TQ_COMPARE_EXACT(decodeChannel(5, v, brava), tq::test::nearestDouble(2 * v, 3));
    }

    void blankRecordKeepsItsNumberAndTimeAndLeavesEveryChannelNull()
    {
        LogTable t;
        const auto r = t.insert();
        // The raw values are zeros, not -1, so only the blank flag passed below can make the
        // channels null.
        RawRecord raw{};
        fillLogRow(t, r, 4, raw, true, DecodeSettings{5, 1, 99});
        QCOMPARE(t.intValue(r, LogTable::RecordNumber), 4);
        TQ_COMPARE_EXACT(t.floatValue(r, LogTable::LogTime), 0.8);
        QVERIFY(!t.isNull(r, LogTable::RecordNumber));
        QVERIFY(!t.isNull(r, LogTable::LogTime));
        for (int f = LogTable::RPM; f <= LogTable::StagedInj; ++f)
            QVERIFY2(t.isNull(r, f), qPrintable(t.field(f).name));
    }

    // RPM and the injector time switched off in the logger: their columns hold no value, the
    // other channels theirs.
    void aChannelTheLoggerDoesNotRecordIsNullNotZero()
    {
        LogTable t;
        const auto r = t.insert();
        RawRecord raw;
        raw.fill(120);
        raw[0] = -1;
        raw[5] = -1;
        fillLogRow(t, r, 3, raw, false, DecodeSettings{5, 1, 99});
        QVERIFY(t.isNull(r, LogTable::RPM));
        QVERIFY(t.isNull(r, LogTable::InjMS));
        QCOMPARE(t.text(r, LogTable::RPM), QString());
        QCOMPARE(t.intValue(r, LogTable::TPS), 120);
        TQ_COMPARE_EXACT(t.floatValue(r, LogTable::FR1), 12.0);
    }

    // A repair that reads a record blank rewrites a row that held the noisy record's values.
    void blankRecordOverARowWithValuesLeavesItsChannelsNull()
    {
        LogTable t;
        const auto r = t.insert();
        RawRecord raw;
        raw.fill(7);
        fillLogRow(t, r, 2, raw, false, DecodeSettings{5, 1, 99});
        // 7 x 50 = 350 proves that the row held values first; otherwise the null checks below
        // could pass on a row that was never filled.
        QCOMPARE(t.intValue(r, LogTable::RPM), 350);
        fillLogRow(t, r, 2, raw, true, DecodeSettings{5, 1, 99});
        QCOMPARE(t.intValue(r, LogTable::RecordNumber), 2);
        TQ_COMPARE_EXACT(t.floatValue(r, LogTable::LogTime), 0.4);
        for (int f = LogTable::RPM; f <= LogTable::StagedInj; ++f) {
            QVERIFY2(t.isNull(r, f), qPrintable(t.field(f).name));
            QCOMPARE(t.text(r, f), QString());
        }
    }

    void loggingTimeFollowsRecordBytesAndRate_data()
    {
        QTest::addColumn<unsigned>("mask");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("text");
        // The rows fit 53119 bytes of records. All ten channels take 11 bytes, two of them for the
        // injector time: 53119 / 11 = 4829 records, which at 10 a second last 482.9 s or 8.05
        // minutes.
        QTest::newRow("all at 10") << 0x3FFu << 10 << "008.05 Minutes";
        QTest::newRow("all at 2") << 0x3FFu << 2 << "040.24 Minutes";
        QTest::newRow("rpm at 2") << 0x1u << 2 << "442.66 Minutes";
        QTest::newRow("injector at 5") << 0x20u << 5 << "088.53 Minutes";
        // An empty mask and a rate of 0 would each put a zero in a divisor; both must give zero
        // minutes instead.
        QTest::newRow("nothing") << 0u << 5 << "000.00 Minutes";
        QTest::newRow("no rate") << 0x3FFu << 0 << "000.00 Minutes";
    }
    void loggingTimeFollowsRecordBytesAndRate()
    {
        QFETCH(unsigned, mask);
        QFETCH(int, rate);
        QTEST(formatLogMinutes(CalcLogTime(recordBytesFor(mask), rate)), "text");
    }
};

QTEST_GUILESS_MAIN(TestDecoding)
#include "tst_Decoding.moc"
