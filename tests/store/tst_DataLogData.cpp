// SPDX-License-Identifier: GPL-3.0-or-later
#include "ForeignLogWriter.h"
#include "store/DataLogData.h"
#include "store/Extended80.h"
#include "store/LogTable.h"

#include <QBuffer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <array>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <bit>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>

using tq::DataLogData;
using tq::FieldDef;
using tq::FieldType;
using tq::LogTable;
using tq::StoreStatus;

namespace {

// Builds log file bytes by hand, independently of the writer.
class Bytes {
public:
    // Spaces in the string only group the bytes: fromHex skips characters that are not hex digits,
    // so "00 0100 01" and "00 01 00 01" give the same four bytes. Each digit pair must be
    // complete, or the pairs after it shift.
    Bytes &hex(const char *h)
    {
        data += QByteArray::fromHex(h);
        return *this;
    }
    Bytes &raw(const QByteArray &b)
    {
        data += b;
        return *this;
    }
    // Keeps the low eight bits of t, so callers pass a byte from 0 to 255 as an int and spare
    // themselves a cast.
    Bytes &tag(int t)
    {
        data += char(t);
        return *this;
    }
    // The short string form: tag 06, one length byte, then the characters. The length has one byte
    // only, so the text may hold at most 255 bytes; longer texts have to be spelt out with hex()
    // and raw().
    Bytes &str(const QByteArray &latin1) { return tag(0x06).tag(int(latin1.size())).raw(latin1); }
    // Picks the narrowest of three forms, low byte first: -128 goes out as 02 80, -129 as 03 7F
    // FF, 40000 as 04 40 9C 00 00. The widest form has four bytes, so v must fit 32 bits. Tests
    // that want a small value in a wide form write the tag and bytes themselves.
    Bytes &integer(qint64 v)
    {
        if (v >= -128 && v <= 127)
            return tag(0x02).tag(int(v & 0xFF));
        if (v >= -32768 && v <= 32767)
            return tag(0x03).tag(int(v & 0xFF)).tag(int((v >> 8) & 0xFF));
        tag(0x04);
        for (int i = 0; i < 4; ++i)
            tag(int((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // Goes through the store's own doubleToExtended80, so a file built with it cannot by itself
    // show that conversion to be right. The tests with literal extended bytes further down do
    // that.
    Bytes &ext(double v)
    {
        const tq::Extended80 e = tq::doubleToExtended80(v);
        return tag(0x05).raw(QByteArray(reinterpret_cast<const char *>(e.data()), 10));
    }
    Bytes &boolean(bool v) { return tag(v ? 0x09 : 0x08); }
    // Writes one field definition with common settings: size 0, the name again as its label, an
    // empty text, width 10 and two flags off. The order is that of the stream, so a test that
    // needs another label, width or flag writes the whole definition by hand, as
    // olderVersionsAreRead does for its field B.
    Bytes &fieldDef(const QByteArray &name, const QByteArray &type, int version = 251)
    {
        str(name).str(type).integer(0).str(name).str("").integer(10).boolean(false).boolean(false);
        // The definition grew at its end: the field kind came with version 250 and the default
        // expression with 251. A definition for an older version must leave them out, or the
        // reader would take their bytes for the next field.
        if (version >= 250)
            str("Data");
        if (version >= 251)
            str("");
        return *this;
    }
    // Signature and version (none for version 100).
    Bytes &header(int version)
    {
        raw("TPF0");
        // For version 100 the bytes after the signature are already those of the field list.
        return version == 100 ? *this : integer(version);
    }
    QByteArray data;
};

// A failed save is only logged, and the bytes that reached the buffer are returned all the same.
// It is the caller's comparison or load that then fails, with the warning in the log to explain
// it.
QByteArray saveToBytes(const LogTable &table)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const StoreStatus status = DataLogData().save(table, buffer);
    if (!status.ok())
        qWarning() << "save failed:" << status.message();
    return buffer.data();
}

// The buffer is random access and knows its size, as a file does. TrickleDevice below stands for
// the other sort of device, which gives its bytes in pieces.
StoreStatus loadFromBytes(LogTable &table, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return DataLogData().load(table, buffer);
}

// Row i depends on i alone, so the log of n rows is a prefix of any longer one, but for its
// closing byte. aCutLogKeepsEveryRowBeforeTheCut counts on that to find where a row ends. An empty
// result means the last write to the buffer fell short.
QByteArray foreignLog(int rows)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    foreign::Writer w(out);
    w.begin();
    for (int i = 0; i < rows; ++i)
        w.write(foreign::row(i));
    if (!w.end())
        return {};
    return bytes;
}

// Comparing doubles as bits tells 0.0 from -0.0, which == takes for equal, and lets a NaN match
// itself, which == does not.
quint64 bitsOf(double v)
{
    return std::bit_cast<quint64>(v);
}

// A log as a download at 2 samples per second leaves it; FR2 is never set.
void fillLog(LogTable &t, int rows)
{
    // Appends to the rows already in the table, yet numbers from 1 and starts its value patterns
    // afresh on each call. The values cycle with different periods so that neighbouring cells
    // differ: row 200 gets RPM 800 + 7400 % 7000 = 1200. Fractions such as 1.0 / 3 fill the whole
    // mantissa, which makes a lost bit show up in a round trip.
    for (int i = 0; i < rows; ++i) {
        const auto r = t.insert();
        const int n = i + 1;
        t.setInt(r, LogTable::RecordNumber, n);
        t.setFloat(r, LogTable::LogTime, n / 2.0);
        t.setInt(r, LogTable::RPM, 800 + (i * 37) % 7000);
        t.setFloat(r, LogTable::Pressure, -0.9 + (i % 300) / 100.0);
        t.setFloat(r, LogTable::FR1, 10.0 + (i % 97) * 0.1);
        t.setFloat(r, LogTable::IgnTiming, (i % 61) * 0.5 - 10.0);
        t.setFloat(r, LogTable::TPS, (i % 101) / 1.01);
        t.setFloat(r, LogTable::InjMS, 1.0 / (1 + i % 13));
        t.setFloat(r, LogTable::BatVolts, 12.0 + (i % 30) / 7.0);
        t.setFloat(r, LogTable::WTemp, 20.0 + i % 80);
        t.setFloat(r, LogTable::ATemp, 15.0 + (i % 40) / 3.0);
        t.setInt(r, LogTable::StagedInj, i % 3);
    }
    t.post();
}

// A file of one field of the given type and one row holding the given value bytes.
QByteArray oneValueFile(const QByteArray &type, const QByteArray &value)
{
    // After the definition, 00 ends the field list, 01 00 is an empty index list and 01 opens the
    // rows. The row itself starts with 01, status 0 (02 00) and the flag 08 for a value that is
    // not null. So `value` holds the tag and data without a flag, unlike the argument of
    // oddValueFile. The last 00 00 close the row and the list.
    return Bytes()
        .header(251)
        .tag(0x01)
        .fieldDef("V", type)
        .hex("00 0100 01 01 0200 08")
        .raw(value)
        .hex("00 00")
        .data;
}

// The messages that changedBytesEndInAMessageOrATable accepts for a damaged file, besides the one
// that names an unknown field type.
const QStringList kMessages = {"Stream read error", "Invalid stream format",
                               "Invalid property value"};

// Three fields, an integer, the given type and a float, and three rows: the given bytes (null
// flag and value) stand between common values in the middle row, then `tail` follows.
QByteArray oddValueFile(const QByteArray &type, const QByteArray &flagAndValue,
                        const QByteArray &tail = QByteArray::fromHex("00 00"))
{
    // The first row holds 1, null and 0.25; the second holds -2, the given bytes and -0.75. The
    // float after the given value shows whether the reader stopped at the right byte. The default
    // tail closes the row and the list; with an empty tail the file ends right after that float,
    // which the tests for cut files use.
    return Bytes()
        .header(251)
        .tag(0x01)
        .fieldDef("A", "Integer")
        .fieldDef("V", type)
        .fieldDef("B", "Float")
        .hex("00 0100 01")
        .hex("01 0200 08")
        .integer(1)
        .hex("09 08")
        .ext(0.25)
        .hex("00")
        .hex("01 0200 08")
        .integer(-2)
        .raw(flagAndValue)
        .boolean(false)
        .ext(-0.75)
        .raw(tail)
        .data;
}

// Hands out at most `chunk` bytes a read and cannot tell its size, as a pipe does.
class TrickleDevice : public QIODevice {
public:
    // The chunk must be above 0 for a device that is read: with 0 each read would give no bytes
    // and the data would not move on.
    TrickleDevice(QByteArray bytes, qint64 chunk) : m_bytes(std::move(bytes)), m_chunk(chunk) {}
    bool isSequential() const override { return true; }

protected:
    // Gives the least of what was asked for, the chunk and what is left, so a value of several
    // bytes may arrive over several reads. With 7 bytes a read, a float with its flag and tag (12
    // bytes) needs at least two. Once the bytes run out, it returns 0.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min({maxSize, m_chunk, qint64(m_bytes.size()) - m_at});
        std::memcpy(data, m_bytes.constData() + m_at, std::size_t(n));
        m_at += n;
        return n;
    }
    // The device is for reading, so a write reports failure.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_chunk;
    qint64 m_at = 0;
};

// Every load, good or bad, must leave the table like this.
void verifyUsable(LogTable &t)
{
    // Call this after the checks on the row count, because it adds a row itself. The last check
    // also shows that the new row went to the end: insert gave index r, and the count is then r +
    // 1. A failed check here leaves this helper but not the calling test, which runs on though it
    // is marked as failed.
    QVERIFY(t.isOpen());
    QVERIFY(!t.controlsDisabled());
    const auto r = t.insert();
    t.post();
    QCOMPARE(t.recordCount(), r + 1);
}

} // namespace

// Each private slot is a test that QTest finds by name. A slot ending in _data fills a table of
// cases, and the slot of the same name without the ending then runs once for each row, taking its
// columns with QFETCH. The column names and types must agree between the two. Most tests build
// bytes or a table with the helpers above, pass them through saveToBytes or loadFromBytes, and
// compare values, bytes or messages.
class TestDataLogData : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this before the tests. Texts such as "1.2346" and "45000.5" are expected with a
    // decimal point, so the default locale must not come from the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Pins down the whole file for one row, byte by byte, so that a change to the layout cannot
    // hide behind a reader that changed along with it. The floats are ones whose mantissa is
    // short, which keeps the expected bytes legible. FR2 is left unset to get a null.
    void savedLogHasTheFormatsExactBytes()
    {
        LogTable t;
        const auto r = t.insert();
        t.setInt(r, LogTable::RecordNumber, 1);
        t.setFloat(r, LogTable::LogTime, 0.5);
        t.setInt(r, LogTable::RPM, 3000);
        t.setFloat(r, LogTable::Pressure, 1.0);
        t.setFloat(r, LogTable::FR1, 2.0);
        t.setFloat(r, LogTable::IgnTiming, -2.0);
        t.setFloat(r, LogTable::TPS, 0.25);
        t.setFloat(r, LogTable::InjMS, 0.75);
        t.setFloat(r, LogTable::BatVolts, 12.0);
        t.setFloat(r, LogTable::WTemp, 0.0);
        t.setFloat(r, LogTable::ATemp, -0.0);
        t.setInt(r, LogTable::StagedInj, 0);
        t.post();

        Bytes expected;
        // The signature TPF0, the version 251 and the start of the field list. 251 does not fit a
        // signed byte, so it takes the two-byte form: 03, then FB 00.
        expected.hex("54 50 46 30  03 FB 00  01");
        // The first field definition, spelt out.
        expected.hex("06 0C").raw("RecordNumber").hex("06 07").raw("Integer").hex("02 00");
        // The label (the name again), an empty text (06 00), width 10 (02 0A), two flags off (08
        // 08) and the field kind. The default expression, 06 00, follows on the next line.
        expected.hex("06 0C").raw("RecordNumber").hex("06 00 02 0A 08 08 06 04").raw("Data");
        expected.hex("06 00");
        // The other fields come from the helper, which writes size 0, width 10 and both flags off.
        // A default field of LogTable that differed in one of these would make this comparison
        // fail.
        for (int f = 1; f < t.fieldCount(); ++f)
            expected.fieldDef(t.field(f).name.toLatin1(),
                              tq::fieldTypeName(t.field(f).type).toLatin1());
        // The end of the field list, an empty index list, and the start of the rows.
        expected.hex("00  01 00  01");
        // Values stand in field order, each behind its null flag. An extended float has its
        // mantissa first, low byte first, then sign and exponent: 12 is 1.5 * 2^3, so its mantissa
        // ends in C0 and its exponent is 16383 + 3 = 0x4002, written 02 40. For -2 the top bit of
        // the last byte is set, which turns 00 40 into 00 C0. RPM 3000 is 0x0BB8, hence 03 B8 0B.
        expected.hex("01 02 00"
                     "08 02 01"                            // RecordNumber 1
                     "08 05 00 00 00 00 00 00 00 80 FE 3F" // LogTime 0.5
                     "08 03 B8 0B"                         // RPM 3000
                     "08 05 00 00 00 00 00 00 00 80 FF 3F" // Pressure 1
                     "08 05 00 00 00 00 00 00 00 80 00 40" // FR1 2
                     "09"                                  // FR2 no value
                     "08 05 00 00 00 00 00 00 00 80 00 C0" // IgnTiming -2
                     "08 05 00 00 00 00 00 00 00 80 FD 3F" // TPS 0.25
                     "08 05 00 00 00 00 00 00 00 C0 FE 3F" // InjMS 0.75
                     "08 05 00 00 00 00 00 00 00 C0 02 40" // BatVolts 12
                     "08 05 00 00 00 00 00 00 00 00 00 00" // WTemp 0
                     "08 05 00 00 00 00 00 00 00 00 00 80" // ATemp -0
                     "08 02 00"                            // StagedInj 0
                     "00  00");
        // Compared as spaced hex, so that a failure prints legible bytes.
        QCOMPARE(saveToBytes(t).toHex(' '), expected.data.toHex(' '));
    }

