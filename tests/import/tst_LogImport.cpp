// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/LogImport.h"

#include "analysis/DerivedLog.h"
#include "analysis/MathChannels.h"
#include "common/ExactDouble.h"
#include "export/ExportSettings.h"
#include "export/LogFixture.h"
#include "store/LogTable.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <charconv>

using namespace tq;

namespace {

// A row as text: the thirteen fields separated by "|", doubles in their shortest exact text
// (so a value one bit off shows), nulls empty.
QString rowText(const LogTable &t, qsizetype row)
{
    QStringList cells;
    for (int f = 0; f < t.fieldCount(); ++f) {
        if (t.isNull(row, f)) {
            cells << QString();
        } else if (t.field(f).storage() == StorageClass::Double) {
            // to_chars without a precision writes the shortest text that reads back to the same
            // double, which fits well within 32 characters. It adds no terminating zero, so the
            // length is taken from the returned end pointer.
            char buf[32];
            const auto res = std::to_chars(buf, buf + sizeof buf, t.floatValue(row, f));
            cells << QString::fromLatin1(buf, res.ptr - buf);
        } else {
            cells << QString::number(t.intValue(row, f));
        }
    }
    return cells.join(u'|');
}

// One text per record in table order, so a sorting mistake in an import shows as well as a wrong
// value.
QStringList tableText(const LogTable &t)
{
    QStringList rows;
    for (qsizetype r = 0; r < t.recordCount(); ++r)
        rows << rowText(t, r);
    return rows;
}

// Every value of the two tables bit for bit, nulls alike.
void compareTables(const LogTable &actual, const LogTable &expected)
{
    // The sizes come first because the loops run to the expected counts and would otherwise read
    // past a shorter table. A failing QCOMPARE returns from this helper and not from the test that
    // called it, though the test is still marked as failed.
    QCOMPARE(actual.recordCount(), expected.recordCount());
    QCOMPARE(actual.fieldCount(), expected.fieldCount());
    for (qsizetype r = 0; r < expected.recordCount(); ++r) {
        for (int f = 0; f < expected.fieldCount(); ++f) {
            QCOMPARE(actual.isNull(r, f), expected.isNull(r, f));
            if (expected.isNull(r, f))
                continue;
            // QCOMPARE allows doubles a small relative difference, which would hide a value one
            // bit off, so doubles go through the exact macro and integers through the plain one.
            if (expected.field(f).storage() == StorageClass::Double)
                TQ_COMPARE_EXACT(actual.floatValue(r, f), expected.floatValue(r, f));
            else
                QCOMPARE(actual.intValue(r, f), expected.intValue(r, f));
        }
    }
}

// Values with at most three decimals, so that the three-decimal patterns of the text exports
// write them exactly; thousands in RPM, negatives, nulls and a missing FR2.
void fillThreeDecimalLog(LogTable &t)
{
    // The columns stand in field order. The zeros in the sixth column, and the one for TPS in the
    // second row, are placeholders: the loop stores nulls there.
    const double rows[4][13] = {
        {1, 0.2, 1500, -69, 14.7, 0, 0.6, 87, 2.094, 13.9, 72, 5.978, 3},
        {2, 0.4, 2500, 100, 14.5, 0, 9.0, 0, 0.002, 13.8, 90, 200.001, 0},
        {3, 0.6, 12750, -100, 25.5, 0, 51.0, 100, 131.07, 25.5, -20, -55, 255},
        {4, 1234.8, 999, 0.125, 10.001, 0, -7.5, 33.333, 1, 7, 1000.5, -0.001, 1}};
    for (const auto &row : rows) {
        const auto r = t.insert();
        for (int f = 0; f < 13; ++f) {
            if (f == LogTable::FR2 || (row[0] == 2 && f == LogTable::TPS))
                t.setNull(r, f);
            else if (t.field(f).type == FieldType::Integer)
                t.setInt(r, f, qint64(row[f]));
            else
                t.setFloat(r, f, row[f]);
        }
    }
    t.post();
}

// Text in UTF-16 with its byte order mark.
QByteArray utf16(QStringView text, bool bigEndian)
{
    // The bytes are put in order by hand, so the result does not depend on the byte order of the
    // machine. The letter A becomes 00 41 in big-endian and 41 00 in little-endian.
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

} // namespace

// Feeds LogImport with text in many layouts and checks the rows, messages and guesses it gives.
// The path is the same throughout: setData or open takes the bytes and guesses format, mapping and
// units; the test may correct these; read then fills a LogTable, and error() explains a refusal.
// importLogFile does both steps in one call. Small files are compared through tableText, larger
// ones by selected values, and the project's own exports are written, imported and compared value
// by value with their source. Failed reads are also checked to leave the target table as it was.
class TestLogImport : public QObject {
    Q_OBJECT

private slots:
    void importsEachKindOfFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("rows");

