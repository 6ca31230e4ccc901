// SPDX-License-Identifier: GPL-3.0-or-later
// The frames of the link as bytes: requests out, replies, records and gauge packets in.
#include "link/LinkFrames.h"

#include <QTest>

#include <array>
#include <vector>

using namespace tq;

namespace {

// Two digits make a byte. fromHex skips characters that are not hex digits instead of failing, so
// a mistyped literal yields other bytes, not an error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Joins the three parts in the order command, first word, second word: 1 + 2 + 2 = 5 bytes.
QByteArray bytesOf(const frames::Request &r)
{
    return r.command().toByteArray() + r.firstWord().toByteArray() + r.secondWord().toByteArray();
}

} // namespace

class TestLinkFrames : public QObject {
    Q_OBJECT
private slots:
    void requestsAreACommandByteAndTwoWordsLowByteFirst_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("bytes");
        // 4036 is 0x0FC4 and goes out as c4 0f; 42 is 0x002A and goes out as 2a 00.
        QTest::newRow("read ON8 of 4036 carrying 42")
            << bytesOf(frames::memoryRequest(0x00, 4036, 42)) << hex("00c40f2a00");
        QTest::newRow("write OFF16 of 3216 with 0x1234")
            << bytesOf(frames::memoryRequest(0xB0, 3216, 0x1234)) << hex("b0900c3412");
        // A log request has no location or value: its command byte is repeated as the low byte of
        // both words.
        QTest::newRow("start of the log") << bytesOf(frames::logRequest(0x41)) << hex("4100410041");
        QTest::newRow("next record") << bytesOf(frames::logRequest(0x42)) << hex("4200420042");
        QTest::newRow("erase") << bytesOf(frames::logRequest(0x40)) << hex("4000400040");
    }
    void requestsAreACommandByteAndTwoWordsLowByteFirst()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, bytes);
        QCOMPARE(request, bytes);
    }

    void aReplyIsLowByteFirst()
    {
        QCOMPARE(frames::replyValue(0x05, 0x00), quint16(5));
        QCOMPARE(frames::replyValue(0x34, 0x12), quint16(0x1234));
    }

    // Fifteen bytes fill eleven words: words 0 to 2 and word 8 take two bytes each, high byte
    // first unlike a reply, and the other seven take one.
    void gaugeWordsComeFromTheirBytesAndMissingBytesReadAsZero()
    {
        std::array<quint16, 11> words{};
        frames::decodeGauges(hex("0102030405060708090a0b0c0d0e0f"), words);
        QCOMPARE(std::vector<quint16>(words.begin(), words.end()),
                 (std::vector<quint16>{0x0102, 0x0304, 0x0506, 7, 8, 9, 10, 11, 0x0c0d, 14, 15}));
        // The array still holds the words decoded above, so the zeros also show that old values
        // are overwritten.
        frames::decodeGauges(hex("0102"), words);
        QCOMPARE(std::vector<quint16>(words.begin(), words.end()),
                 (std::vector<quint16>{0x0102, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }

    void aRecordIsReadByItsLayout()
    {
        std::array<quint8, 128> present{};
        std::array<quint16, 128> values{};
        values.fill(7); // every slot is written
        present.fill(1);
        // Channel 5 is high byte first: 01 2c is 300. Slots from 10 on read 0 although they are
        // marked present.
        QCOMPARE(frames::decodeRecord(hex("0a141e2832012c3c46505a"), present, values), 11);
        QCOMPARE(std::vector<quint16>(values.begin(), values.begin() + 11),
                 (std::vector<quint16>{10, 20, 30, 40, 50, 300, 60, 70, 80, 90, 0}));
        QCOMPARE(values[127], quint16(0));
        // Only channels 0 and 5 logged: three bytes; a short record reads 0 where it ends.
        present.fill(0);
        present[0] = 1;
        present[5] = 1;
        // The result is the length the layout asks for, 1 + 2 = 3, not the two bytes given. The 01
        // is channel 5's high byte and its missing low byte counts as 0, hence 0x0100.
        QCOMPARE(frames::decodeRecord(hex("0a01"), present, values), 3);
        QCOMPARE(values[0], quint16(10));
        QCOMPARE(values[5], quint16(0x0100));
        QCOMPARE(values[1], quint16(0));
    }

    // The second argument is the layout's length in bytes: that many must be there, and each must
    // be FF.
    void aBlankRecordIsFFThroughItsLayout()
    {
        QVERIFY(frames::recordBlank(hex("ffffff"), 3));
        QVERIFY(frames::recordBlank(hex("ffffff00"), 3)); // beyond the layout does not count
        QVERIFY(!frames::recordBlank(hex("ff00ff"), 3));
        QVERIFY(!frames::recordBlank(hex("ffff"), 3)); // a byte short
    }
};

QTEST_GUILESS_MAIN(TestLinkFrames)
#include "tst_LinkFrames.moc"