    void emptyTableEndsWithEmptyIndexAndRowLists()
    {
        const QByteArray bytes = saveToBytes(LogTable());
        // 00 ends the field list, 01 00 is the empty index list and 01 00 the empty row list.
        QVERIFY(bytes.endsWith(QByteArray::fromHex("00 01 00 01 00")));
    }

    // The cases sit on both sides of the limits between forms: -128 still fits one byte and -129
    // does not, 32767 fits two and -32769 needs four. The first byte of each, 08, says that the
    // value is not null.
    void integersTakeTheNarrowestForm_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("100") << 100 << QByteArray::fromHex("08 02 64");
        QTest::newRow("1000") << 1000 << QByteArray::fromHex("08 03 E8 03");
        QTest::newRow("40000") << 40000 << QByteArray::fromHex("08 04 40 9C 00 00");
        QTest::newRow("-128") << -128 << QByteArray::fromHex("08 02 80");
        QTest::newRow("-129") << -129 << QByteArray::fromHex("08 03 7F FF");
        QTest::newRow("32767") << 32767 << QByteArray::fromHex("08 03 FF 7F");
        QTest::newRow("-32769") << -32769 << QByteArray::fromHex("08 04 FF 7F FF FF");
        QTest::newRow("int min") << std::numeric_limits<int>::min()
                                 << QByteArray::fromHex("08 04 00 00 00 80");
    }
    void integersTakeTheNarrowestForm()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, encoded);
        LogTable t;
        t.setInt(t.insert(), LogTable::RecordNumber, value);
        t.post();
        // Row list: the row with every other field null, then the end of the list.
        const QByteArray rows = QByteArray::fromHex("01 01 02 00") + encoded +
                                QByteArray(12, '\x09') + QByteArray::fromHex("00 00");
        const QByteArray bytes = saveToBytes(t);
        // Only the end of the file is compared, so this test does not depend on how the field
        // definitions are written. Twelve null flags stand for the thirteen default fields less
        // RecordNumber.
        QCOMPARE(bytes.right(rows.size()).toHex(' '), rows.toHex(' '));
        LogTable back;
        QVERIFY(loadFromBytes(back, bytes).ok());
        QCOMPARE(back.intValue(0, LogTable::RecordNumber), value);
    }

    // A length up to 255 fits the one length byte of tag 06. With 256 characters the tag is 0C and
    // the length takes four bytes, 00 01 00 00. Text outside ASCII goes out as UTF-8 under tag 14
    // with its length in bytes: two for the e with acute, one for t and three for the euro sign
    // make 6. An empty text is still a value, flag 08, and not a null.
    void stringsTakeTheShortLongOrUtf8Form_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("empty") << QString() << QByteArray::fromHex("06 00");
        QTest::newRow("ascii") << "abc" << QByteArray::fromHex("06 03 61 62 63");
        QTest::newRow("255 chars")
            << QString(255, 'x') << QByteArray::fromHex("06 FF") + QByteArray(255, 'x');
        QTest::newRow("256 chars")
            << QString(256, 'x') << QByteArray::fromHex("0C 00 01 00 00") + QByteArray(256, 'x');
        QTest::newRow("non-ascii") << QString::fromUtf8("\xC3\xA9t\xE2\x82\xAC")
                                   << QByteArray::fromHex("14 06 00 00 00 C3 A9 74 E2 82 AC");
    }
    void stringsTakeTheShortLongOrUtf8Form()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        FieldDef f;
        f.name = "Note";
        f.type = FieldType::String;
        // Larger than the longest text of the cases, 256 characters. The size is also part of the
        // definition that must come back equal below.
        f.size = 300;
        LogTable t({f});
        t.setString(t.insert(), 0, text);
        t.post();
        const QByteArray row = QByteArray::fromHex("01 02 00 08") + encoded + '\0';
        const QByteArray bytes = saveToBytes(t);
        // Looks for the row anywhere in the file: its start, status 0, the not-null flag, the text
        // and the end of the row. Loading the same bytes then shows that the reader knows the form
        // the writer chose.
        QVERIFY(bytes.contains(row));
        LogTable back;
        QVERIFY(loadFromBytes(back, bytes).ok());
        QCOMPARE(back.field(0), f);
        QCOMPARE(back.stringValue(0, 0), text);
    }

    // Of the five fields, the calculated one, the lookup and the memo are dropped, while an
    // InternalCalc field is kept along with the plain data field.
    void onlyDataFieldsOutsideTheLargeObjectTypesAreSaved()
    {
        const auto field = [](const char *name, FieldType type, tq::FieldKind kind) {
            FieldDef f;
            f.name = name;
            f.type = type;
            f.kind = kind;
            return f;
        };
        using K = tq::FieldKind;
        LogTable t({field("A", FieldType::Integer, K::Data),
                    field("Calc", FieldType::Integer, K::Calculated),
                    field("Look", FieldType::Integer, K::Lookup),
                    field("Text", FieldType::Memo, K::Data),
                    field("D", FieldType::Float, K::InternalCalc)});
        const auto r = t.insert();
        // Gives each field its position plus one as its value, so a value that landed in the wrong
        // column would be noticed.
        for (int f = 0; f < t.fieldCount(); ++f)
            t.setInt(r, f, f + 1);
        t.post();
        LogTable back;
        QVERIFY(loadFromBytes(back, saveToBytes(t)).ok());
        QCOMPARE(back.fieldCount(), 2);
        QCOMPARE(back.field(0).name, QString("A"));
        QCOMPARE(back.field(1).name, QString("D"));
        QCOMPARE(back.field(1).kind, K::InternalCalc);
        QCOMPARE(back.intValue(0, 0), 1);
        // D was the fifth field, so it holds 5, and it is now the second. A writer that left out
        // the definitions but not the values of the dropped fields would bring back 2 here.
        QCOMPARE(back.floatValue(0, 1), 5.0);
    }

    // The field type decides how a value's bytes are taken, and several forms may serve one type.
    // Bytes above 7F in a short string are read as Windows-1252, so 80 is the euro sign. A wide
    // string counts characters, not bytes: length 2 is followed by four bytes. A LargeInt in
    // extended form keeps all 63 bits of -9223372036854775807, which a trip through a double would
    // round.
    void valuesAreReadByFieldType_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("ansi short string")
            << QByteArray("String") << QByteArray::fromHex("06 03 80 E9 9F")
            << QString::fromUtf8("\xE2\x82\xAC\xC3\xA9\xC5\xB8");
        QTest::newRow("ansi long string")
            << QByteArray("Memo") << QByteArray::fromHex("0C 01 00 00 00 41") << "A";
        QTest::newRow("wide string")
            << QByteArray("String") << QByteArray::fromHex("12 02 00 00 00 41 00 AC 20")
            << QString::fromUtf8("A\xE2\x82\xAC");
        QTest::newRow("utf-8 string")
            << QByteArray("FixedChar") << QByteArray::fromHex("14 03 00 00 00 E2 82 AC")
            << QString::fromUtf8("\xE2\x82\xAC");
        QTest::newRow("64-bit integer as float")
            << QByteArray("Float") << QByteArray::fromHex("13 00 00 00 00 01 00 00 00")
            << "4294967296";
        QTest::newRow("large int keeps 64 bits")
            << QByteArray("LargeInt") << QByteArray::fromHex("05 FE FF FF FF FF FF FF FF 3D C0")
            << "-9223372036854775807";
        QTest::newRow("large int from 64-bit integer")
            << QByteArray("LargeInt") << QByteArray::fromHex("13 FF FF FF FF FF FF FF 7F")
            << "9223372036854775807";
        QTest::newRow("currency rounds to four decimals")
            << QByteArray("Currency") << Bytes().ext(1.23456).data << "1.2346";
        // Zero in a date field stands for no date and loads as null, while zero in a Float field
        // is an ordinary value.
        QTest::newRow("date zero has no value")
            << QByteArray("DateTime") << Bytes().ext(0).data << "";
        QTest::newRow("date") << QByteArray("Date") << Bytes().ext(45000.5).data << "45000.5";
        QTest::newRow("boolean true")
            << QByteArray("Boolean") << QByteArray::fromHex("09") << "True";
        // For a Boolean, 09 is true; here another tag, 01, reads as false and is not an error.
        QTest::newRow("boolean other tag is false")
            << QByteArray("Boolean") << QByteArray::fromHex("01") << "False";
        QTest::newRow("word") << QByteArray("Word") << QByteArray::fromHex("04 FF FF 00 00")
                              << "65535";
    }
    void valuesAreReadByFieldType()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        LogTable t;
        const StoreStatus status = loadFromBytes(t, oneValueFile(type, value));
        QVERIFY2(status.ok(), qPrintable(status.message()));
        QCOMPARE(t.fieldCount(), 1);
        QCOMPARE(t.recordCount(), 1);
        // An empty expected text means that the cell must be null. An empty text that is a value
        // cannot be given as a case here; anyValueFormAmidCommonOnesReadsToItsValue has one.
        QCOMPARE(t.isNull(0, 0), text.isEmpty());
        QCOMPARE(t.text(0, 0), text);
    }

    // The extended exponent has 15 bits and a bias of 16383, so even the smallest double
    // subnormal, 2^-1074, becomes a normal number: exponent 16383 - 1074 = 0x3BCD, mantissa with
    // its top bit set. The 53 bits of the largest double fill the top of the mantissa and leave
    // the low eleven bits zero, hence 00 F8 at the start.
    void doublesWidenToExactExtendedBytes_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0.5") << 0.5 << QByteArray::fromHex("00 00 00 00 00 00 00 80 FE 3F");
        QTest::newRow("-0") << -0.0 << QByteArray::fromHex("00 00 00 00 00 00 00 00 00 80");
        QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min()
                                            << QByteArray::fromHex("00 00 00 00 00 00 00 80 CD 3B");
        QTest::newRow("largest") << std::numeric_limits<double>::max()
                                 << QByteArray::fromHex("00 F8 FF FF FF FF FF FF FE 43");
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity()
                                   << QByteArray::fromHex("00 00 00 00 00 00 00 80 FF FF");
        QTest::newRow("quiet NaN") << std::numeric_limits<double>::quiet_NaN()
                                   << QByteArray::fromHex("00 00 00 00 00 00 00 C0 FF 7F");
    }
    void doublesWidenToExactExtendedBytes()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, bytes);
        const tq::Extended80 e = tq::doubleToExtended80(value);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(e.data()), 10).toHex(' '),
                 bytes.toHex(' '));
    }

    // The NaN cases ask that payload and signalling bit survive as well. A plain floating-point
    // conversion may turn a signalling NaN into a quiet one, so both directions have to preserve
    // the bit pattern.
    void everyKindOfDoubleRoundTripsBitExact()
    {
        const double cases[] = {
            0.0,
            -0.0,
            0.5,
            1.0 / 3,
            M_PI,
            12.34,
            -1e300,
            1e-300,
            std::numeric_limits<double>::denorm_min(),
            -std::numeric_limits<double>::denorm_min(),
            std::bit_cast<double>(quint64(0x000FFFFFFFFFFFFF)), // largest subnormal
            std::numeric_limits<double>::min(),
            std::numeric_limits<double>::max(),
            std::numeric_limits<double>::lowest(),
            std::numeric_limits<double>::epsilon(),
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::quiet_NaN(),
            std::bit_cast<double>(quint64(0x7FF0000000000001)), // signalling NaN with a payload
            std::bit_cast<double>(quint64(0xFFF8DEADBEEF0001)),
        };
        for (double v : cases) {
            const tq::Extended80 e = tq::doubleToExtended80(v);
            QCOMPARE(bitsOf(tq::extended80ToDouble(e.data())), bitsOf(v));
        }
        // And a sweep of bit patterns over the whole range.
        quint64 bits = 0x0123456789ABCDEFull;
        for (int i = 0; i < 100000; ++i) {
            // Unsigned arithmetic wraps modulo 2^64, so this is a simple generator with a fixed
            // start: each run tests the same 100,000 patterns, and a failure can be repeated. The
            // pattern that failed is printed in hex.
            bits = bits * 6364136223846793005ull + 1442695040888963407ull;
            const double v = std::bit_cast<double>(bits);
            const tq::Extended80 e = tq::doubleToExtended80(v);
            if (bitsOf(tq::extended80ToDouble(e.data())) != bits)
                QFAIL(qPrintable(QString::number(bits, 16)));
        }
    }

    // An extended mantissa has 64 bits and a double's 53, so eleven bits go, and half a unit of
    // the last place kept is 0x400. A remainder of exactly 0x400 is a tie: it goes down from 1 +
    // 2^-53 to 1, but up from 1 + 3 * 2^-53 to 1 + 2^-51, as the even neighbour lies there. With
    // 0x401 it is no tie and goes up.
    void extendedValuesBeyondDoubleRoundToNearestEven_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("value");
        QTest::newRow("1 + 2^-63") << QByteArray::fromHex("01 00 00 00 00 00 00 80 FF 3F") << 1.0;
        QTest::newRow("1 + 2^-53 tie to even")
            << QByteArray::fromHex("00 04 00 00 00 00 00 80 FF 3F") << 1.0;
        QTest::newRow("1 + 3 * 2^-53 tie to even")
            << QByteArray::fromHex("00 0C 00 00 00 00 00 80 FF 3F") << 1.0 + 4 * 0x1p-53;
        QTest::newRow("just above a tie")
            << QByteArray::fromHex("01 04 00 00 00 00 00 80 FF 3F") << 1.0 + 0x1p-52;
        // The carry runs through the whole mantissa, so it has to raise the exponent too.
        QTest::newRow("all ones rounds up a binade")
            << QByteArray::fromHex("FF FF FF FF FF FF FF FF FF 3F") << 2.0;
        QTest::newRow("too large") << QByteArray::fromHex("00 00 00 00 00 00 00 80 00 44")
                                   << std::numeric_limits<double>::infinity();
        // 2^-1075 is half of the smallest subnormal, so it lies midway between that and zero, and
        // zero is the even one. One and a half times as much is past the middle and rounds up.
        QTest::newRow("2^-1075 ties to zero")
            << QByteArray::fromHex("00 00 00 00 00 00 00 80 CC 3B") << 0.0;
        QTest::newRow("1.5 * 2^-1075 rounds up")
            << QByteArray::fromHex("00 00 00 00 00 00 00 C0 CC 3B")
            << std::numeric_limits<double>::denorm_min();
        // Far below the range of a double, so it becomes zero, but it keeps its sign.
        QTest::newRow("extended denormal")
            << QByteArray::fromHex("01 00 00 00 00 00 00 00 00 80") << -0.0;
        // The integer bit is clear though the exponent is not zero. The value still follows from
        // the bits: half a mantissa at exponent 0 gives 0.5.
        QTest::newRow("unnormal") << QByteArray::fromHex("00 00 00 00 00 00 00 40 FF 3F") << 0.5;
    }
    void extendedValuesBeyondDoubleRoundToNearestEven()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, value);
        const double got =
            tq::extended80ToDouble(reinterpret_cast<const std::uint8_t *>(bytes.constData()));
        // The bits are compared because the extended denormal must give -0.0, which == would not
        // tell from 0.0.
        QCOMPARE(bitsOf(got), bitsOf(value));
    }

    void largeIntegersRoundTripExactly()
    {
        // 2^53 + 1 is the first positive integer a double cannot hold. The 64-bit mantissa of the
        // extended form holds the magnitude of every qint64, that of the minimum included.
        for (qint64 v : {qint64(0), qint64(-1), (qint64(1) << 53) + 1,
                         std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
            std::uint8_t e[10];
            tq::int64ToExtended80(v, e);
            QCOMPARE(tq::extended80ToInt64(e), v);
        }
    }

    void realisticLogRoundTripsExactly()
    {
        LogTable t;
        fillLog(t, 3000);
        const qsizetype r = t.insert(); // extremes in a row of their own
        t.setInt(r, LogTable::RecordNumber, 3001);
        t.setFloat(r, LogTable::LogTime, std::numeric_limits<double>::denorm_min());
        t.setFloat(r, LogTable::Pressure, std::numeric_limits<double>::max());
        t.setFloat(r, LogTable::FR1, -std::numeric_limits<double>::infinity());
        t.setFloat(r, LogTable::IgnTiming, std::numeric_limits<double>::quiet_NaN());
        t.setFloat(r, LogTable::TPS, -0.0);
        t.setInt(r, LogTable::StagedInj, std::numeric_limits<int>::min());
        t.post();
        const QByteArray bytes = saveToBytes(t);

        // The table starts with a field of its own that is not in the file, so the load has to
        // replace the definitions as well as the rows.
        FieldDef other;
        other.name = "Other";
        LogTable back({other});
        QSignalSpy resets(&back, &LogTable::tableReset);
        QVERIFY(loadFromBytes(back, bytes).ok());
        QCOMPARE(resets.count(), 1); // one refresh for the whole load
        QCOMPARE(back.recordCount(), t.recordCount());
        QCOMPARE(back.fieldCount(), t.fieldCount());
        for (int f = 0; f < t.fieldCount(); ++f) {
            FieldDef expected = t.field(f);
            expected.displayFormat.clear(); // the file does not carry it
            QCOMPARE(back.field(f), expected);
            for (qsizetype row = 0; row < t.recordCount(); ++row) {
                QCOMPARE(back.isNull(row, f), t.isNull(row, f));
                // Done without QCOMPARE for the sake of NaN and -0.0, and to name the cell that
                // went wrong.
                if (bitsOf(back.floatValue(row, f)) != bitsOf(t.floatValue(row, f)))
                    QFAIL(qPrintable(QString("row %1 field %2").arg(row).arg(f)));
            }
        }
        // Saving the loaded table must give the same file again. This also covers what the loops
        // above do not look at, such as the choice of forms.
        QCOMPARE(saveToBytes(back), bytes);
    }

    // Room is reserved from the file's size before the rows arrive, and renewed from the rows
    // read so far when that falls short, so the columns neither double nor sit mostly empty.
    void loadingReservesAboutTheRowsOfTheFile_data()
    {
        QTest::addColumn<bool>("firstRowLarger");
        QTest::addColumn<bool>("firstRowBlank");
        QTest::newRow("download") << false << false;
        QTest::newRow("first row larger than the rest") << true << false;
        // A blank record first: its row is a sixth of the others, and promises six times the
        // rows of the file.
        QTest::newRow("first row shorter than the rest") << false << true;
    }
    void loadingReservesAboutTheRowsOfTheFile()
    {
        QFETCH(bool, firstRowLarger);
        QFETCH(bool, firstRowBlank);
        constexpr int kRows = 20000;
        LogTable t;
        // The first row has just a record number and a time, and full rows follow. They are made
        // in a table of their own, since fillLog makes full rows from the first one on, and then
        // copied cell by cell, leaving nulls as nulls.
        if (firstRowBlank) {
            const auto r = t.insert();
            t.setInt(r, LogTable::RecordNumber, 1);
            t.setFloat(r, LogTable::LogTime, 0.5);
            LogTable rest;
            fillLog(rest, kRows - 1);
            for (qsizetype i = 0; i < rest.recordCount(); ++i) {
                const auto row = t.insert();
                for (int f = 0; f < rest.fieldCount(); ++f) {
                    if (!rest.isNull(i, f))
                        t.setFloat(row, f, rest.floatValue(i, f));
                }
                // Writes over the copied number: the rows of `rest` count from 1, but their first
                // one is record 2 here.
                t.setInt(row, LogTable::RecordNumber, i + 2);
            }
        } else {
            // For a larger first row a single full row is made, and the loop below adds rows with
            // nothing but a record number, which take far fewer bytes in the file. In the other
            // cases the table already has its kRows rows and the loop adds none.
            fillLog(t, firstRowLarger ? 1 : kRows);
        }
        while (t.recordCount() < kRows)
            t.setInt(t.insert(), LogTable::RecordNumber, t.recordCount() + 1);
        t.post();
        LogTable back;
        QVERIFY(loadFromBytes(back, saveToBytes(t)).ok());
        QCOMPARE(back.recordCount(), kRows);
        // A table that reserved exactly kRows rows and holds none serves as the measure, so the
        // test need not know how wide the columns are.
        LogTable exactFit;
        exactFit.reserve(kRows);
        const double exact = double(exactFit.memoryBytes()) / kRows;
        const double perRow = double(back.memoryBytes()) / kRows;
        // The lower bound shows that memoryBytes counts the room for all rows; the upper one
        // allows 8 percent for reading. Columns that had doubled their way up could be far above
        // it.
        QVERIFY2(perRow >= exact && perRow <= exact * 1.08, qPrintable(QString::number(perRow)));
    }

    // A log of another writer: other field types, short strings (and one long one first),
    // integers in their widest form, nulls. Every value comes back, and the table holds no more
    // than its rows need: no column was left at a doubled or stale size.
    // A large log's rows are filled into the table on a worker thread while the stream is
    // read; a small one's on the reading thread.
    void aLogOfAnotherWriterLoadsWholeAndTight_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("small") << 30000;
        QTest::newRow("large") << 90000;
    }
    void aLogOfAnotherWriterLoadsWholeAndTight()
    {
        QFETCH(int, rows);
        const int kRows = rows;
        const QByteArray bytes = foreignLog(kRows);
        LogTable t;
        QVERIFY(loadFromBytes(t, bytes).ok());
        QCOMPARE(t.recordCount(), kRows);
        QCOMPARE(t.fieldCount(), foreign::kFieldCount);
        const QStringList names = {"RecordNumber", "LogTime",    "RPM",  "Pressure", "FR1", "TPS",
                                   "WTemp",        "ClosedLoop", "Gear", "Stamp",    "Note"};
        for (int f = 0; f < foreign::kFieldCount; ++f)
            QCOMPARE(t.field(f).name, names[f]);
        // Bitwise, so that a sign of zero or a last bit lost on the way through the extended form
        // counts as a difference.
        const auto same = [](double a, double b) {
            return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
        };
        qsizetype chars = 0;
        for (int i = 0; i < kRows; ++i) {
            const foreign::Row r = foreign::row(i);
            bool ok = t.intValue(i, 0) == r.recordNumber && same(t.floatValue(i, 1), r.logTime) &&
                      t.intValue(i, 2) == r.rpm && same(t.floatValue(i, 3), r.pressure) &&
                      t.isNull(i, 4) == r.fr1Null && t.intValue(i, 5) == r.tps &&
                      same(t.floatValue(i, 6), r.wtemp) && t.boolValue(i, 7) == r.closedLoop &&
                      t.isNull(i, 8) == r.gearNull && t.intValue(i, 9) == r.stamp &&
                      t.stringValue(i, 10) == QString::fromStdString(r.note) && !t.isNull(i, 10);
            // foreign::row computes a value for a null cell too, although the writer leaves it
            // out. So the values of these two fields are compared only where they are not null.
            ok = ok && (r.fr1Null || same(t.floatValue(i, 4), r.fr1)) &&
                 (r.gearNull || t.intValue(i, 8) == r.gear);
            if (!ok)
                QFAIL(qPrintable(QString("row %1").arg(i)));
            // The notes are plain ASCII, so their bytes in the std::string equal their UTF-16
            // units in the table.
            chars += qsizetype(r.note.size());
        }
        // What the rows need: 4-byte integers (Integer, Word, SmallInt x2), 8-byte values
        // (Float x3, Currency, LargeInt), a byte per Boolean, per text its end (8 bytes) and
        // its characters (UTF-16), a null bit per field.
        const double needed = double(kRows) * (4 * 4 + 5 * 8 + 1 + 8) + double(chars) * 2 +
                              foreign::kFieldCount * ((kRows + 63) / 64) * 8.0;
        // For 30,000 rows the fixed part comes to 65 bytes a row, 1,950,000 bytes. The null bits
        // take 469 words of 8 bytes for each of the 11 fields, 41,272 bytes more, and the
        // characters come on top at two bytes each.
        const double held = double(t.memoryBytes());
        // The texts' buffer may hold up to twice its characters; the rest fits within the
        // reading margin.
        QVERIFY2(held >= needed && held <= needed * 1.05 + double(chars) * 2,
                 qPrintable(QString("%1 bytes held for %2 needed").arg(held).arg(needed)));
    }

    void aCutLogKeepsEveryRowBeforeTheCut_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("small") << 3000;
        QTest::newRow("large") << 90000;
    }
    void aCutLogKeepsEveryRowBeforeTheCut()
    {
        QFETCH(int, rows);
        const QByteArray whole = foreignLog(rows);
        // 2,250 of 3,000 rows or 67,500 of 90,000, so the cut falls well inside the row list in
        // both cases.
        const int kept = rows * 3 / 4;
        // Where the first `kept` rows end: a log of them alone, without its closing byte.
        const qsizetype rowsEnd = foreignLog(kept).size() - 1;
        // The first cut falls between two rows, where the next row or the end of the list should
        // start. The second falls 7 bytes into a row: its start byte, the five bytes of the status
        // and the null flag of the record number. That row has begun but holds no value yet, and
        // it must not be counted.
        for (qsizetype cut : {rowsEnd, rowsEnd + 7}) {
            LogTable t;
            const StoreStatus status = loadFromBytes(t, whole.left(cut));
            QCOMPARE(status.message(), QString("Stream read error"));
            QCOMPARE(t.recordCount(), qsizetype(kept));
            QCOMPARE(t.intValue(kept - 1, 0), qint64(foreign::row(kept - 1).recordNumber));
            QCOMPARE(t.stringValue(kept - 1, 10),
                     QString::fromStdString(foreign::row(kept - 1).note));
            verifyUsable(t);
        }
    }

    // The versions lie around the points where the layout changed: index definitions from 200, row
    // lists with a status from 230, null flags from 249, the field kind from 250 and the default
    // expression from 251.
    void olderVersionsAreRead_data()
    {
        QTest::addColumn<int>("version");
        for (int v : {100, 200, 230, 249, 250, 251})
            QTest::addRow("%d", v) << v;
    }
    void olderVersionsAreRead()
    {
        QFETCH(int, version);
        const bool rowLists = version >= 230;
        const bool nullFlags = version >= 249;
        Bytes b;
        b.header(version).tag(0x01).fieldDef("A", "Integer", version);
        // Written by hand, because label, width and the required flag differ here from what
        // fieldDef writes, and the checks below must tell them from the defaults.
        b.str("B").str("Float").integer(0).str("Bee").str("").integer(12).boolean(true).boolean(
            false);
        if (version >= 250)
            b.str("InternalCalc");
        if (version >= 251)
            b.str("1.5");
        b.tag(0x00);
        // One index definition, which the reader has to get past. If it did not take in all of it,
        // the start of the rows would be read from the wrong place.
        if (version >= 200)
            b.hex("01").str("ByA").str("A").str("ByA").hex("08 08 08 09 00");
        // Without null flags a file cannot say that a value is missing, so B is written whatever
        // bNull says. That is why the second row ends up with 2.5 in versions before 249 and with
        // a null from 249 on.
        const auto values = [&](int a, double bValue, bool bNull) {
            if (nullFlags)
                b.boolean(false);
            b.integer(a);
            if (nullFlags)
                b.boolean(bNull);
            if (!bNull || !nullFlags)
                b.ext(bValue);
        };
        // Opens the list of rows. Before version 230 the values of the rows follow one another
        // directly; from 230 on each row also has a start byte, a status and an end byte.
        b.tag(0x01);
        if (rowLists)
            b.tag(0x01).integer(0);
        values(1, 1.5, false);
        if (rowLists) {
            b.integer(1); // an older version of the row, not a row of its own
            values(10, 10.5, false);
            // Ends the first row, with the older version inside it, and starts the second with
            // status 0.
            b.tag(0x00).tag(0x01).integer(0);
        }
        values(2, 2.5, true);
        if (rowLists) {
            b.tag(0x00).tag(0x01).integer(3); // deleted
            values(3, 3.5, false);
            b.tag(0x00);
        }
        b.tag(0x00);

        LogTable t;
        const StoreStatus status = loadFromBytes(t, b.data);
        QVERIFY2(status.ok(), qPrintable(status.message()));
        QCOMPARE(t.fieldCount(), 2);
        QCOMPARE(t.field(1).name, QString("B"));
        QCOMPARE(t.field(1).displayLabel, QString("Bee"));
        QCOMPARE(t.field(1).displayWidth, 12);
        QVERIFY(t.field(1).required);
        QCOMPARE(t.field(1).kind,
                 version >= 250 ? tq::FieldKind::InternalCalc : tq::FieldKind::Data);
        QCOMPARE(t.field(1).defaultExpression, QString(version >= 251 ? "1.5" : ""));
        // Two in every version: the files with row lists also contain an older version of row one
        // and a deleted row, and neither may count.
        QCOMPARE(t.recordCount(), 2);
        QCOMPARE(t.intValue(0, 0), 1);
        QCOMPARE(t.floatValue(0, 1), 1.5);
        QCOMPARE(t.intValue(1, 0), 2);
        QCOMPARE(t.isNull(1, 1), nullFlags);
        if (!nullFlags)
            QCOMPARE(t.floatValue(1, 1), 2.5);
    }

    // The field count shows how far the load got. Up to the start of the field list the table
    // keeps its 13 default fields. After that its old fields are gone and those read so far
    // remain, which makes 2 for a third definition that fails and 0 when the first one does.
    void failuresGiveTheirMessageAndLeaveTheTableUsable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("fields"); // after the failure
        QTest::addColumn<int>("rows");
        const QByteArray head = Bytes().header(251).data;
        const QByteArray twoFields =
            Bytes().header(251).tag(0x01).fieldDef("A", "Integer").fieldDef("B", "Float").data;
        const QByteArray rowsBegin = twoFields + QByteArray::fromHex("00 0100 01");
        const QByteArray goodRow = Bytes().hex("01 0200 08").integer(7).hex("09 00").data;

        QTest::newRow("zero bytes") << QByteArray() << "Stream read error" << 13 << 0;
        QTest::newRow("cut signature") << QByteArray("TPF") << "Stream read error" << 13 << 0;
        QTest::newRow("text file")
            << QByteArray("Hello, world\r\n") << "Invalid stream format" << 13 << 0;
        QTest::newRow("no version") << QByteArray("TPF0") << "Stream read error" << 13 << 0;
        QTest::newRow("float version")
            << QByteArray("TPF0") + Bytes().ext(251).data << "Invalid property value" << 13 << 0;
        QTest::newRow("no field list")
            << head + QByteArray::fromHex("06 00") << "Invalid property value" << 13 << 0;
        QTest::newRow("unknown type") << twoFields + Bytes().fieldDef("C", "Strang").data
                                      << "Unknown field type (Strang)" << 2 << 0;
        QTest::newRow("unsupported type") << head + Bytes().tag(0x01).fieldDef("V", "Variant").data
                                          << "Unknown field type (Variant)" << 0 << 0;
        QTest::newRow("case matters in type names")
            << head + Bytes().tag(0x01).fieldDef("V", "integer").data
            << "Unknown field type (integer)" << 0 << 0;
        // The length claims 2,147,483,647 bytes and two are there. The next two cases use lengths
        // with the top bit set, which would be negative if taken as signed. All three must end as
        // a read error.
        QTest::newRow("long string beyond the file")
            << head + QByteArray::fromHex("01 0C FF FF FF 7F 41 41") << "Stream read error" << 0
            << 0;
        QTest::newRow("wide string beyond the file")
            << head + QByteArray::fromHex("01 12 FF FF FF FF 41 00") << "Stream read error" << 0
            << 0;
        QTest::newRow("utf-8 string beyond the file")
            << head + QByteArray::fromHex("01 14 00 00 00 80") << "Stream read error" << 0 << 0;
        QTest::newRow("cut field list") << twoFields << "Stream read error" << 2 << 0;
        // goodRow is 01 02 00 08 02 07 09 00, the values 7 and null. Its first four bytes stop
        // after the flag of the first value, so this row is dropped and the two before it stay.
        QTest::newRow("cut row keeps the rows before")
            << rowsBegin + goodRow + goodRow + goodRow.left(4) << "Stream read error" << 2 << 2;
        QTest::newRow("float where an integer belongs")
            << rowsBegin + goodRow + Bytes().hex("01 0200 08").ext(7).hex("09 00").data
            << "Invalid property value" << 2 << 1;
        // Where a row or the end of the list should begin there is 02, which is neither 01 nor 00.
        QTest::newRow("row without list begin")
            << rowsBegin + goodRow + QByteArray::fromHex("02 00") << "Invalid property value" << 2
            << 1;
        // A file that stops exactly after a complete row is still cut, since the closing byte of
        // the list is missing. The row is kept, but the load reports the error.
        QTest::newRow("row list without end")
            << rowsBegin + goodRow << "Stream read error" << 2 << 1;
    }
    void failuresGiveTheirMessageAndLeaveTheTableUsable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(int, fields);
        QFETCH(int, rows);
        LogTable t;
        t.disableControls(); // a failed load resumes what it suspended, no more
        t.enableControls();
        const StoreStatus status = loadFromBytes(t, bytes);
        QVERIFY(!status.ok());
        QCOMPARE(status.message(), message);
        QCOMPARE(t.fieldCount(), fields);
        QCOMPARE(t.recordCount(), rows);
        // Last, because it adds a row to the table.
        verifyUsable(t);
    }

    // Every form a value may take, amid values of the usual forms: the value, and those after
    // it, read as they were written. Expected: an integer, the bits of a double, or a text.
    void anyValueFormAmidCommonOnesReadsToItsValue_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("value"); // null flag and value
        QTest::addColumn<bool>("null");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<quint64>("floatBits");
        QTest::addColumn<QString>("text");
        // Fills one case for integer fields. The columns for the other kinds get neutral values,
        // which the test does not look at for this type.
        const auto integer = [](const char *name, const char *hex, qint64 v) {
            QTest::newRow(name) << QByteArray("Integer") << QByteArray::fromHex(hex) << false << v
                                << quint64(0) << QString();
        };
        integer("8-bit integer", "08 02 80", -128);
        integer("16-bit integer", "08 03 00 80", -32768);
        integer("16-bit integer that fits 8 bits", "08 03 05 00", 5);
        integer("32-bit integer", "08 04 00 00 00 80", std::numeric_limits<qint32>::min());
        integer("32-bit integer that fits 8 bits", "08 04 FF FF FF FF", -1);
        // The flag is 00, not 08 or 09. Only 09 may mean null here, so the value behind it has to
        // be read.
        integer("flag byte other than true or false", "00 04 FF FF FF 7F",
                std::numeric_limits<qint32>::max());
        QTest::newRow("small int") << QByteArray("SmallInt") << QByteArray::fromHex("08 03 FF 7F")
                                   << false << qint64(32767) << quint64(0) << QString();
        QTest::newRow("auto-increment")
            << QByteArray("AutoInc") << QByteArray::fromHex("08 04 00 00 01 00") << false
            << qint64(65536) << quint64(0) << QString();
        const auto floating = [](const char *name, const char *type, const QByteArray &value,
                                 quint64 bits) {
            QTest::newRow(name) << QByteArray(type) << value << false << qint64(0) << bits
                                << QString();
        };
        floating("extended float", "Float", Bytes().boolean(false).ext(1.0 / 3.0).data,
                 0x3FD5555555555555);
        // All mantissa bits set just below 2: too fine for a double, so it rounds up to exactly
        // 2.0, whose bits are 0x4000000000000000.
        floating("extended float beyond a double", "Float",
                 QByteArray::fromHex("08 05 FF FF FF FF FF FF FF FF FF 3F"), 0x4000000000000000);
        floating("extended zero", "Float",
                 QByteArray::fromHex("08 05 00 00 00 00 00 00 00 00 00 00"), 0);
        floating("extended negative zero", "Float",
                 QByteArray::fromHex("08 05 00 00 00 00 00 00 00 00 00 80"), 0x8000000000000000);
        floating("smallest subnormal", "Float",
                 QByteArray::fromHex("08 05 00 00 00 00 00 00 00 80 CD 3B"), 1);
        floating("infinity", "Float", QByteArray::fromHex("08 05 00 00 00 00 00 00 00 80 FF FF"),
                 0xFFF0000000000000);
        floating("64-bit integer in a float field", "Float",
                 QByteArray::fromHex("08 13 00 00 00 00 01 00 00 00"), 0x41F0000000000000);
        floating("date", "DateTime", Bytes().boolean(false).ext(45000.5).data, 0x40E5F91000000000);
        floating("date from a 64-bit integer", "Date",
                 QByteArray::fromHex("08 13 02 00 00 00 00 00 00 00"), 0x4000000000000000);
        floating("currency rounds to four decimals", "Currency",
                 Bytes().boolean(false).ext(1.23456).data, 0x3FF3C0EBEDFA43FE); // 1.2346
        // Cases whose cell must be null, either by its flag 09 or because a date field holds zero.
        // Zero counts as no date in each form it may take: 0, -0 and a 64-bit integer 0.
        const auto none = [](const char *name, const char *type, const char *hex) {
            QTest::newRow(name) << QByteArray(type) << QByteArray::fromHex(hex) << true << qint64(0)
                                << quint64(0) << QString();
        };
        none("null integer", "Integer", "09");
        none("null float", "Float", "09");
        none("null text", "String", "09");
        none("date zero", "DateTime", "08 05 00 00 00 00 00 00 00 00 00 00");
        none("date negative zero", "Time", "08 05 00 00 00 00 00 00 00 00 00 80");
        none("date zero from a 64-bit integer", "Date", "08 13 00 00 00 00 00 00 00 00");
        const auto text = [](const char *name, const char *type, const char *hex,
                             const QString &t) {
            QTest::newRow(name) << QByteArray(type) << QByteArray::fromHex(hex) << false
                                << qint64(0) << quint64(0) << t;
        };
        text("short string", "String", "08 06 02 41 42", "AB");
        text("empty string", "String", "08 06 00", "");
        // The five characters have the same byte values as the start of a row, a status, and the
        // two flags. The reader must go by the string's length and not take them for structure.
        text("string of a row's bytes", "String", "08 06 05 01 02 00 08 09",
             QString::fromLatin1("\x01\x02\x00\x08\x09", 5));
        text("utf-8 string", "String", "08 14 02 00 00 00 C3 A9", QString::fromUtf8("\xC3\xA9"));
        text("boolean true", "Boolean", "08 09", "True");
        text("boolean false", "Boolean", "08 08", "False");
        text("boolean of another tag", "Boolean", "08 02", "False");
        text("large int", "LargeInt", "08 13 FF FF FF FF FF FF FF 7F", "9223372036854775807");
    }
    void anyValueFormAmidCommonOnesReadsToItsValue()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, value);
        QFETCH(bool, null);
        QFETCH(qint64, integer);
        QFETCH(quint64, floatBits);
        QFETCH(QString, text);
        LogTable t;
        const StoreStatus status = loadFromBytes(t, oddValueFile(type, value));
        QVERIFY2(status.ok(), qPrintable(status.message()));
        QCOMPARE(t.recordCount(), 2);
        QCOMPARE(t.intValue(0, 0), 1);
        QVERIFY(t.isNull(0, 1));
        QCOMPARE(bitsOf(t.floatValue(0, 2)), bitsOf(0.25));
        QCOMPARE(t.intValue(1, 0), -2);
        // The first row and the value before the odd one have been checked by now. With isNull
        // settled, the cell is compared through the accessor that suits its field type; types not
        // named below are compared as text.
        QCOMPARE(t.isNull(1, 1), null);
        if (!null) {
            if (type == "Integer" || type == "SmallInt" || type == "AutoInc")
                QCOMPARE(t.intValue(1, 1), integer);
            else if (type == "Float" || type == "DateTime" || type == "Date" || type == "Currency")
                QCOMPARE(bitsOf(t.floatValue(1, 1)), floatBits);
            else
                QCOMPARE(t.text(1, 1), text);
        }
        // The value after the odd one. It reads as -0.75 only if the reader took exactly as many
        // bytes as the odd value has.
        QVERIFY(!t.isNull(1, 2));
        QCOMPARE(bitsOf(t.floatValue(1, 2)), bitsOf(-0.75));
    }

    // A value that is not one of its field's forms, or that the file ends inside, fails where
    // it stands; the row before stays.
    void aBadOrCutValueAmidCommonOnesFailsThere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray end = QByteArray::fromHex("00 00");
        // The given bytes are complete but wrong for their field. Each case is a form that the
        // format knows elsewhere, so the reader must check the tag against the field type.
        const auto odd = [&](const char *name, const char *type, const char *hex,
                             const char *message) {
            QTest::newRow(name) << oddValueFile(type, QByteArray::fromHex(hex), end) << message;
        };
        odd("64-bit integer in an integer field", "Integer", "08 13 01 00 00 00 00 00 00 00",
            "Invalid property value");
        odd("float in an integer field", "Integer", "08 05 00 00 00 00 00 00 00 80 FF 3F",
            "Invalid property value");
        odd("boolean in an integer field", "Integer", "08 09", "Invalid property value");
        // A float field takes a 64-bit integer, as the test above shows, but not a 32-bit one.
        odd("32-bit integer in a float field", "Float", "08 04 01 00 00 00",
            "Invalid property value");
        odd("string in a date field", "DateTime", "08 06 00", "Invalid property value");
        odd("integer in a text field", "String", "08 02 01", "Invalid property value");
        odd("end of list for a value", "Float", "08 00", "Invalid property value");
        // Cut inside the middle row: the last bytes are those of the value.
        const auto cut = [](const char *name, const char *type, const QByteArray &value, int keep) {
            // Builds the file with an empty tail, so it ends with the float B of the second row:
            // flag, tag and ten bytes, 12 in all. Going back over these and over the value finds
            // where the value starts, and `keep` bytes of it are left, the null flag being the
            // first.
            const QByteArray whole = oddValueFile(type, value, {});
            const qsizetype valueEnds = whole.size() - 12; // the float B of the row follows
            QTest::newRow(name) << whole.left(valueEnds - value.size() + keep)
                                << "Stream read error";
        };
        // A float value has 12 bytes with its flag and tag, so 1 to 11 leave it incomplete at each
        // possible place. With 1 there is just the flag. The loop for the 32-bit integer does the
        // same with its 6 bytes.
        for (int keep = 1; keep < 12; ++keep) {
            const QByteArray name = "extended float cut after " + QByteArray::number(keep);
            cut(name.constData(), "Float", Bytes().boolean(false).ext(2.5).data, keep);
        }
        for (int keep = 1; keep < 6; ++keep) {
            const QByteArray name = "32-bit integer cut after " + QByteArray::number(keep);
            cut(name.constData(), "Integer", QByteArray::fromHex("08 04 00 00 01 00"), keep);
        }
        cut("16-bit integer cut after its tag", "Integer", QByteArray::fromHex("08 03 00 01"), 2);
        cut("8-bit integer cut after its tag", "Integer", QByteArray::fromHex("08 02 01"), 2);
        cut("string cut", "String", QByteArray::fromHex("08 06 03 41 42 43"), 5);
    }
    void aBadOrCutValueAmidCommonOnesFailsThere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        LogTable t;
        const StoreStatus status = loadFromBytes(t, bytes);
        QVERIFY(!status.ok());
        QCOMPARE(status.message(), message);
        // The row that failed has already given its first value, -2, but it must not be left in
        // the table half filled.
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.intValue(0, 0), 1);
        QCOMPARE(bitsOf(t.floatValue(0, 2)), bitsOf(0.25));
        verifyUsable(t);
    }

    // Many rows whose values take every form in a pattern that sets each form at each place
    // of the read buffer, with older versions and deleted rows among them: every cell reads to
    // the value it was written from.
    void valuesOfEveryFormReadBackAtAnyPlaceInTheStream_data()
    {
        // The pipes test a reader that gets less than it asked for. At 7 bytes a read, most float
        // values are split; 4099 is an odd number, so the ends of the reads move through the
        // values from one to the next.
        QTest::addColumn<qint64>("chunk"); // bytes a read gives; 0: the whole file is at hand
        QTest::newRow("file") << qint64(0);
        QTest::newRow("pipe giving 7 bytes a read") << qint64(7);
        QTest::newRow("pipe giving 4099 bytes a read") << qint64(4099);
    }
    void valuesOfEveryFormReadBackAtAnyPlaceInTheStream()
    {
        QFETCH(qint64, chunk);
        // What a cell must hold after loading. Which member counts depends on the field type: i
        // for Integer and Boolean, f for Float and DateTime, s for String.
        struct Cell {
            bool null = true;
            qint64 i = 0;
            double f = 0;
            QString s;
        };
        const QList<QByteArray> types = {"Integer", "Float", "DateTime", "Boolean",
                                         "String",  "Float", "Integer"};
        Bytes b;
        b.header(251).tag(0x01);
        for (int f = 0; f < types.size(); ++f)
            b.fieldDef("F" + QByteArray::number(f), types[f]);
        b.hex("00 0100 01");
        quint32 state = 12345;
        // A small generator with a fixed start, so the file is the same on each run. It uses the
        // upper 16 bits of the state, so a result is at most 65535 however large n is.
        const auto next = [&](quint32 n) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % n;
        };
        // Writes one value to the file and puts into c what reading it must give. Both come from
        // the same draw, so the expected cell and the bytes stay in step. A form of 0 writes a
        // null; 1 to 4 choose among the forms the type can take.
        const auto value = [&](const QByteArray &type, Cell &c) {
            const quint32 form = next(5);
            c = Cell{};
            if (form == 0) {
                b.boolean(true);
                return;
            }
            b.boolean(false);
            c.null = false;
            if (type == "Integer") {
                // Half the range for forms 1 to 3; the fourth entry is there so that the index
                // fits, as form 4 draws anew below. Form 1 gives -127 to 126, which takes one
                // byte. Form 3 gives values from -2147483647 to -2147418112, which need four.
                const qint64 widths[] = {0x7F, 0x7FFF, 0x7FFFFFFF, 0x7FFFFFFF};
                c.i = qint64(next(2 * widths[form - 1])) - widths[form - 1];
                if (form == 4) { // any width for a small value, as another writer might
                    c.i = qint64(next(200)) - 100;
                    b.tag(0x04);
                    for (int k = 0; k < 4; ++k)
                        b.tag(int((c.i >> (8 * k)) & 0xFF));
                } else {
                    b.integer(c.i);
                }
            } else if (type == "Float" || type == "DateTime") {
                if (form == 4) {
                    c.i = qint64(next(100000)) - 50000;
                    c.f = double(c.i);
                    b.tag(0x13);
                    for (int k = 0; k < 8; ++k)
                        b.tag(int((c.i >> (8 * k)) & 0xFF));
                } else {
                    c.f = double(qint64(next(1u << 30)) - (1 << 29)) / double(1 + next(1000));
                    // Form 3 makes zeros common, since they are where Float and DateTime part: a
                    // value in one and null in the other.
                    if (form == 3)
                        c.f = 0.0;
                    b.ext(c.f);
                }
                // Decided from the value and not from the form, because form 4 may also happen to
                // draw 0.
                c.null = type == "DateTime" && c.f == 0.0;
            } else if (type == "Boolean") {
                // Indexed by form - 1: forms 2 and 3 write 09 for true, form 1 writes 08, and form
                // 4 writes another tag, which also reads as false.
                const int tags[] = {0x08, 0x09, 0x09, 0x02};
                b.tag(tags[form - 1]);
                c.i = form == 2 || form == 3;
            } else {
                // Up to 19 times the same letter. A length of 0 gives an empty text, which must
                // come back as a value and not as null.
                c.s = QString(qsizetype(next(20)), QChar(u'a' + int(form)));
                b.str(c.s.toLatin1());
            }
        };
        QList<QList<Cell>> expected;
        // Takes the cells of older row versions. Their bytes must be written to be read over, but
        // nothing expects their values.
        QList<Cell> scratch(types.size());
        for (int r = 0; r < 3000; ++r) {
            // About one row in 17 gets status 3, which marks it as deleted. Its values are written
            // in full like any others, but it is left out of `expected`.
            const bool deleted = next(17) == 0;
            b.tag(0x01).integer(deleted ? 3 : 0);
            QList<Cell> row(types.size());
            for (int f = 0; f < types.size(); ++f)
                value(types[f], row[f]);
            // One row in eight on average is followed by one or two older versions of itself,
            // which stand before the row's end byte.
            for (quint32 h = next(8) == 0 ? 1 + next(2) : 0; h > 0; --h) {
                b.integer(1); // an older version of the row
                for (int f = 0; f < types.size(); ++f)
                    value(types[f], scratch[f]);
            }
            b.tag(0x00);
            if (!deleted)
                expected.append(row);
        }
        b.tag(0x00);
        // Makes sure the file spans more than eight of the reader's buffers, so that values do
        // fall across the places where it is refilled. If the buffer is made larger, this fails
        // and the test needs more rows.
        QVERIFY(b.data.size() > 8 * DataLogData::kBufferSize);

        LogTable t;
        TrickleDevice trickle(b.data, chunk);
        trickle.open(QIODevice::ReadOnly);
        const StoreStatus status =
            chunk == 0 ? loadFromBytes(t, b.data) : DataLogData().load(t, trickle);
        QVERIFY2(status.ok(), qPrintable(status.message()));
        QCOMPARE(t.recordCount(), expected.size());
        for (qsizetype r = 0; r < expected.size(); ++r) {
            for (int f = 0; f < types.size(); ++f) {
                const Cell &c = expected[r][f];
                const QString where = QString("row %1 field %2").arg(r).arg(f);
                QVERIFY2(t.isNull(r, f) == c.null, qPrintable(where));
                if (c.null)
                    continue;
                if (types[f] == "Integer" || types[f] == "Boolean")
                    QVERIFY2(t.intValue(r, f) == c.i, qPrintable(where));
                else if (types[f] == "String")
                    QVERIFY2(t.text(r, f) == c.s, qPrintable(where));
                else
                    QVERIFY2(bitsOf(t.floatValue(r, f)) == bitsOf(c.f), qPrintable(where));
            }
        }
    }

    // A file without a version has rows with no start byte, so a row of a table without fields
    // would take no bytes at all. Reading row after row could then not get past the 02 that stands
    // there, so the load has to refuse it.
    void versionlessRowsOfATableWithoutFieldsAreRejected()
    {
        LogTable t(QList<FieldDef>{});
        const QByteArray bytes = QByteArray("TPF0") + QByteArray::fromHex("01 00 01 02 00");
        const StoreStatus status = loadFromBytes(t, bytes);
        QCOMPARE(status.message(), QString("Invalid property value"));
        verifyUsable(t);
    }

    // 01 00 is a field list with nothing in it, and the table keeps its 13 default fields. The row
    // is then read by them: record number 5 and twelve nulls.
    void emptyFieldListKeepsTheTablesFields()
    {
        LogTable t;
        const QByteArray bytes =
            Bytes().header(251).hex("01 00 01 00 01 01 02 00 08").integer(5).data +
            QByteArray(12, '\x09') + QByteArray::fromHex("00 00");
        QVERIFY(loadFromBytes(t, bytes).ok());
        QCOMPARE(t.fieldCount(), 13);
        QCOMPARE(t.intValue(0, LogTable::RecordNumber), 5);
    }

    void fileFailuresNameTheFullPath()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("missing.TLG");
        LogTable t;
        fillLog(t, 3);
        StoreStatus status = DataLogData().loadFromFile(t, missing);
        QVERIFY(status.message().startsWith(
            QString("Cannot open file \"%1\". ").arg(QDir::toNativeSeparators(missing))));
        // The fixed words, quotes and spaces of the message come to 21 characters, so anything
        // beyond that and the path is the reason given by the system.
        QVERIFY(status.message().size() > missing.size() + 21); // with the system's reason
        // The file could not be opened, so the load did not start and the rows are still there.
        QCOMPARE(t.recordCount(), 3);

        // The folders on the way do not exist, so creating the file fails.
        const QString unwritable = dir.filePath("no/such/folder/log.TLG");
        status = DataLogData().saveToFile(t, unwritable);
        QVERIFY2(
            status.message().startsWith(
                QString("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(unwritable))),
            qPrintable(status.message()));
    }

    void aBigLogSavesTheBytesOfItsRowsInOrder()
    {
        // 330,000 rows are saved in chunks on worker threads, more chunks than are in hand at
        // once, so their buffers are used again. Rows encode alone, so the file is the header,
        // the rows of each third as a log of that third alone holds them, and the end of the
        // list; each third is small enough to be saved row after row.
        LogTable big;
        fillLog(big, 330000);
        std::array<LogTable, 3> thirds;
        for (int part = 0; part < 3; ++part) {
            // Copies the cells of this third out of the big table. Calling fillLog would not do,
            // because it starts its pattern and its numbers again from the first row. Nulls are
            // skipped and so stay null.
            for (int i = part * 110000; i < (part + 1) * 110000; ++i) {
                const auto r = thirds[std::size_t(part)].insert();
                for (int f = 0; f < big.fieldCount(); ++f) {
                    if (big.isNull(i, f))
                        continue;
                    // Cells stored as doubles are copied as doubles and the others as integers, so
                    // the copied rows encode to the same bytes.
                    if (big.field(f).storage() == tq::StorageClass::Double)
                        thirds[std::size_t(part)].setFloat(r, f, big.floatValue(i, f));
                    else
                        thirds[std::size_t(part)].setInt(r, f, big.intValue(i, f));
                }
            }
            thirds[std::size_t(part)].post();
        }
        LogTable none;
        const QByteArray empty = saveToBytes(none); // the header, and an empty list of rows
        // An empty log is the header followed by the one byte that ends the row list. Without that
        // byte it is the exact prefix of each log with the same fields.
        const QByteArray header = empty.chopped(1);
        QCOMPARE(empty.back(), char(0)); // the end of the list
        // Takes off the header and the closing byte, which leaves the encoded rows.
        const auto rowsOf = [&](const LogTable &t) {
            return saveToBytes(t).mid(header.size()).chopped(1);
        };
        const QByteArray bytes = saveToBytes(big);
        QVERIFY(bytes ==
                header + rowsOf(thirds[0]) + rowsOf(thirds[1]) + rowsOf(thirds[2]) + char(0));

        // A cancel on the way leaves the file that was there.
        QTemporaryDir dir;
        const QString path = dir.filePath("big.TLG");
        QVERIFY(DataLogData().saveToFile(thirds[0], path).ok());
        int calls = 0;
        // Returning false asks the save to stop. It does so from the moment half of the rows are
        // done.
        const auto cancelHalfWay = [&](qsizetype done, qsizetype total) {
            ++calls;
            return done < total / 2;
        };
        QVERIFY(DataLogData().saveToFile(big, path, cancelHalfWay).isCancelled());
        // More than one call means that the save was under way when it was stopped, not refused at
        // the start.
        QVERIFY(calls > 1);
        LogTable back;
        QVERIFY(DataLogData().readLogFile(back, path).ok());
        // The count of the first third, saved before, and not the 330,000 of the big log.
        QCOMPARE(back.recordCount(), 110000);
    }

    void failedSaveLeavesThePreviousFileIntact()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.TLG");
        LogTable first;
        fillLog(first, 10);
        QVERIFY(DataLogData().saveToFile(first, path).ok());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        LogTable second;
        fillLog(second, 20000);
        const auto cancelHalfWay = [](qsizetype done, qsizetype total) { return done < total / 2; };
        const StoreStatus status = DataLogData().saveToFile(second, path, cancelHalfWay);
        QVERIFY(status.isCancelled());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close(); // Windows replaces no file that is open
        // No partly written file may stay behind in the folder either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"log.TLG"});

        // After a cancelled save the same path can be saved to again, and this time the file is
        // replaced.
        QVERIFY(DataLogData().saveToFile(second, path).ok());
        LogTable back;
        QVERIFY(DataLogData().readLogFile(back, path).ok());
        QCOMPARE(back.recordCount(), 20000);
    }

    // Unix only: Windows has no file-size limit to make a disk fill up.
