// SPDX-License-Identifier: GPL-3.0-or-later
// A log read in pieces on several threads against the same log read in order, value by value.
#include "../common/ExactDouble.h"
#include "store/AnsiCodePage.h"
#include "store/DataLogData.h"
#include "store/Extended80.h"
#include "store/LogTable.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using tq::DataLogData;
using tq::LogTable;
using tq::StoreStatus;
using tq::test::bitsOf;

namespace {

// A version-251 log built byte by byte, with the places of interest noted as it grows: the
// start of every row, and inside rows the middle of a text, of a 10-byte float, of a run of
// null flags and of the older versions of a row.
struct Fixture {
    // One buffer takes the whole log and the notes below are offsets into it, so a note has to be
    // taken just before the bytes it points at are appended. Nothing is inserted later, which
    // keeps earlier notes valid.
    QByteArray bytes;
    qint64 listStart = 0;
    // This list and the five after it get one entry for each written row, the deleted one too, so
    // index i is row i in all of them. A row without the wanted spot gets -1 instead of being
    // skipped.
    QList<qint64> rowStart;
    QList<qint64> textMiddle;    // -1 where the row has no text of two letters or more
    QList<qint64> floatMiddle;   // inside the 10 bytes of the row's T
    QList<qint64> nullRun;       // on the third of the five null flags, -1 without the run
    QList<qint64> historyMiddle; // inside the row's older versions, -1 without them
    QList<qint64> valueTag;      // the tag of the row's T, Extended
    // One entry shorter than the lists above, as the deleted row is left out. From index 20 on,
    // entry r belongs to written row r + 1.
    QList<int> recordNumbers;    // of the rows the table keeps, in order

    static constexpr int kRows = 60;
    static constexpr int kDeleted = 20;   // its status is "deleted"
    static constexpr int kLookAlike = 30; // its text holds the bytes of nine rows

    // Version 230 has row lists but no null flags: every value is there.
    explicit Fixture(int version = 251) : m_version(version)
    {
        // The order of these writes is the layout itself: signature, version, field list, empty
        // index list, row list. Each list is opened by 0x01 and closed by 0x00, and carries no
        // count.
        raw("TPF0");
        integer(version);
        tag(0x01);
        field("A", "Integer");
        field("T", "Float");
        field("N", "String");
        field("R", "Integer");
        field("B", "Boolean");
        field("X", "Float");
        field("Y", "Float");
        field("Z", "Float");
        tag(0x00);
        tag(0x01); // no index definitions
        tag(0x00);
        tag(0x01);
        // Taken after the opening 0x01 of the row list, so it equals rowStart[0]. A cut has to lie
        // behind it to leave something for the first piece.
        listStart = bytes.size();
        for (int i = 0; i < kRows; ++i) {
            rowStart.append(bytes.size());
            tag(0x01);
            integer(i == kDeleted ? 3 : 0);
            values(i, true);
            // Rows 4, 13, 22, 31, 40, 49 and 58 carry two older versions each. An older version is
            // its number followed by a full set of values, without a 0x01 or a status of its own.
            if (i % 9 == 4) {
                // Five bytes on is still inside the first older version. In row 13 they are 0x02
                // and 1 for the version number, a null flag, then 0x02 and 114 for A, so the note
                // falls on the null flag of T.
                historyMiddle.append(bytes.size() + 5);
                for (int version = 1; version <= 2; ++version) {
                    integer(version);
                    // The shift by 100 or 200 makes these values differ from the row's current
                    // ones, so a reader that mixes them up shows in the comparison. Passing false
                    // keeps the notes at one entry a row.
                    values(i + 100 * version, false);
                }
            } else {
                historyMiddle.append(-1);
            }
            tag(0x00);
            if (i != kDeleted)
                recordNumbers.append(i + 1);
        }
        // Closes the row list and is the last byte of the log. The "no end of the row list" case
        // chops off just this byte.
        tag(0x00);
    }