        // RecordNumber|LogTime|RPM|Pressure|FR1|FR2|IgnTiming|TPS|InjMS|BatVolts|WTemp|ATemp|StagedInj
        QTest::newRow("comma")
            << QByteArray("RecordNumber,LogTime,RPM,FR1\n1,0.2,1500,14.7\n2,0.4,2500,13.25\n")
            << QStringList{"1|0.2|1500||14.7||||||||", "2|0.4|2500||13.25||||||||"};
        // The decimal commas make the dot a thousands sign, so 1.500 is 1500 and not one and a
        // half. With no record number column, the rows are numbered from 1.
        QTest::newRow("semicolon, decimal comma, thousands dot")
            << QByteArray("Time;RPM;Pressure;A/F 1\r\n0,2;1.500;-12,5;14,7\r\n"
                          "0,4;12.750;100;13,25\r\n")
            << QStringList{"1|0.2|1500|-12.5|14.7||||||||", "2|0.4|12750|100|13.25||||||||"};
        // The opposite reading of a similar file: here the dot is the decimal sign and 1,500 is
        // 1500.
        QTest::newRow("semicolon, our CSV's thousands comma")
            << QByteArray("RecordNumber;LogTime;RPM;FR1\r\n1;0.200;1,500;14.700\r\n"
                          "2;0.400;2,500;14.500\r\n")
            << QStringList{"1|0.2|1500||14.7||||||||", "2|0.4|2500||14.5||||||||"};
        QTest::newRow("tab, the grid's captions")
            << QByteArray("Reading\tTime Stamp\tRPM\tIgn Timing\tInjector mS\tBat Volts\tEng "
                          "Temp\tAir Temp\tStaged Inj\n"
                          "7\t1.4\t3000\t12.5\t2.094\t13.9\t88\t31.5\t2\n")
            << QStringList{"7|1.4|3000||||12.5||2.094|13.9|88|31.5|2"};
        // The quoted title and the line of units below the captions are not records. The missing
        // last cell becomes a null.
        QTest::newRow("log-viewer text")
            << QByteArray("\"Brava 3 Data logger\"\r\nTime\tRPM\tBatVolts\r\ns\trpm\tV\r\n"
                          "0.2\t1500\t12.5\r\n0.4\t2500\t\r\n")
            << QStringList{"1|0.2|1500|||||||12.5|||", "2|0.4|2500||||||||||"};
        // Rows are put in the order of their record numbers, and captions match without regard to
        // case. With no time column LogTime is the record number divided by the default 10 rows
        // per second: 0.1 and 0.2.
        QTest::newRow("header in another order, sorted by RecordNumber")
            << QByteArray("TPS,rpm,recordnumber,wtemp\n50,3000,2,90\n10,1000,1,85.5\n")
            << QStringList{"1|0.1|1000|||||10|||85.5||", "2|0.2|3000|||||50|||90||"};
        QTest::newRow("missing columns and cells, an unknown column left out")
            << QByteArray("RecordNumber,RPM,Oil Temp,WTemp\n1,1500,80,\n2,,81,90.5\n")
            << QStringList{"1|0.1|1500||||||||||", "2|0.2|||||||||90.5||"};
        QTest::newRow("quoted cells") << QByteArray("\"RPM\",\"TPS\"\n\"1,500\", \"12.5\" \n")
                                      << QStringList{"1|0.1|1500|||||12.5|||||"};
        // Thirteen columns without captions are taken to be the log's own fields in their order.
        // Sorting still applies, so the second line becomes the first row.
        QTest::newRow("no header, thirteen columns in field order")
            << QByteArray("2;0,4;900;1;2;3;4;5;6;7;8;9;1\n1;0,2;800;;;;;;;;;;0\n")
            << QStringList{"1|0.2|800||||||||||0", "2|0.4|900|1|2|3|4|5|6|7|8|9|1"};
        // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0, while 1500.49
        // is simply nearest to 1500.
        QTest::newRow("integer fields rounded to nearest, ties to even")
            << QByteArray("RPM,StagedInj\n2.5,3.5\n1500.49,-0.5\n")
            << QStringList{"1|0.1|2||||||||||4", "2|0.2|1500||||||||||0"};
        QTest::newRow("exponents and long decimals")
            << QByteArray("Time,FR1\n1e-3,0.30000000000000004\n2.5E+2,14.700000000000001\n")
            << QStringList{"1|0.001|||0.30000000000000004||||||||",
                           "2|250|||14.700000000000001||||||||"};
        QTest::newRow("German thousands and decimals together")
            << QByteArray("Time;Pressure\n1.234,5;-1.000.000,25\n")
            << QStringList{"1|1234.5||-1000000.25|||||||||"};
        QTest::newRow("byte order mark and blank lines")
            << QByteArray("\xEF\xBB\xBFRPM\n\n1000\n\n2000\n")
            << QStringList{"1|0.1|1000||||||||||", "2|0.2|2000||||||||||"};
        // The second record has no RPM, which can be seen only from where the other values stand,
        // so cells are found by their right edges and not by counting words. Title, rule, header
        // and footer must be skipped.
        QTest::newRow("our fixed-width text")
            << QByteArray("Brava 3 Data logger\r\n" + QByteArray(80, '-') +
                          "\r\n\r\n"
                          "A header line\r\n"
                          "  RecordNumber  LogTime    RPM  Air Temp  StagedInj\r\n\r\n"
                          "             1    0.200  1,500     5.978          3\r\n"
                          "             2    0.400          -55.000          0\r\n\r\n"
                          "A footer line\r\n")
            << QStringList{"1|0.2|1500|||||||||5.978|3", "2|0.4||||||||||-55|0"};
        QTest::newRow("quoted captions")
            << QByteArray("\"RecordNumber\",\"LogTime\",\"RPM\"\r\n1,0.2,850\r\n")
            << QStringList{"1|0.2|850||||||||||"};
        // This caption reads like a number with a comma, yet the first line must still count as
        // the header and the quoted comma must not split the cell.
        QTest::newRow("a short quoted caption")
            << QByteArray("RPM,\"1,85\"\n1000,2\n") << QStringList{"1|0.1|1000||||||||||"};
        // The record number divided by 10 gives the time 214748364.7. 2147483647.4 lies above the
        // integer limit but rounds to it, so the range is tested after rounding.
        QTest::newRow("integer fields at the ends of their range")
            << QByteArray("RecordNumber,RPM,StagedInj\n2147483647,-2147483648,2147483647.4\n")
            << QStringList{"2147483647|214748364.7|-2147483648||||||||||2147483647"};
        QTest::newRow("carriage returns alone end the lines")
            << QByteArray("RPM,TPS\r1000,5\r\r2000,6.5\r")
            << QStringList{"1|0.1|1000|||||5|||||", "2|0.2|2000|||||6.5|||||"};
        QTest::newRow("UTF-16, little-endian, with its byte order mark")
            << utf16(u"Time;RPM;Air Temp\r\n0,25;1500;-5,5\r\n0,5;1600;\r\n", false)
            << QStringList{"1|0.25|1500|||||||||-5.5|", "2|0.5|1600||||||||||"};
        QTest::newRow("UTF-16, big-endian, with its byte order mark")
            << utf16(u"RPM\tTPS\n1500\t12.5\n", true) << QStringList{"1|0.1|1500|||||12.5|||||"};
        // The header and footer hold digits too, so a digit in a line is not enough to make it a
        // record.
        QTest::newRow("fixed-width text with a header line, no title")
            << QByteArray("Run 1 of 2\n  RPM  TPS\n\n 1000   50\n 1100  0.5\n\nEnd 3\n")
            << QStringList{"1|0.1|1000|||||50|||||", "2|0.2|1100|||||0.5|||||"};
        // The empty row list is a signal to the test body: this file cannot be read until a
        // mapping is set.
        QTest::newRow("fixed-width text without title or captions")
            << QByteArray("   1   0.2  1000\n   2        1100\n") << QStringList{};
    }