#ifndef _WIN32
    void fullDiskIsReportedAsAWriteErrorAndKeepsThePreviousFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.TLG");
        LogTable small;
        fillLog(small, 10);
        QVERIFY(DataLogData().saveToFile(small, path).ok());
        const qint64 before = QFileInfo(path).size();
        LogTable big;
        fillLog(big, 20000);
        // A file-size limit makes the disk look full to this process only, for any user.
        struct rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // A write beyond the limit raises SIGXFSZ, which by default ends the process. While it is
        // ignored, the write fails with an error instead, as it would on a full disk.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved;
        // 64 KiB is far less than 20,000 rows need, so the save gets started and then fails while
        // writing.
        limit.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const StoreStatus status = DataLogData().saveToFile(big, path);
        // Limit and signal handler are restored before the first check on the result. A failed
        // check leaves the function at once, and the tests after it would then run under the
        // limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!status.ok());
        QVERIFY2(
            status.message().startsWith(QString("Cannot write file \"%1\". Stream write error: ")
                                            .arg(QDir::toNativeSeparators(path))),
            qPrintable(status.message()));
        // The fixed words take 42 characters, so a message that passes this also has a reason from
        // the system in it.
        QVERIFY(status.message().size() > path.size() + 43); // with the system's reason
        QCOMPARE(QFileInfo(path).size(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"log.TLG"});
    }