    // Bytes of one row as the reader takes it, for the text that looks like rows.
    static QByteArray fakeRow(int n)
    {
        // The Empty constructor starts with no bytes. The other one would write a whole log, reach
        // row 30, call fakeRow again and never come to an end.
        Fixture f(Empty{});
        // The result is 28 bytes for n from 70 to 78, laid out as a version-251 row: 0x01, status
        // 0, A, T, a null N, R, B, then three nulls and the closing 0x00. The flags are written
        // directly, whatever version the calling fixture has.
        f.tag(0x01);
        f.integer(0);
        f.tag(0x08);
        f.integer(n);
        f.tag(0x08);
        f.ext(n * 2.0);
        f.tag(0x09); // N null
        f.tag(0x08);
        f.integer(n);
        f.tag(0x08);
        f.tag(0x09);
        f.tag(0x09);
        f.tag(0x09);
        f.tag(0x09);
        f.tag(0x00);
        return f.bytes;
    }

private:
    struct Empty {};
    explicit Fixture(Empty) {}
    bool nullFlags() const { return m_version >= 249; }
    void flag(bool null)
    {
        // Before version 249 nothing is written here, so the value follows the previous one
        // directly. A caller passing true must have checked nullFlags() first, or the value would
        // be missing with nothing to say so.
        if (nullFlags())
            tag(null ? 0x09 : 0x08);
    }

    // The default matters to the Empty constructor, which leaves it in place. It is also what
    // nullFlags() and field() go by.
    int m_version = 251;

    // Appends the eight values in the order the fields are declared in the constructor; the two
    // have to change together. With noted false the bytes are the same kind but no offsets are
    // recorded, as the older versions of a row need.
    void values(int i, bool noted)
    {
        // A: record number
        flag(false);
        integer(i + 1);
        // T: a 10-byte float
        flag(false);
        if (noted) {
            valueTag.append(bytes.size());
            // The value is its tag and ten bytes, so an offset of 6 from the tag is the sixth of
            // the ten, with bytes of the float on both sides of a cut there.
            floatMiddle.append(bytes.size() + 6);
        }
        ext(i * 0.5 + 0.1);
        // N: null, short texts, or the look-alike
        QByteArray text;
        if (i == kLookAlike) {
            // Nine rows of 28 bytes make 252, which still fits the one-byte length written below.
            // A tenth would make 280 and the length would be cut to its low byte.
            for (int k = 0; k < 9; ++k)
                text += fakeRow(70 + k);
        } else {
            // Lengths run from 0 to 18 in steps of 3. Row 7 gets an empty text that is not null
            // while row 5 gets a null, so both cases are in the log.
            text = QByteArray(i % 7 * 3, char('a' + i % 26));
        }
        // Row 30 is a multiple of 5 and would be null without the exception, and the look-alike
        // text would never be written.
        if (nullFlags() && i % 5 == 0 && i != kLookAlike) {
            if (noted)
                textMiddle.append(-1);
            flag(true);
        } else {
            flag(false);
            // The 2 skips the tag and the length byte. Row 13 has 18 letters, so its note is 11
            // bytes on, at the tenth letter. An empty text has no middle and gets -1.
            if (noted)
                textMiddle.append(text.size() >= 2 ? bytes.size() + 2 + text.size() / 2 : -1);
            tag(0x06);
            tag(int(text.size()));
            raw(text);
        }
        // R, B, X, Y, Z: a run of five nulls on every fourth row
        if (nullFlags() && i % 4 == 1) {
            // The flags are single bytes with no values between them, so 2 bytes on is the third
            // of the five.
            if (noted)
                nullRun.append(bytes.size() + 2);
            for (int k = 0; k < 5; ++k)
                flag(true);
            // Leaving here is what keeps values from following the null flags. The -1 for nullRun
            // below is for the other rows, so each noted call adds one entry either way.
            return;
        }
        if (noted)
            nullRun.append(-1);
        flag(false);
        // The factor brings in all three integer widths: row 0 gives -7 in one byte, row 2 gives
        // 1993 in two, row 34 gives 33993 in four.
        integer(qint64(i) * 1000 - 7);
        flag(false);
        // A boolean is its tag alone, written with the same two bytes as the null flags. A flag
        // and a value of B can't be told apart by the byte, only by position.
        tag(i % 3 ? 0x09 : 0x08);
        flag(false);
        ext(-1.0 / (i + 1));
        flag(false);
        ext(1e300 * i);
        flag(false);
        tag(0x13); // an 8-byte integer in a float field
        // Low byte first. The product is taken in 64 bits before the shift, and from row 35 on it
        // no longer fits in 32 bits, so the upper bytes are really used.
        for (int k = 0; k < 8; ++k)
            tag(int((qint64(i) * 123456789 >> (8 * k)) & 0xFF));
    }

