// SPDX-License-Identifier: GPL-3.0-or-later
// The memory map the product uses, against the locations and the record layout the ECU has,
// and against the virtual ECU's own definition of them.
#include "ecusim/EcuSimulator.h"
#include "link/EcuMemoryMap.h"

#include <QTest>

using tq::EcuSimulator;

// Qt Test runs each plain slot once for every row its _data partner adds, and a slot without a
// partner runs once. The expected numbers are written out as literals here, so an edit to the
// memory map shows up as a failure instead of moving the expectation along with it.
class TestEcuMemoryMap : public QObject {
    Q_OBJECT

private slots:
    void everyLocationIsWhereTheEcuKeepsIt_data()
    {
        QTest::addColumn<int>("ours");
        QTest::addColumn<int>("ecu");
        QTest::addColumn<int>("virtualEcu");
        QTest::newRow("ECU model")
            << tq::loc::EcuModel << 4033 << int(EcuSimulator::EcuModelLocation);
        QTest::newRow("boost range")
            << tq::loc::BoostRange << 4034 << int(EcuSimulator::BoostRangeLocation);
        QTest::newRow("start rpm")
            << tq::loc::StartRpm << 4035 << int(EcuSimulator::StartRpmLocation);
        QTest::newRow("log rate") << tq::loc::LogRate << 4036 << int(EcuSimulator::LogRateLocation);
        QTest::newRow("stop rpm") << tq::loc::StopRpm << 4037 << int(EcuSimulator::StopRpmLocation);
        QTest::newRow("stop count")
            << tq::loc::StopCount << 4038 << int(EcuSimulator::StopCountLocation);
        QTest::newRow("identification")
            << tq::loc::Identification << 3216 << int(EcuSimulator::IdentificationLocation);
        // The enables lie in channel order, one location each: channel 0 at 4048, channel 9 at
        // 4057.
        for (int c = 0; c < 10; ++c) {
            QTest::addRow("channel %d enable", c) << tq::channelEnableLocation(c) << 4048 + c
                                                  << int(EcuSimulator::FirstEnableLocation) + c;
        }
    }
    void everyLocationIsWhereTheEcuKeepsIt()
    {
        QFETCH(int, ours);
        QFETCH(int, ecu);
        QFETCH(int, virtualEcu);
        // Both sides are held against the literal, not against each other: the failing line tells
        // which side moved, and the same wrong change on both sides is still caught.
        QCOMPARE(ours, ecu);
        QCOMPARE(virtualEcu, ecu);
    }

    void theIdentificationTakesFourLocations()
    {
        QCOMPARE(tq::loc::IdentificationParts, 4); // 3216 to 3219
    }

    // The rows step over both ends of the range, 4047 to 4048 and 4057 to 4058, where an
    // off-by-one would show.
    void onlyTheTenEnablesAreChannelEnables_data()
    {
        QTest::addColumn<int>("location");
        QTest::addColumn<bool>("enable");
        QTest::newRow("4047") << 4047 << false;
        QTest::newRow("4048") << 4048 << true;
        QTest::newRow("4053") << 4053 << true;
        QTest::newRow("4057") << 4057 << true;
        QTest::newRow("4058") << 4058 << false;
        QTest::newRow("log rate") << 4036 << false;
    }
    void onlyTheTenEnablesAreChannelEnables()
    {
        QFETCH(int, location);
        QFETCH(bool, enable);
        QCOMPARE(tq::isChannelEnableLocation(location), enable);
    }

    // Channel 5 is the two-byte one, which makes a full record 9 + 2 = 11 bytes. A channel number
    // outside 0 to 9 takes no bytes.
    void injectorTimeAloneTakesTwoBytes()
    {
        QCOMPARE(tq::LogChannelCount, 10);
        const int expected[10] = {1, 1, 1, 1, 1, 2, 1, 1, 1, 1};
        for (int c = 0; c < 10; ++c)
            QCOMPARE(tq::logChannelBytes(c), expected[c]);
        QCOMPARE(tq::logChannelBytes(-1), 0);
        QCOMPARE(tq::logChannelBytes(10), 0);
    }

    // Bit c of the mask stands for channel c. 0x3DF is 0x3FF without bit 5, so 11 - 2 = 9 bytes;
    // 0x201 is channels 0 and 9, one byte each. Bits 10 to 15 add nothing.
    void aRecordIsAsLongAsItsChannels_data()
    {
        QTest::addColumn<unsigned>("mask");
        QTest::addColumn<int>("bytes");
        QTest::newRow("none") << 0u << 0;
        QTest::newRow("all") << 0x3FFu << 11;
        QTest::newRow("injector time only") << 0x20u << 2;
        QTest::newRow("all but injector time") << 0x3DFu << 9;
        QTest::newRow("rpm and staged") << 0x201u << 2;
        QTest::newRow("bits past the ten") << 0xFC00u << 0;
    }
    void aRecordIsAsLongAsItsChannels()
    {
        QFETCH(unsigned, mask);
        QFETCH(int, bytes);
        QCOMPARE(tq::recordBytesFor(mask), bytes);
    }

    void everyRecordLayoutAgreesWithTheVirtualEcu()
    {
        // Ten channels give 1024 masks, few enough to try each one; bit c becomes enables[c], so
        // both sides see the same selection.
        for (unsigned mask = 0; mask < 1024; ++mask) {
            EcuSimulator::ChannelEnables enables{};
            for (int c = 0; c < 10; ++c)
                enables[std::size_t(c)] = (mask >> c) & 1u;
            QCOMPARE(tq::recordBytesFor(mask), EcuSimulator::recordSizeFor(enables));
        }
    }

    void theLoggerHoldsAsManyBytesAsTheEcus()
    {
        QCOMPARE(tq::LoggerCapacityBytes, 53119);
        QCOMPARE(EcuSimulator::LoggerCapacityBytes, 53119);
    }
};

QTEST_GUILESS_MAIN(TestEcuMemoryMap)
#include "tst_EcuMemoryMap.moc"