#endif

    void deviceWriteFailureIsReported()
    {
        LogTable t;
        fillLog(t, 2000);
        QBuffer readOnly;
        readOnly.open(QIODevice::ReadOnly);
        // Qt warns about a write to a device opened for reading. The line expects that warning: it
        // keeps it out of the log, and the test fails if it does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ReadOnly device"));
        const StoreStatus status = DataLogData().save(t, readOnly);
        // save works on a device it was given, so the message has no path, unlike those of
        // saveToFile.
        QCOMPARE(status.message(), QString("Stream write error"));
    }

    void readingALogFileSortsItByRecordNumber()
    {
        LogTable t;
        for (int n : {3, 1, 2})
            t.setInt(t.insert(), LogTable::RecordNumber, n);
        t.post();
        QTemporaryDir dir;
        const QString path = dir.filePath("unsorted.TLG");
        QVERIFY(DataLogData().saveToFile(t, path).ok());
        LogTable back;
        fillLog(back, 5); // replaced, not appended to
        QSignalSpy resets(&back, &LogTable::tableReset);
        QVERIFY(DataLogData().readLogFile(back, path).ok());
        // Loading and sorting together tell the views once, so none of them gets to show the rows
        // unsorted.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(back.recordCount(), 3);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(back.intValue(r, LogTable::RecordNumber), r + 1);
        QVERIFY(back.field(LogTable::LogTime).displayFormat.isEmpty());
    }

    // Bad input: a file cut anywhere, or with any byte changed, ends in a message or a table.
    void everyTruncationIsAStreamReadError()
    {
        LogTable source;
        fillLog(source, 3);
        const QByteArray bytes = saveToBytes(source);
        // Tries each length from nothing to one byte short of the whole file. Each must give the
        // same message, because at no place is a shortened file complete: the last byte closes the
        // row list.
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
            LogTable t;
            const StoreStatus status = loadFromBytes(t, bytes.left(cut));
            if (status.message() != "Stream read error")
                QFAIL(qPrintable(QString("cut at %1: %2").arg(cut).arg(status.message())));
            QVERIFY(t.recordCount() <= 3);
            verifyUsable(t);
        }
    }

    void changedBytesEndInAMessageOrATable()
    {
        LogTable source;
        fillLog(source, 3);
        FieldDef note;
        note.name = "Note";
        note.type = FieldType::String;
        QList<FieldDef> fields = source.fields();
        fields.append(note);
        // The download's fields with a text field added at index 13. fillLog does not know it, so
        // the notes are null but for the one set below, whose accent brings the UTF-8 form into
        // the file.
        LogTable withText(fields);
        fillLog(withText, 3);
        withText.setString(1, 13, QString::fromUtf8("caf\xC3\xA9"));
        const QByteArray bytes = saveToBytes(withText);
        // Bytes that mean something to the reader: the end and start of a list, the tags of the
        // string forms and of the 64-bit integer. 7F and FF turn lengths and numbers into large or
        // negative ones.
        const char replacements[] = {0x00, 0x01, 0x06, 0x0C, 0x12, 0x13, 0x14, 0x7F, char(0xFF)};
        for (qsizetype at = 0; at < bytes.size(); ++at) {
            for (char with : replacements) {
                QByteArray bad = bytes;
                if (bad[at] == with)
                    continue;
                bad[at] = with;
                LogTable t;
                const StoreStatus status = loadFromBytes(t, bad);
                // A changed byte may go unnoticed, for instance inside a number, so a successful
                // load is fine. A failed one must give one of the known messages.
                if (!status.ok() && !kMessages.contains(status.message()) &&
                    !status.message().startsWith("Unknown field type ("))
                    QFAIL(qPrintable(status.message()));
                QVERIFY(t.recordCount() <= 3);
                verifyUsable(t);
            }
        }
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDataLogData)
#include "tst_DataLogData.moc"