    void raw(const QByteArray &b) { bytes += b; }
    // Keeps the low byte, so a length of 252 goes out as 0xFC even where char is signed.
    void tag(int t) { bytes += char(t); }
    // The length is a single byte, so a text may have at most 255 bytes; a longer one would be
    // written with a wrong length.
    void str(const QByteArray &s)
    {
        tag(0x06);
        tag(int(s.size()));
        raw(s);
    }
    // Takes the narrowest of three widths, low byte first: 127 is 0x02 and one byte, 128 is 0x03
    // and two. Values beyond 32 bits would lose their upper part, so Z writes its bytes itself.
    void integer(qint64 v)
    {
        if (v >= -128 && v <= 127) {
            tag(0x02);
            tag(int(v & 0xFF));
        } else if (v >= -32768 && v <= 32767) {
            tag(0x03);
            tag(int(v & 0xFF));
            tag(int((v >> 8) & 0xFF));
        } else {
            tag(0x04);
            for (int k = 0; k < 4; ++k)
                tag(int((v >> (8 * k)) & 0xFF));
        }
    }
    void ext(double v)
    {
        // The 64-bit mantissa of the 10-byte format holds the 53 bits of a double exactly, so
        // nothing is rounded here, not even for 0.1 or -1/3.
        const tq::Extended80 e = tq::doubleToExtended80(v);
        tag(0x05);
        raw(QByteArray(reinterpret_cast<const char *>(e.data()), 10));
    }
    void field(const QByteArray &name, const QByteArray &type)
    {
        str(name);
        str(type);
        integer(type == "String" ? 300 : 0);
        str(name);
        str("");
        integer(10);
        tag(0x08);
        tag(0x08);
        // The definition grows with the version: 230 ends before these strings, 250 has the first,
        // 251 both. Writing one too many would shift all that follows.
        if (m_version >= 250)
            str("Data");
        if (m_version >= 251)
            str("");
    }
};

// Built at the first call and shared by the tests, so it is const. A test that needs damaged bytes
// works on a copy.
const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

struct Loaded {
    StoreStatus status = StoreStatus::success();
    DataLogData::PieceReport report;
};

// The status and the report are returned together, since the tests check the number of pieces as
// well as the rows. The table belongs to the caller and keeps what was read even when the load
// fails.
Loaded loadBytes(LogTable &table, const QByteArray &bytes, const DataLogData::ReadPieces &pieces)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Loaded l;
    l.status = DataLogData().load(table, buffer, pieces, &l.report);
    return l;
}

// One thread is how a plain read in order is asked for, and the report must then count 0 pieces.
// QVERIFY returns without a value and can't stand in a function that returns a status, so a breach
// is only logged here.
StoreStatus loadInOrder(LogTable &table, const QByteArray &bytes)
{
    DataLogData::ReadPieces inOrder;
    inOrder.threads = 1;
    const Loaded l = loadBytes(table, bytes, inOrder);
    if (l.report.pieces != 0)
        qWarning("a read in order was read in pieces");
    return l.status;
}