    void importsEachKindOfFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, rows);
        LogImport import;
        QVERIFY2(import.setData(text), qPrintable(import.error().message));
        LogTable t;
        // A first read must fail for lack of a mapping, and the same import must work once one is
        // set, without loading the text again.
        if (rows.isEmpty()) {
            // Three unnamed columns: nothing to map them to until the user says.
            QCOMPARE(import.columnNames(), (QStringList{"Column 1", "Column 2", "Column 3"}));
            QVERIFY(!import.read(t));
            QCOMPARE(import.error().message, QString("No column is mapped to a log field."));
            import.setMapping({LogTable::RecordNumber, LogTable::LogTime, LogTable::RPM});
            // The second time cell is blank and stays null. The time computed from a row rate is
            // for files with no time column, not for gaps in one.
            rows = QStringList{"1|0.2|1000||||||||||", "2||1100||||||||||"};
        }
        QVERIFY2(import.read(t), qPrintable(import.error().message));
        QCOMPARE(tableText(t), rows);
    }

    void reportsTheFirstBadPlace_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("message");

        QTest::newRow("bad number")
            << QByteArray("RecordNumber;RPM;FR1\n1;1500;14,7\n2;15x0;14,5\n3;1600;1e\n") << 3ll << 2
            << "Line 3, column 2: \"15x0\" (RPM) is not a number.";
        // Once the comma is the decimal sign a dot can only group thousands, and 14.5 has one
        // digit behind it instead of three.
        QTest::newRow("decimal point in a decimal-comma file")
            << QByteArray("Time;FR1\n0,2;14,7\n0,4;14.5\n") << 3ll << 2
            << "Line 3, column 2: \"14.5\" (FR1) is not a number.";
        QTest::newRow("thousands not in threes")
            << QByteArray("RPM;FR1\n1,500;14.7\n12,50;14.5\n") << 3ll << 1
            << "Line 3, column 1: \"12,50\" (RPM) is not a number.";
        QTest::newRow("out of range") << QByteArray("RPM,Time\n1,1e400\n") << 2ll << 2
                                      << "Line 2, column 2: \"1e400\" (Time) is out of range.";
        // The column named is the first one that is absent: two cells were found, so it is 3. For
        // an extra cell it is the first one too many.
        QTest::newRow("missing cell") << QByteArray("RPM,TPS,FR1\n1000,5,14\n2000,6\n") << 3ll << 3
                                      << "Line 3, column 3: expected 3 cells, found 2.";
        QTest::newRow("extra cell") << QByteArray("RPM\tTPS\n1000\t5\n2000\t6\t7\n") << 3ll << 3
                                    << "Line 3, column 3: expected 2 cells, found 3.";
        QTest::newRow("unclosed quote")
            << QByteArray("RPM,TPS\n1000,\"5\n") << 2ll << 2
            << "Line 2, column 2: the quoted cell has no closing quote.";
        // Values are tied to the right edge of their caption. Here 60 ends one character before
        // it, and it is refused instead of being assigned to the nearest column.
        QTest::newRow("misaligned fixed-width value")
            << QByteArray("   RPM   TPS\n\n  1000    50\n  2000   60 \n") << 4ll << 2
            << "Line 4, column 2: \"60\" does not line up with the column's right edge.";
        QTest::newRow("fixed-width text past the last column")
            << QByteArray("   RPM   TPS\n\n  1000    50\n  2000    60  7\n") << 4ll << 3
            << "Line 4, column 3: text after the last column.";
        QTest::newRow("integer above its range")
            << QByteArray("RPM,TPS\n1000,5\n99999999999,6\n") << 3ll << 1
            << "Line 3, column 1: \"99999999999\" (RPM) is out of range (whole numbers from "
               "-2147483648 to 2147483647).";
        // 2147483647,5 is a tie and the even neighbour is 2147483648, one above the limit, whereas
        // the fraction .4 is accepted in the import test above.
        QTest::newRow("integer out of range once rounded")
            << QByteArray("TPS;StagedInj\n5;2147483647,5\n") << 2ll << 2
            << "Line 2, column 2: \"2147483647,5\" (StagedInj) is out of range (whole numbers "
               "from -2147483648 to 2147483647).";
        QTest::newRow("integer below its range")
            << QByteArray("TPS;RPM\n5;-2147483649\n") << 2ll << 2
            << "Line 2, column 2: \"-2147483649\" (RPM) is out of range (whole numbers "
               "from -2147483648 to 2147483647).";
        QTest::newRow("record number out of range")
            << QByteArray("RecordNumber,RPM\n1e10,5\n") << 2ll << 1
            << "Line 2, column 1: \"1e10\" (RecordNumber) is out of range (whole numbers from "
               "-2147483648 to 2147483647).";
        // A cell of 100001 characters would swamp the message, so it is cut to 40 characters and
        // three dots.
        QTest::newRow("a long bad cell is quoted by its first 40 characters")
            << QByteArray("RPM,TPS\n" + QByteArray(100000, '7') + "x,5\n") << 2ll << 1
            << "Line 2, column 1: \"" + QString(40, u'7') + "...\" (RPM) is not a number.";
        // The text contains a zero byte, at which a plain literal would end, so its length is
        // given: sizeof less the terminating zero. The message spells such characters as \x and
        // two hex digits.
        QTest::newRow("control characters shown in the message")
            << QByteArray("RPM,TPS\n15\0x0\x01\x7f,5\n", sizeof "RPM,TPS\n15\0x0\x01\x7f,5\n" - 1)
            << 2ll << 1 << "Line 2, column 1: \"15\\x00x0\\x01\\x7f\" (RPM) is not a number.";
        QTest::newRow("a bad cell in UTF-16")
            << utf16(u"RPM,TPS\r\n15x0,5\r\n", false) << 2ll << 1
            << "Line 2, column 1: \"15x0\" (RPM) is not a number.";
        QTest::newRow("a bad cell after lines ending in carriage returns alone")
            << QByteArray("RPM,TPS\r1000,5\r2000,5x\r") << 3ll << 2
            << "Line 3, column 2: \"5x\" (TPS) is not a number.";
        QTest::newRow("header only")
            << QByteArray("RPM,TPS\r\n") << 0ll << 0 << "The file has no rows to import.";
        QTest::newRow("nothing mapped")
            << QByteArray("Oil,Boost\n1,2\n") << 0ll << 0 << "No column is mapped to a log field.";
    }

    void reportsTheFirstBadPlace()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, line);
        QFETCH(int, column);
        QFETCH(QString, message);
        LogImport import;
        QVERIFY2(import.setData(text), qPrintable(import.error().message));
        // The target keeps what it had: nothing half-loaded, no signal.
        LogTable t;
        // A known record is put in beforehand, so that a refused read can be seen to leave the old
        // contents alone.
        const auto r = t.insert();
        t.setInt(r, LogTable::RPM, 4321);
        t.post();
        // Watching the signal catches a table that was cleared and filled again with the same
        // values, which the comparisons alone would miss.
        QSignalSpy resets(&t, &LogTable::tableReset);
        QVERIFY(!import.read(t));
        QCOMPARE(import.error().message, message);
        QCOMPARE(import.error().line, line);
        QCOMPARE(import.error().column, column);
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.intValue(0, LogTable::RPM), 4321);
        QCOMPARE(resets.count(), 0);
    }

    void aBigFileIsReadInBlocksWithTheSameRowsAndErrors()
    {
        // 300,000 rows (about 7 MB: read in blocks on worker threads), a blank line after the
        // 100,000th row and Windows line ends in the second half.
        QByteArray text("RecordNumber;LogTime;RPM;FR1\n");
        for (int i = 1; i <= 300000; ++i) {
            // The time is the row number times 0.2 built from integers: row 7 gives 7 / 5 = 1 and
            // 7 % 5 * 2 = 4, so 1,4. No rounding can creep into the text.
            text += QByteArray::number(i) + ';' + QByteArray::number(i / 5) + ',' +
                    QByteArray::number(i % 5 * 2) + ';' + QByteArray::number(1000 + i % 5000) +
                    ";14,7" + (i > 150000 ? "\r\n" : "\n");
            if (i == 100000)
                text += "\n";
        }
        LogImport import;
        QVERIFY2(import.setData(text), qPrintable(import.error().message));
        LogTable t;
        QVERIFY2(import.read(t), qPrintable(import.error().message));
        QCOMPARE(t.recordCount(), 300000);
        // Looks where rows could be lost or shifted: at both ends, on either side of the blank
        // line, and at the first row with a Windows line end.
        for (int i : {1, 100000, 100001, 150001, 299999, 300000}) {
            QCOMPARE(t.intValue(i - 1, LogTable::RecordNumber), i);
            QCOMPARE(t.intValue(i - 1, LogTable::RPM), 1000 + i % 5000);
            QCOMPARE(t.floatValue(i - 1, LogTable::LogTime), (i / 5) + (i % 5 * 2) / 10.0);
        }
        QCOMPARE(t.floatValue(299999, LogTable::FR1), 14.7);

        // The first bad cell of the file is reported, by its line (the header and the blank line
        // count), though a later block fails too.
        QByteArray bad = text;
        const qsizetype at = bad.indexOf("\n250000;") + 1;
        // The two inner searches find the first and second semicolon of row 250000, so the four
        // digits of its RPM, 1000, are replaced by x.
        bad.replace(bad.indexOf(";", bad.indexOf(";", at) + 1) + 1, 4, "x");
        // Puts a semicolon inside the record number of a later row, which then has five cells. Its
        // error must not be reported before the one in row 250000, even if its block is finished
        // first.
        bad.replace(bad.indexOf("\n290000;") + 1, 6, "2900;0");
        QVERIFY(import.setData(bad));
        QVERIFY(!import.read(t));
        // The header, the blank line and 250000 rows make the number 250002.
        QCOMPARE(import.error().message,
                 QStringLiteral("Line 250002, column 3: \"x\" (RPM) is not a number."));
        QCOMPARE(t.recordCount(), 300000); // untouched
    }

    // A line far longer than any log's is refused by its number before its cells are split,
    // wherever it is: among the lines the format is guessed from, after them, or in a file read
    // in blocks.
    void aHugeLineIsRefused_data()
    {
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<bool>("inTheHeader");
        QTest::newRow("the header") << 0 << true;
        QTest::newRow("among the first lines") << 10 << false;
        QTest::newRow("after the first lines") << 3000 << false;
        QTest::newRow("in a file read in blocks") << 700000 << false;
    }

    void aHugeLineIsRefused()
    {
        QFETCH(int, rowsBefore);
        QFETCH(bool, inTheHeader);
        // 2 << 20 is 2097152 bytes, twice the limit of 1048576 named in the message.
        const QByteArray huge = QByteArray(2 << 20, ',');
        QByteArray before = inTheHeader ? QByteArray() : QByteArray("RPM,TPS\n");
        for (int i = 0; i < rowsBefore; ++i)
            before += "1000,5\n";
        const QByteArray after = inTheHeader ? QByteArray("\n1,2\n") : QByteArray("\n1000,5\n");
        const QByteArray text = before + huge + after;
        const qint64 line = inTheHeader ? 1 : rowsBefore + 2;
        const QString message =
            QStringLiteral("Line %1: the line is longer than 1048576 bytes.").arg(line);
        LogImport import;
        LogTable t;
        // Refused at once when the line is among those the layout is guessed from.
        if (import.setData(text))
            QVERIFY(!import.read(t));
        // Either setData or read may be the one that refuses, depending on how far into the file
        // the line stands. The message and line number must be the same for both.
        QCOMPARE(import.error().message, message);
        QCOMPARE(import.error().line, line);
        QCOMPARE(t.recordCount(), 0);
        // One byte less is a line like any other: too many cells, not too long.
        if (!inTheHeader) {
            // (1 << 20) - 1 commas stay below the limit and separate 1048576 empty cells, which is
            // the count in the message. Column 3 is the first cell beyond the two captions.
            QVERIFY(import.setData(before + QByteArray((1 << 20) - 1, ',') + after));
            QVERIFY(!import.read(t));
            QCOMPARE(
                import.error().message,
                QStringLiteral("Line %1, column 3: expected 2 cells, found 1048576.").arg(line));
        }
        // Nothing of the refused file stays with the import.
        QVERIFY(import.setData("RPM\n1500\n"));
        QVERIFY2(import.read(t), qPrintable(import.error().message));
        QCOMPARE(t.intValue(0, LogTable::RPM), 1500);
    }

    void moreColumnsThanAnyLogHasAreRefused()
    {
        // RPM and the names C1 to C1000 make 1001 columns, one above the limit.
        QByteArray header("RPM");
        for (int c = 1; c < 1001; ++c)
            header += ",C" + QByteArray::number(c);
        LogImport import;
        QVERIFY(!import.setData(header + "\n1\n"));
        QCOMPARE(import.error().message, QString("Line 1: more than 1000 columns."));
        LogTable t;
        // Reading after a refused setData fails as well and repeats the first message, so a caller
        // that checks just read still learns the cause.
        QVERIFY(!import.read(t));
        QCOMPARE(import.error().message, QString("Line 1: more than 1000 columns."));
        // A thousand are read.
        header.truncate(header.lastIndexOf(','));
        // Cutting at the last comma has removed C1000 and left 1000 columns. The record matches
        // them: 1500 and 999 commas are 1000 cells.
        QVERIFY2(import.setData(header + "\n1500" + QByteArray(999, ',') + "\n"),
                 qPrintable(import.error().message));
        QCOMPARE(import.columnCount(), 1000);
        QVERIFY2(import.read(t), qPrintable(import.error().message));
        QCOMPARE(t.intValue(0, LogTable::RPM), 1500);
    }

    // The file is read when it is opened: a spreadsheet saving over it, or a truncation, while
    // the preview is shown changes nothing that is read.
    void aFileThatChangesAfterOpeningIsReadAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("run.csv");
        QByteArray text("RecordNumber,RPM\n");
        for (int i = 1; i <= 5000; ++i)
            text += QByteArray::number(i) + ',' + QByteArray::number(1000 + i) + '\n';
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(text), text.size());
        f.close();
        LogImport import;
        QVERIFY2(import.open(path), qPrintable(import.error().message));
        // Replaces the file with a shorter one of other columns. Had the import kept merely the
        // path, the read would give one row and not 5000.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("RPM\n1\n");
        f.close();
        LogTable t;
        QVERIFY2(import.read(t), qPrintable(import.error().message));
        QCOMPARE(t.recordCount(), 5000);
        QCOMPARE(t.intValue(4999, LogTable::RPM), 6000);
        QVERIFY(f.remove());
        // A second read from the same import works with the file gone. The count is 5000 again and
        // not 10000, so a read replaces the records of the table.
        QVERIFY2(import.read(t), qPrintable(import.error().message));
        QCOMPARE(t.recordCount(), 5000);
    }

    void anEmptyFileIsRefusedAtOnce()
    {
        LogImport import;
        // Blanks and line ends alone count as empty, and the refusal comes from setData before a
        // read is tried.
        QVERIFY(!import.setData(QByteArray(" \r\n\r\n")));
        QCOMPARE(import.error().message, QString("The file is empty."));
        QTemporaryDir dir;
        LogTable t;
        LogImportError error;
        QVERIFY(!importLogFile(dir.filePath("none.csv"), t, &error));
        // The system's own words for a missing file ("No such file or directory" on Linux,
        // "File not found." on Windows), with one full stop.
        QFile missing(dir.filePath("none.csv"));
        // The expected reason is taken from a QFile that fails in the same way, since its words
        // differ between systems. A full stop at its end is cut off because the message adds its
        // own.
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QString reason = missing.errorString();
        if (reason.endsWith(u'.'))
            reason.chop(1);
        QCOMPARE(error.message, "Cannot read " + dir.filePath("none.csv") + ": " + reason + ".");
        QVERIFY(!error.message.endsWith(QStringLiteral("..")));
    }

    void guessesFormatPreviewAndMapping()
    {
        LogImport import;
        QVERIFY(import.setData("Time;Engine Speed;Boost;A/F 1\r\n0,2;1.500;-12,5;14,7\r\n"
                               "0,4;12.750;100;13,25\r\n0,6;900;1;2\r\n"));
        // Just the two fields that differ from a default format are set, so the comparison also
        // requires the other guesses to be at their defaults.
        LogImportFormat expected;
        expected.delimiter = ';';
        expected.decimalPoint = ',';
        QCOMPARE(import.format(), expected);
        QCOMPARE(import.columnNames(), (QStringList{"Time", "Engine Speed", "Boost", "A/F 1"}));
        QCOMPARE(import.mapping(), (QList<int>{LogTable::LogTime, LogTable::RPM,
                                               LogImport::kNoField, LogTable::FR1}));
        // The preview keeps the cells as they are written, with 1.500 not yet turned into a
        // number, and is limited to the number of rows asked for.
        QCOMPARE(import.preview(2), (QList<QStringList>{{"0,2", "1.500", "-12,5", "14,7"},
                                                        {"0,4", "12.750", "100", "13,25"}}));

        // The dialog's corrections: Boost is the pressure, and there is no header after all.
        QString error;
        // Entries are separated by commas, column names match in any case, and the word none takes
        // a column out of the import. Columns that are not named keep their mapping.
        QVERIFY(import.applyMappingText("boost=Pressure, A/F 1 = none", &error));
        QCOMPARE(import.mapping(), (QList<int>{LogTable::LogTime, LogTable::RPM, LogTable::Pressure,
                                               LogImport::kNoField}));
        // A column may also be given by its number, counted from 1. RPM belonged to column 2, and
        // naming it for column 4 takes it away there, so a field does not end up with two sources.
        QVERIFY(import.applyMappingText("4=RPM", &error));
        QCOMPARE(import.mapping(), (QList<int>{LogTable::LogTime, LogImport::kNoField,
                                               LogTable::Pressure, LogTable::RPM}));
        QVERIFY(!import.applyMappingText("Oil=RPM", &error));
        QCOMPARE(error,
                 QString("the file has no column \"Oil\" (its columns: Time, Engine Speed, Boost, "
                         "A/F 1)"));
        QVERIFY(!import.applyMappingText("Boost=Oil", &error));
        QCOMPARE(error, QString("\"Oil\" is not a log field (RecordNumber, LogTime, RPM, Pressure, "
                                "FR1, FR2, IgnTiming, TPS, InjMS, BatVolts, WTemp, ATemp, "
                                "StagedInj, or none)"));
        QVERIFY(!import.applyMappingText("Boost", &error));
        QCOMPARE(error, QString("expected COLUMN=FIELD, got \"Boost\""));

        import.setMapping({LogTable::RPM, LogTable::RPM, LogImport::kNoField, LogImport::kNoField});
        LogTable t;
        // setMapping accepts a field twice, unlike the text form, which moves it; the clash is
        // found by read and reported with both column numbers.
        QVERIFY(!import.read(t));
        QCOMPARE(import.error().message, QString("Columns 1 and 2 are both mapped to RPM."));

        LogImportFormat noHeader = import.format();
        noHeader.hasHeader = false;
        import.setFormat(noHeader);
        QCOMPARE(import.columnNames(),
                 (QStringList{"Column 1", "Column 2", "Column 3", "Column 4"}));
        // Without a header the old caption line becomes the first record, and the columns get
        // numbered names in place of their captions.
        QCOMPARE(import.preview(1).value(0),
                 (QStringList{"Time", "Engine Speed", "Boost", "A/F 1"}));
    }

    void guessesTheOtherKinds()
    {
        LogImport import;
        QVERIFY(import.setData("\"T\"\r\nTime\tRPM\r\ns\trpm\r\n0.2\t1000\r\n"));
        QCOMPARE(import.format().logViewer, true);
        QCOMPARE(import.format().delimiter, '\t');
        QCOMPARE(import.columnNames(), (QStringList{"Time", "RPM"}));
        // The units below the captions belong to the layout, so the first preview row is already
        // the data.
        QCOMPARE(import.preview(5), (QList<QStringList>{{"0.2", "1000"}}));

        // Fixed-width with thousands commas: not a comma-separated file.
        QVERIFY(import.setData("  RecordNumber    RPM\r\n\r\n             1  1,500\r\n"
                               "             2  2,500\r\n"));
        // Splitting at the commas would cut 1,500 in two. The layout is recognised from the
        // alignment instead, and the comma is left as a thousands sign.
        QCOMPARE(import.format().layout, LogImportFormat::Layout::FixedWidth);
        QCOMPARE(import.format().decimalPoint, '.');
        QCOMPARE(import.columnNames(), (QStringList{"RecordNumber", "RPM"}));
        QCOMPARE(import.preview(5), (QList<QStringList>{{"1", "1,500"}, {"2", "2,500"}}));
    }

    // Another logger's names, with units after them: each column finds its field, and the
    // columns that none takes are named.
    void namesWithUnitsFindTheirFields()
    {
        LogImport import;
        QVERIFY(import.setData("Time (ms),Engine Speed,MAP kPa,AFR,Coolant,Oil Press,Gear\n"
                               "0,850,35,14.7,80,3,1\n50,900,36.5,14.6,80,3,1\n"
                               "100,950,37,14.5,81,3,1\n"));
        // A trailing unit, with or without brackets, does not hinder the match: MAP kPa becomes
        // Pressure. Oil Press must not be taken for Pressure just because the words are alike.
        QCOMPARE(import.mapping(),
                 (QList<int>{LogTable::LogTime, LogTable::RPM, LogTable::Pressure, LogTable::FR1,
                             LogTable::WTemp, LogImport::kNoField, LogImport::kNoField}));
        QCOMPARE(import.unimportedColumns(), (QStringList{"Oil Press", "Gear"}));
        QCOMPARE(import.notes(),
                 (QStringList{"\"Time (ms)\" is in milliseconds: converted to seconds.",
                              "2 columns not imported: Oil Press, Gear"}));
        LogTable t;
        QVERIFY2(import.read(t), qPrintable(import.error().message));
        // The times 0, 50 and 100 are milliseconds by their caption and arrive as 0, 0.05 and 0.1.
        // Record numbers are counted, as the file has none.
        QCOMPARE(tableText(t),
                 (QStringList{"1|0|850|35|14.7||||||80||", "2|0.05|900|36.5|14.6||||||80||",
                              "3|0.1|950|37|14.5||||||81||"}));
        QCOMPARE(LogImport::fieldForCaption(u"Intake Air Temp [°C]"), int(LogTable::ATemp));
        QCOMPARE(LogImport::fieldForCaption(u"Throttle %"), int(LogTable::TPS));
        QCOMPARE(LogImport::fieldForCaption(u"Boost"), LogImport::kNoField);
    }

    // A time in milliseconds is read as seconds, exactly as the same time written in seconds.
    void aTimeInMillisecondsIsConvertedToSeconds_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("milliseconds");
        // The caption alone decides here, for the values 1 and 2 would pass as seconds.
        QTest::newRow("caption ending in ms") << QByteArray("Time ms,RPM\n1,5\n2,5\n") << true;
        QTest::newRow("unit in brackets") << QByteArray("Time [ms],RPM\n1,5\n2,5\n") << true;
        // With no unit in the caption the steps decide: 100 from row to row is taken as
        // milliseconds, while the steps of 0.1 in the next row stay seconds.
        QTest::newRow("steps of 100 a row")
            << QByteArray("Time,RPM\n100,5\n200,5\n300,5\n400,5\n") << true;
        QTest::newRow("steps of a tenth a row")
            << QByteArray("Time,RPM\n0.1,5\n0.2,5\n0.3,5\n0.4,5\n") << false;
        // Two rows give a single step, which is not enough to guess from, so the values are left
        // as they are.
        QTest::newRow("two rows far apart say nothing")
            << QByteArray("Time,RPM\n1,5\n250,5\n") << false;
    }

    void aTimeInMillisecondsIsConvertedToSeconds()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, milliseconds);
        LogImport import;
        QVERIFY(import.setData(text));
        QCOMPARE(import.mapping().value(0), int(LogTable::LogTime));
        QCOMPARE(import.columnUnit(0) == ColumnUnit::Milliseconds, milliseconds);
        LogTable t;
        QVERIFY(import.read(t));
        const QList<QByteArray> lines = text.split('\n');
        const QByteArray first = lines.at(1).split(',').at(0);
        double seconds = 0;
        // The expected value is parsed from the text with an exponent added, 100e-3 for 100, which
        // rounds once. Multiplying a parsed number by 0.001 could differ in the last bit and fail
        // the exact comparison.
        const QByteArray exact = milliseconds ? first + "e-3" : first;
        std::from_chars(exact.constData(), exact.constData() + exact.size(), seconds);
        TQ_COMPARE_EXACT(t.floatValue(0, LogTable::LogTime), seconds);

        // The user's choice wins: seconds after all, or milliseconds by the mapping text.
        import.setColumnUnit(0, ColumnUnit::AsIs);
        // The same import is read again after its unit was overridden, so a chosen unit must win
        // over the guess even when the caption says ms.
        QVERIFY(import.read(t));
        double asIs = 0;
        std::from_chars(first.constData(), first.constData() + first.size(), asIs);
        TQ_COMPARE_EXACT(t.floatValue(0, LogTable::LogTime), asIs);
        QString error;
        // The unit follows the field name after a colon. It applies to files guessed as seconds
        // too, so the first value is scaled whatever the guess was.
        QVERIFY(import.applyMappingText(QStringLiteral("1=LogTime:ms"), &error));
        QVERIFY(import.read(t));
        double ms = 0;
        const QByteArray scaled = first + "e-3";
        std::from_chars(scaled.constData(), scaled.constData() + scaled.size(), ms);
        TQ_COMPARE_EXACT(t.floatValue(0, LogTable::LogTime), ms);
    }

    void lambdaIsMultipliedByTheStoichiometricRatio()
    {
        LogImport import;
        // By its name, and by its values (all between 0.5 and 2).
        QVERIFY(import.setData("Time,Lambda,O2 2\n0.1,1.0,0.9\n0.2,0.85,1.1\n0.3,1.2,1\n"
                               "0.4,1,0.5\n"));
        // The caption Lambda leads to FR1, while O2 2 says nothing and stays unmapped until the
        // text below names it.
        QCOMPARE(import.mapping(),
                 (QList<int>{LogTable::LogTime, LogTable::FR1, LogImport::kNoField}));
        QString error;
        // With the column mapped to FR2, its values from 0.5 to 1.1 mark it as lambda, though the
        // caption does not say so.
        QVERIFY(import.applyMappingText(QStringLiteral("O2 2=FR2"), &error));
        import.setStoichiometric(9.77);
        QCOMPARE(import.notes(),
                 (QStringList{"\"Lambda\" holds lambda: multiplied by 9.77 into FR1.",
                              "\"O2 2\" holds lambda: multiplied by 9.77 into FR2."}));
        LogTable t;
        QVERIFY(import.read(t));
        TQ_COMPARE_EXACT(t.floatValue(1, LogTable::FR1), 0.85 * 9.77);
        TQ_COMPARE_EXACT(t.floatValue(3, LogTable::FR2), 0.5 * 9.77);
        // Told it is a ratio, it stays as it is.
        QVERIFY(import.applyMappingText(QStringLiteral("Lambda=FR1:afr"), &error));
        QVERIFY(import.read(t));
        TQ_COMPARE_EXACT(t.floatValue(1, LogTable::FR1), 0.85);
        QCOMPARE(import.notes(),
                 (QStringList{"\"O2 2\" holds lambda: multiplied by 9.77 into FR2."}));
        // A ratio column is left alone.
        QVERIFY(import.setData("AFR\n14.7\n13.1\n12.9\n15\n"));
        // Values near 14 are far outside the lambda range, so nothing is multiplied. The new text
        // brings its own guesses, and the units chosen for the previous file are gone.
        QCOMPARE(import.columnUnit(0), ColumnUnit::AsIs);

        // A unit is checked against its field: some fields take none, and a time unit on FR1 or an
        // unknown one on LogTime is refused with the units that would do.
        QVERIFY(!import.applyMappingText(QStringLiteral("AFR=RPM:ms"), &error));
        QCOMPARE(error, QString("only LogTime (s, ms), FR1 and FR2 (afr, lambda) take a unit"));
        QVERIFY(!import.applyMappingText(QStringLiteral("AFR=FR1:ms"), &error));
        QCOMPARE(error, QString("the unit of FR1 is afr or lambda, not \"ms\""));
        QVERIFY(!import.applyMappingText(QStringLiteral("AFR=LogTime:h"), &error));
        QCOMPARE(error, QString("the unit of LogTime is s or ms, not \"h\""));
    }

    void withoutATimeColumnTheRowNumberAndARateMakeTheTime()
    {
        LogImport import;
        QVERIFY(import.setData("RPM,TPS\n1000,5\n1100,6\n1200,7\n"));
        QCOMPARE(import.rowRate(), 10.0);
        import.setRowRate(4);
        QCOMPARE(import.notes(),
                 QStringList{"No time column: LogTime is the row number divided by 4 rows/s."});
        LogTable t;
        QVERIFY(import.read(t));
        // Rows count from 1, so the first time is 1 / 4 and not 0. Quarters and eighths are exact
        // in binary, which suits the exact comparison.
        TQ_COMPARE_EXACT(t.floatValue(0, LogTable::LogTime), 0.25);
        TQ_COMPARE_EXACT(t.floatValue(2, LogTable::LogTime), 0.75);
        // With record numbers, as a download times its records.
        QVERIFY(import.setData("Record,RPM\n8,1000\n9,1100\n"));
        import.setRowRate(8);
        QCOMPARE(import.notes(),
                 QStringList{"No time column: LogTime is RecordNumber divided by 8 rows/s."});
        QVERIFY(import.read(t));
        // The record number is divided and not the position in the file: 8 / 8 is 1 and 9 / 8 is
        // 1.125, although these are the first two rows.
        TQ_COMPARE_EXACT(t.floatValue(0, LogTable::LogTime), 1.0);
        TQ_COMPARE_EXACT(t.floatValue(1, LogTable::LogTime), 1.125);
    }

    // Our CSV export with a math channel and markers: the log comes back bit for bit, the math
    // channel is named as derived, and the markers come back from their column.
    void ourExportWithMathChannelsAndMarkersReadsBack()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("log.csv");
        LogTable source;
        fillThreeDecimalLog(source);
        MathChannels math(source);
        QString error;
        QVERIFY2(math.setDefinitions({{"Lam", "FR1/14.7", "", "0.000", {}, {}}}, &error),
                 qPrintable(error));
        // Starts with no fields at all; derivedLog is expected to supply the log's fields and the
        // math channel, and the marker column is then added behind them.
        LogTable derived(QList<FieldDef>{});
        derivedLog(source, math, nullptr, derived);
        // The times are those of the second and fourth records. The first text has a comma and
        // quotes, so it survives only if quoting works in both directions.
        appendMarkerColumn(derived, {{0.4, "lean, \"here\""}, {1234.8, "end"}});
        ExportSettings s;
        s.showFile = false;
        QVERIFY(runExport(derived, file, s, ExportKind::CSV).ok);

        LogImport import;
        import.setDerivedNames({"lam"});
        QVERIFY2(import.open(file), qPrintable(import.error().message));
        // Positions count from 0: the log's thirteen fields take 0 to 12, Lam takes 13 and the
        // marker column 14.
        QCOMPARE(import.markerColumn(), 14);
        QCOMPARE(import.notes(),
                 (QStringList{"1 math channel column not imported (derived from the log's "
                              "fields): Lam",
                              "\"Marker\" is read as markers."}));
        LogTable imported;
        QVERIFY2(import.read(imported), qPrintable(import.error().message));
        // The comparison is with the original log and not with the derived table, so the extra
        // columns must not have reached the imported one.
        compareTables(imported, source);
        QCOMPARE(import.markers(), (QList<LogMarker>{{0.4, "lean, \"here\""}, {1234.8, "end"}}));
    }

    void markersAreReadFromABigFileToo()
    {
        QByteArray text("RecordNumber;LogTime;RPM;Marker\n");
        for (int i = 1; i <= 300000; ++i) {
            // The time of each row equals its number, so a marker shows by its time which row it
            // came from. One stands near the start and one far along, and they must come back in
            // that order.
            text += QByteArray::number(i) + ';' + QByteArray::number(i) + ";1000;" +
                    (i == 7 || i == 250001 ? "note " + QByteArray::number(i) : QByteArray()) + '\n';
        }
        LogImport import;
        QVERIFY(import.setData(text));
        LogTable t;
        QVERIFY(import.read(t));
        QCOMPARE(t.recordCount(), 300000);
        QCOMPARE(import.markers(), (QList<LogMarker>{{7.0, "note 7"}, {250001.0, "note 250001"}}));
    }

    // Our own text exports read back to the values they wrote, bit for bit.
    void roundTripsOfOurExports_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("CSV") << int(ExportKind::CSV) << "C"
                             << "log.csv";
        QTest::newRow("CSV, German") << int(ExportKind::CSV) << "de_DE"
                                     << "log.csv";
        QTest::newRow("text") << int(ExportKind::Text) << "C"
                              << "log.txt";
        QTest::newRow("text, German") << int(ExportKind::Text) << "de_DE"
                                      << "log.txt";
        QTest::newRow("log-viewer text") << int(ExportKind::Msl) << "C"
                                         << "log.msl";
    }

    void roundTripsOfOurExports()
    {
        QFETCH(int, kind);
        QFETCH(QString, locale);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        const QString file = dir.filePath(fileName);
        LogTable source;
        fillThreeDecimalLog(source);
        // The locale sets the separators that are written, and the importer is told nothing about
        // it: it has to recognise the German files from their contents.
        ExportSettings s{QLocale(locale)};
        s.showFile = false;
        s.title = QStringLiteral("Brava 3 Data logger");
        // A header line with a digit in it and a footer are given to the exporter, so that in the
        // text kinds they could be mistaken for records.
        s.header = QStringList{QStringLiteral("Run 1")};
        s.footer = QStringList{QStringLiteral("End of the run")};
        const ExportOutcome outcome = runExport(source, file, s, ExportKind(kind));
        QVERIFY2(outcome.ok, qPrintable(outcome.error));

        LogTable imported;
        LogImportError error;
        // No mapping or format is corrected in between: the guesses alone must bring back each
        // value, including the nulls in FR2 and in the second TPS.
        QVERIFY2(importLogFile(file, imported, &error), qPrintable(error.message));
        compareTables(imported, source);
    }

    void logViewerTextRoundTripsAnyDouble()
    {
        // Thirds of a second, five-decimal air temperatures: shortest texts of any double.
        QTemporaryDir dir;
        const QString file = dir.filePath("run.msl");
        LogTable source;
        // These values are not limited to three decimals as in the other round trips, so a writer
        // or reader that shortened a double would fail the exact comparison.
        tq::test::fillRealisticLog(source, 500, 11, 3);
        ExportSettings s;
        s.showFile = false;
        QVERIFY(runExport(source, file, s, ExportKind::Msl).ok);
        LogTable imported;
        LogImportError error;
        QVERIFY2(importLogFile(file, imported, &error), qPrintable(error.message));
        compareTables(imported, source);
    }
};

QTEST_GUILESS_MAIN(TestLogImport)
#include "tst_LogImport.moc"