// n cuts ask for n + 1 pieces. The lists given in these tests are in ascending order.
DataLogData::ReadPieces cutsAt(const QList<qint64> &cuts, int threads = 3)
{
    DataLogData::ReadPieces p;
    p.threads = threads;
    p.cuts = cuts;
    return p;
}

// Every value of both tables, doubles by their bits.
QString firstDifference(const LogTable &actual, const LogTable &expected)
{
    if (actual.recordCount() != expected.recordCount())
        return QStringLiteral("%1 rows, expected %2")
            .arg(actual.recordCount())
            .arg(expected.recordCount());
    if (actual.fieldCount() != expected.fieldCount())
        return QStringLiteral("%1 fields, expected %2")
            .arg(actual.fieldCount())
            .arg(expected.fieldCount());
    for (qsizetype r = 0; r < expected.recordCount(); ++r) {
        for (int f = 0; f < expected.fieldCount(); ++f) {
            const QString at =
                QStringLiteral("row %1 field %2: ").arg(r).arg(expected.field(f).name);
            // Comes before the values, so a null and an empty text or a zero count as different
            // even where the stored values are equal.
            if (actual.isNull(r, f) != expected.isNull(r, f))
                return at + QStringLiteral("null differs");
            switch (expected.field(f).storage()) {
            case tq::StorageClass::Double:
                // Comparing with == would let 0.0 pass for -0.0 and would call a NaN different
                // from itself; the bits do neither.
                if (bitsOf(actual.floatValue(r, f)) != bitsOf(expected.floatValue(r, f)))
                    return at + tq::test::exactText(actual.floatValue(r, f)) +
                           QStringLiteral(" vs ") + tq::test::exactText(expected.floatValue(r, f));
                break;
            case tq::StorageClass::String:
                if (actual.stringValue(r, f) != expected.stringValue(r, f))
                    return at + actual.stringValue(r, f) + QStringLiteral(" vs ") +
                           expected.stringValue(r, f);
                break;
            default:
                if (actual.intValue(r, f) != expected.intValue(r, f))
                    return at + QString::number(actual.intValue(r, f)) + QStringLiteral(" vs ") +
                           QString::number(expected.intValue(r, f));
                break;
            }
        }
    }
    return {};
}

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data fills the table of rows for
// the slot of the same name. Most tests load the same bytes twice, in order and in pieces, and
// pass both tables to firstDifference.
class TestDataLogPieces : public QObject {
    Q_OBJECT
private slots:
    void theFixtureReadInOrderHoldsItsRows()
    {
        // Independent of both readers: the rows written, less the deleted one.
        LogTable t;
        // The other tests take the read in order as the truth, so it is checked here against the
        // numbers the fixture noted while writing.
        QVERIFY(loadInOrder(t, fixture().bytes).ok());
        QCOMPARE(t.recordCount(), qsizetype(Fixture::kRows - 1));
        for (qsizetype r = 0; r < t.recordCount(); ++r)
            QCOMPARE(t.intValue(r, 0), qint64(fixture().recordNumbers[r]));
        // Its bytes as the log's code page gives them: one character a byte in Windows-1252,
        // the system's own code page on Windows.
        QByteArray lookAlike;
        for (int k = 0; k < 9; ++k)
            lookAlike += Fixture::fakeRow(70 + k);
        // Table row 29 is written row 30, as the deleted row 20 before it is not kept. Field 2 is
        // N.
        QCOMPARE(t.stringValue(29, 2), tq::fromAnsi(lookAlike.constData(), lookAlike.size()));
    }

    void aLogReadInPiecesEqualsTheLogReadInOrder_data()
    {
        const Fixture &f = fixture();
        QTest::addColumn<QList<qint64>>("cuts");
        QTest::addColumn<int>("readAgain");
        // A cut need not fall on a row start. For each case the second column says how many pieces
        // must be read a second time, which is 0 unless the probe finds a wrong row start or none.
        QTest::newRow("cuts on row boundaries")
            << QList<qint64>{f.rowStart[10], f.rowStart[25], f.rowStart[41]} << 0;
        QTest::newRow("a cut inside a text") << QList<qint64>{f.textMiddle[13]} << 0;
        QTest::newRow("cuts inside texts")
            << QList<qint64>{f.textMiddle[6], f.textMiddle[27], f.textMiddle[48]} << 0;
        QTest::newRow("a cut inside a 10-byte float") << QList<qint64>{f.floatMiddle[17]} << 0;
        QTest::newRow("a cut in a run of null flags") << QList<qint64>{f.nullRun[21]} << 0;
        QTest::newRow("a cut inside the older versions of a row")
            << QList<qint64>{f.historyMiddle[13]} << 0;
        // Both cuts are at row 22: the first at its start, the second inside its history. The
        // piece between them has just that one row to begin with.
        QTest::newRow("a cut before older versions, another among them")
            << QList<qint64>{f.rowStart[22], f.historyMiddle[22]} << 0;
        QTest::newRow("a cut at a deleted row")
            << QList<qint64>{f.rowStart[Fixture::kDeleted]} << 0;
        QTest::newRow("a cut inside a deleted row")
            << QList<qint64>{f.floatMiddle[Fixture::kDeleted]} << 0;
        QTest::newRow("a cut after a deleted row")
            << QList<qint64>{f.rowStart[Fixture::kDeleted + 1]} << 0;
        // The probe takes the text for rows: the piece before ends elsewhere, so it is read
        // again in order.
        QTest::newRow("a cut where a text looks like rows")
            << QList<qint64>{f.bytes.indexOf(Fixture::fakeRow(70))} << 1;
        // 59 cuts make 60 pieces, far more than the three threads, so threads have to take several
        // pieces each.
        QTest::newRow("pieces of one row each")
            << QList<qint64>(f.rowStart.begin() + 1, f.rowStart.end()) << 0;
        QTest::newRow("a cut in the last row, whose piece holds no row start")
            << QList<qint64>{f.floatMiddle[Fixture::kRows - 1]} << 1;
    }
    void aLogReadInPiecesEqualsTheLogReadInOrder()
    {
        QFETCH(QList<qint64>, cuts);
        QFETCH(int, readAgain);
        const QByteArray &bytes = fixture().bytes;
        // This also catches a note of -1, which a case would get by naming a row without the
        // wanted spot, such as textMiddle[5], where N is null.
        for (qint64 c : cuts) // the fixture's notes are where the rows say
            QVERIFY(c > fixture().listStart && c < bytes.size());
        LogTable expected;
        QVERIFY(loadInOrder(expected, bytes).ok());
        LogTable actual;
        const Loaded l = loadBytes(actual, bytes, cutsAt(cuts));
        QVERIFY2(l.status.ok(), qPrintable(l.status.message()));
        // Without the check on the count, a load that ignored the cuts and read in order would
        // pass the comparison too.
        QCOMPARE(l.report.pieces, int(cuts.size()) + 1);
        QCOMPARE(l.report.readAgain, readAgain);
        const QString diff = firstDifference(actual, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void aCutAtAnyByteGivesTheRowsReadInOrder()
    {
        const Fixture &f = fixture();
        LogTable expected;
        QVERIFY(loadInOrder(expected, f.bytes).ok());
        // Runs through each byte behind the start of the row list up to the closing 0x00, with one
        // full load for each. The expected table is read once, before the loop.
        for (qint64 c = f.listStart + 1; c < f.bytes.size(); ++c) {
            LogTable actual;
            const Loaded l = loadBytes(actual, f.bytes, cutsAt({c}, 2));
            QVERIFY2(l.status.ok(), qPrintable(l.status.message()));
            QCOMPARE(l.report.pieces, 2);
            const QString diff = firstDifference(actual, expected);
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("cut at %1: ").arg(c) + diff));
            // A piece is read again only where its probe can be fooled or finds no row.
            const bool lookAlike =
                c > f.rowStart[Fixture::kLookAlike] && c < f.rowStart[Fixture::kLookAlike + 1];
            // Cuts inside row 30 or from the last row's start on may cause a second read or not;
            // for those the equal rows are enough.
            if (!lookAlike && c < f.rowStart.last())
                QVERIFY2(l.report.readAgain == 0,
                         qPrintable(QStringLiteral("cut at %1 read again").arg(c)));
        }
    }

    void piecesOfAnySizeGiveTheRowsReadInOrder_data()
    {
        QTest::addColumn<qint64>("pieceBytes");
        QTest::addColumn<int>("threads");
        // The loop variable is a qint64 because QTest wants the streamed type to be that of the
        // column, and %lld wants 64 bits. The shortest rows, such as row 5, have 25 bytes, so
        // sizes 7 and 13 ask for several cuts within one row.
        for (qint64 size : {7, 13, 50, 97, 400, 1500}) {
            for (int threads : {2, 5}) {
                QTest::addRow("%lld bytes, %d threads", size, threads) << size << threads;
            }
        }
    }
    void piecesOfAnySizeGiveTheRowsReadInOrder()
    {
        QFETCH(qint64, pieceBytes);
        QFETCH(int, threads);
        LogTable expected;
        QVERIFY(loadInOrder(expected, fixture().bytes).ok());
        DataLogData::ReadPieces p;
        p.threads = threads;
        p.pieceBytes = pieceBytes;
        LogTable actual;
        const Loaded l = loadBytes(actual, fixture().bytes, p);
        QVERIFY2(l.status.ok(), qPrintable(l.status.message()));
        // The exact number is left open; two or more shows that the log was not simply read in
        // order.
        QVERIFY(l.report.pieces >= 2);
        const QString diff = firstDifference(actual, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Without null flags a row boundary is found by the tags alone.
    void aLogWithoutNullFlagsReadInPiecesEqualsTheLogReadInOrder()
    {
        // With no null flags all rows carry all values, so rows that are null in the shared
        // fixture have a text and five more values here.
        const Fixture f(230);
        LogTable expected;
        QVERIFY(loadInOrder(expected, f.bytes).ok());
        // The shared fixture's check doesn't cover this version, so the read in order is checked
        // for its 59 rows before it serves as the measure.
        QCOMPARE(expected.recordCount(), qsizetype(Fixture::kRows - 1));
        for (qint64 size : {9, 31, 200}) {
            DataLogData::ReadPieces p;
            p.threads = 3;
            p.pieceBytes = size;
            LogTable actual;
            const Loaded l = loadBytes(actual, f.bytes, p);
            QVERIFY2(l.status.ok(), qPrintable(l.status.message()));
            QVERIFY(l.report.pieces >= 2);
            const QString diff = firstDifference(actual, expected);
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("pieces of %1: ").arg(size) + diff));
        }
    }

    void aFileIsReadInPiecesLikeABuffer()
    {
        // Declared before the files, so it is destroyed after them: they are closed by the time
        // the directory is removed, which Windows needs.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile out(dir.filePath(QStringLiteral("pieces.tlg")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(fixture().bytes), qint64(fixture().bytes.size()));
        // Closing flushes what QFile still buffers; without it the reader could find a shorter
        // file.
        out.close();
        QFile in(out.fileName());
        QVERIFY(in.open(QIODevice::ReadOnly));
        LogTable actual;
        DataLogData::PieceReport report;
        const QList<qint64> cuts{fixture().textMiddle[8], fixture().floatMiddle[33],
                                 fixture().nullRun[45]};
        QVERIFY(DataLogData().load(actual, in, cutsAt(cuts), &report).ok());
        QCOMPARE(report.pieces, 4);
        QCOMPARE(report.readAgain, 0);
        LogTable expected;
        QVERIFY(loadInOrder(expected, fixture().bytes).ok());
        const QString diff = firstDifference(actual, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // The failure is raised where a read in order raises it, with its message, and the rows
    // before it kept, whichever piece holds it.
    void aDamagedByteInAnyPieceFailsAsTheReadInOrderDoes_data()
    {
        const Fixture &f = fixture();
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // With those cuts the pieces hold rows 0 to 11, 12 to 23, 24 to 35, 36 to 49 and 50 to 59,
        // and each number here lies inside one of them. The cuts are set in the test itself, so
        // the two lists must change together.
        const QList<int> rowOfPiece{5, 16, 29, 44, 57}; // pieces cut at rows 12, 24, 36, 50
        // Works on a copy, which detaches from the shared bytes when written to. The length stays
        // the same, so all of the fixture's offsets still hold.
        const auto damaged = [&](qint64 at, char to) {
            QByteArray b = f.bytes;
            b[at] = to;
            return b;
        };
        for (int piece = 0; piece < rowOfPiece.size(); ++piece) {
            const int row = rowOfPiece[piece];
            QTest::addRow("a bad value tag in piece %d", piece)
                << damaged(f.valueTag[row], char(0x7F)) << QStringLiteral("Invalid property value");
            QTest::addRow("a bad row start in piece %d", piece)
                << damaged(f.rowStart[row], char(0x07)) << QStringLiteral("Invalid property value");
            QTest::addRow("the file cut in piece %d", piece)
                << f.bytes.left(f.floatMiddle[row]) << QStringLiteral("Stream read error");
        }
        QTest::newRow("the first row after a cut damaged")
            << damaged(f.valueTag[24], char(0x7F)) << QStringLiteral("Invalid property value");
        // The bytes end right after row 35, on a clean row boundary. It is still an error, as the
        // 0x00 that closes the list is gone.
        QTest::newRow("the file cut at a cut")
            << f.bytes.left(f.rowStart[36]) << QStringLiteral("Stream read error");
        QTest::newRow("no end of the row list")
            << f.bytes.chopped(1) << QStringLiteral("Stream read error");
    }
    void aDamagedByteInAnyPieceFailsAsTheReadInOrderDoes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const Fixture &f = fixture();
        LogTable expected;
        const StoreStatus inOrder = loadInOrder(expected, bytes);
        QVERIFY(!inOrder.ok());
        QCOMPARE(inOrder.message(), message);
        LogTable actual;
        const QList<qint64> cuts{f.rowStart[12], f.rowStart[24], f.rowStart[36], f.rowStart[50]};
        const Loaded l = loadBytes(actual, bytes, cutsAt(cuts));
        QVERIFY(!l.status.ok());
        QCOMPARE(l.status.message(), message);
        // When the file is cut in row 5, all the cuts lie behind its end and no second piece can
        // be asked for, so the count is not required there.
        QVERIFY(l.report.pieces >= 2 || bytes.size() <= f.rowStart[12]);
        const QString diff = firstDifference(actual, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // firstDifference sees only fields and rows, so the state a failed load leaves is checked
        // apart: the table open and its controls enabled.
        QVERIFY(actual.isOpen());
        QVERIFY(!actual.controlsDisabled());
    }

    void aDeviceThatCannotSeekIsReadInOrder()
    {
        // A device of unknown size, read as a pipe is.
        class Pipe : public QBuffer {
        public:
            // This answer alone makes the QBuffer count as sequential. The class needs no
            // Q_OBJECT, which a local class could not have.
            bool isSequential() const override { return true; }
        };
        Pipe pipe;
        pipe.setData(fixture().bytes);
        pipe.open(QIODevice::ReadOnly);
        LogTable actual;
        DataLogData::PieceReport report;
        // The cut is a valid one and would give two pieces on a plain buffer, so the 0 pieces
        // below come from the device and not from the request.
        QVERIFY(DataLogData().load(actual, pipe, cutsAt({fixture().rowStart[30]}), &report).ok());
        QCOMPARE(report.pieces, 0);
        QCOMPARE(actual.recordCount(), qsizetype(Fixture::kRows - 1));
    }
};

QTEST_GUILESS_MAIN(TestDataLogPieces)
#include "tst_DataLogPieces.moc"
