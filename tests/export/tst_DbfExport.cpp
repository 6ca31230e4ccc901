// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportTestUtil.h"

#include "../common/ExactDouble.h"

#include "export/DBF.h"
#include "export/VASCIIExport.h"
#include "export/VDBFExport.h"
#include "export/VExportStream.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

using namespace tq;
using tq::test::readAll;

namespace {

// Exports log tables as DBF and compares the bytes on disk with values worked out by hand. Apart
// from the direct check of fitNumberText, each test hands a configured writer and a table to
// run(), which fixes the date, executes the export and returns the file; le32 and le16 then read
// the header's little-endian numbers. The layout relied on is 32 header bytes, 32 per field, a
// 0x0D, the records and a closing 0x1A. Tests share the output directory, the default locale and
// TVExport::parallelWalks, so a test that changes one of the last two puts it back.
quint32 le32(const QByteArray &b, int at)
{
    // The read is unchecked: at + 4 must not pass the end of the array. The address needs no
    // alignment.
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// Same rule as le32 for two bytes; it serves the header length at offset 8 and the record length
// at offset 10.
quint16 le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

// Qt Test calls the private slots one by one, initTestCase first. A slot whose name ends in _data
// fills a table, and the slot of the same name without the ending runs once per row.
class TestDbfExport : public QObject {
    Q_OBJECT
private:
    // Each run writes the same out.dbf in here, so a second export replaces the first; tests
    // compare the returned bytes, not two files. The directory is removed with the test object.
    QTemporaryDir m_dir;

    // Executes the writer, so fields and event handlers have to be set before the call. A failed
    // export gives an empty array, which cannot match the expected sizes.
    QByteArray run(TVDBFExport &w, LogTable &t)
    {
        w.SetDataset(&t);
        w.SetFileName(m_dir.filePath("out.dbf"));
        // A fixed day in place of today's keeps the header's date bytes constant: 126, 3, 5.
        w.Clock = [] { return QDate(2026, 3, 5); };
        if (!w.Execute())
            return {};
        return readAll(w.FileName());
    }

private slots:
    // Writers take the default locale, so it is pinned before the first test; otherwise results
    // could vary with the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void headerOfTheFullLogTable()
    {
        LogTable t;
        const auto r = t.insert();
        t.setInt(r, LogTable::RecordNumber, 1);
        t.setInt(r, LogTable::RPM, 3500);
        t.setFloat(r, LogTable::Pressure, 101.3);
        t.setInt(r, LogTable::StagedInj, -5);
        t.post();
        TVDBFExport w;
        const QByteArray out = run(w, t);
        QCOMPARE(quint8(out[0]), quint8(0x03));
        QCOMPARE(quint8(out[1]), quint8(126)); // 2026
        QCOMPARE(quint8(out[2]), quint8(3));
        QCOMPARE(quint8(out[3]), quint8(5));
        QCOMPARE(le32(out, 4), 1u);
        // Header length: 32 + 13 fields * 32 + 1 for the 0x0D = 449, which is also the offset of
        // the first record.
        QCOMPARE(le16(out, 8), quint16(449));
        // Record length: 1 byte for the deletion mark, 3 integers of 11 and 10 floats of 15, so 1
        // + 33 + 150 = 184.
        QCOMPARE(le16(out, 10), quint16(184));
        QCOMPARE(out.mid(12, 20), QByteArray(20, 0));
        const char *names[] = {"RECORDNUMB", "LOGTIME",   "RPM",      "PRESSURE", "FR1",
                               "FR2",        "IGNTIMING", "TPS",      "INJMS",    "BATVOLTS",
                               "WTEMP",      "ATEMP",     "STAGEDINJ"};
        // Running sums of the field widths, not counting the deletion mark: 0, 0 + 11, 11 + 15, 26
        // + 11 and so on. Within a record a field therefore starts at 1 + its position.
        const int positions[] = {0, 11, 26, 37, 52, 67, 82, 97, 112, 127, 142, 157, 172};
        for (int i = 0; i < 13; ++i) {
            const QByteArray d = out.mid(32 + 32 * i, 32);
            QByteArray name(names[i]);
            name.append(QByteArray(11 - name.size(), 0));
            QCOMPARE(d.left(11), name);
            QCOMPARE(d[11], 'N');
            QCOMPARE(le32(d, 12), quint32(positions[i]));
            // RecordNumber, RPM and StagedInj are the integers. Their width of 11 holds a sign and
            // ten digits, enough for -2147483648.
            const bool isInt = i == 0 || i == 2 || i == 12;
            QCOMPARE(int(quint8(d[16])), isInt ? 11 : 15);
            QCOMPARE(int(quint8(d[17])), isInt ? 0 : 4);
            QCOMPARE(d.mid(18), QByteArray(14, 0));
        }
        QCOMPARE(out[448], '\x0D');
        const QByteArray rec = out.mid(449, 184);
        // A space marks a live record; DBF uses an asterisk for a deleted one.
        QCOMPARE(rec[0], ' ');
        QCOMPARE(rec.mid(1 + 0, 11), QByteArray("          1"));
        QCOMPARE(rec.mid(1 + 26, 11), QByteArray("       3500"));
        // Numbers are right-aligned and not padded to the four decimals the descriptor declares:
        // 101.3 stays 101.3.
        QCOMPARE(rec.mid(1 + 37, 15), QByteArray("          101.3"));
        QCOMPARE(rec.mid(1 + 67, 15), QByteArray(15, ' ')); // FR2 null
        QCOMPARE(rec.mid(1 + 172, 11), QByteArray("         -5"));
        QCOMPARE(out.size(), 449 + 184 + 1);
        QCOMPARE(out.back(), '\x1A');
    }

    void noRecordsGiveHeaderDescriptorsAndEnd()
    {
        LogTable t;
        TVDBFExport w;
        w.SetExportedFields({"RPM"});
        const QByteArray out = run(w, t);
        // One field gives 32 + 32 bytes, then 0x0D and 0x1A follow each other directly because no
        // record stands between them.
        QCOMPARE(out.size(), 32 + 32 + 2);
        QCOMPARE(le32(out, 4), 0u);
        QCOMPARE(out.right(2), QByteArray("\x0D\x1A"));
    }

    void otherFieldTypesMapToTheirLetters()
    {
        auto field = [](const char *name, FieldType type, int size = 0) {
            FieldDef f;
            f.name = name;
            f.type = type;
            f.size = size;
            return f;
        };
        // The first two names share their first ten letters, so both become VERYLONGNA: the writer
        // keeps duplicates and does not number them.
        LogTable t({field("VeryLongName12", FieldType::String, 6),
                    field("VeryLongName34", FieldType::Boolean),
                    field("Small", FieldType::SmallInt), field("W", FieldType::Word),
                    field("Day", FieldType::Date), field("Big", FieldType::LargeInt)});
        const auto r = t.insert();
        // Eight characters for a field of size 6; the record keeps abcdef.
        t.setString(r, 0, "abcdefgh");
        t.setBool(r, 1, true);
        t.setInt(r, 2, -12);
        t.setInt(r, 3, 7);
        t.setFloat(r, 4, daysFromDateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0))));
        t.setInt(r, 5, 42);
        t.post();
        TVDBFExport w;
        const QByteArray out = run(w, t);
        struct Expect {
            const char *name;
            char type;
            int len;
        };
        // LargeInt goes out as text of width 10, so its 42 is left-aligned, unlike the numbers of
        // type N.
        const Expect e[] = {{"VERYLONGNA", 'C', 6}, {"VERYLONGNA", 'L', 1}, {"SMALL", 'N', 6},
                            {"W", 'N', 5},          {"DAY", 'D', 8},        {"BIG", 'C', 10}};
        for (int i = 0; i < 6; ++i) {
            const QByteArray d = out.mid(32 + 32 * i, 32);
            QCOMPARE(d.left(int(qstrlen(e[i].name))), QByteArray(e[i].name));
            QCOMPARE(d[11], e[i].type);
            QCOMPARE(int(d[16]), e[i].len);
        }
        const int headerLength = 32 * 6 + 33;
        // One record, piece by piece: deletion mark, abcdef, T, -12 in 6 places, 7 in 5 places,
        // the date as year, month and day in 8 digits, and 42 in 10 places. Together 37 bytes.
        QCOMPARE(out.mid(headerLength, 1 + 6 + 1 + 6 + 5 + 8 + 10),
                 QByteArray(" abcdefT   -12    720260305"
                            "42        "));
    }

    void numbersLongerThanTheirFieldKeepTheFieldLength_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("fits") << QByteArray("101.3") << QByteArray("          101.3");
        // 17 characters for 15 places: dropping the last two decimals is enough.
        QTest::newRow("decimals cut first")
            << QByteArray("-1234567890.12345") << QByteArray("-1234567890.123");
        // Also 17 characters, but cutting a single one would leave a bare point at the end, so the
        // point goes too.
        QTest::newRow("point dropped with the last decimal")
            << QByteArray("-12345678901234.5") << QByteArray("-12345678901234");
        // 16 characters without a point: cutting a digit would change the magnitude, so the number
        // is rewritten with an exponent in exactly 15.
        QTest::newRow("integer part too long: exponent form")
            << QByteArray("-123456789012345") << QByteArray("-1.23456789e+14");
    }
    void numbersLongerThanTheirFieldKeepTheFieldLength()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, field);
        char buf[64];
        memcpy(buf, text.constData(), size_t(text.size()));
        // Works in place: buf is changed and the new length returned. The text has no terminating
        // zero, so n alone tells where it ends.
        const int n = fitNumberText(buf, int(text.size()), 15);
        QCOMPARE(QByteArray(15 - n, ' ') + QByteArray(buf, n), field);
    }

    void fieldNamesAreUpperCasedThenCutToTenBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected");
        // Upper-casing gives MASSSTÄBESSSSSS, 15 letters, of which the first ten remain. The
        // literal is split after \xC4 because B and E are hex digits and would be read as part of
        // the escape.
        QTest::newRow("sharp s doubles") << QString::fromUtf8("maßstäbeßßß")
                                         << QByteArray("MASSST\xC4"
                                                       "BES");
        // Each ligature becomes FFI, so ten characters turn into thirty before the cut; cutting
        // first would let the name outgrow its ten bytes.
        QTest::newRow("ligature triples") << QString(10, QChar(0xFB03)) << QByteArray("FFIFFIFFIF");
        // A letter the code page lacks becomes one question mark, and the letters after it are
        // kept.
        QTest::newRow("outside the code page") << QString::fromUtf8("дx") << QByteArray("?X");
    }
    void fieldNamesAreUpperCasedThenCutToTenBytes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        FieldDef f;
        f.name = name;
        f.type = FieldType::Integer;
        // The field is there twice, so that a name running over its descriptor would show in the
        // next one.
        LogTable t({f, f});
        t.setInt(t.insert(), 0, 7);
        t.post();
        TVDBFExport w;
        const QByteArray out = run(w, t);
        QCOMPARE(le16(out, 8), quint16(32 * 2 + 33));
        for (int i = 0; i < 2; ++i) {
            const QByteArray d = out.mid(32 + 32 * i, 32);
            QCOMPARE(d.left(11), expected + QByteArray(11 - expected.size(), 0));
            QCOMPARE(d[11], 'N');
            QCOMPARE(le32(d, 12), quint32(11 * i));
            QCOMPARE(int(d[16]), 11);
        }
        // Deletion mark, 7 right-aligned in 11 places, then 11 blanks for the second field, which
        // was never set: 23 bytes.
        QCOMPARE(out.mid(32 * 2 + 33, 23), QByteArray("           7           "));

        // The descriptor the stream keeps holds the same name, its last byte zero.
        QBuffer device;
        QVERIFY(device.open(QIODevice::WriteOnly));
        TVExportStream stream(device);
        TDBF dbf(stream, QDate(2026, 3, 5));
        // The name goes in unconverted, so upper-casing and cutting are shown to happen in TDBF
        // itself.
        dbf.AddDescriptor(name, 'N', 11, 0);
        const TDBF::Descriptor &d = dbf.descriptors().front();
        QCOMPARE(QByteArray(d.name, 11), expected + QByteArray(11 - expected.size(), 0));
        QCOMPARE(d.type, 'N');
        QCOMPARE(int(d.length), 11);
    }

    void everyFiniteFloatReadsBackAndOthersAreBlank_data()
    {
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("inf") << inf;
        QTest::newRow("-inf") << -inf;
        QTest::newRow("largest") << std::numeric_limits<double>::max();
        QTest::newRow("-largest") << -std::numeric_limits<double>::max();
        QTest::newRow("smallest normal") << std::numeric_limits<double>::min();
        QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min();
        QTest::newRow("-tiny long") << -1.2345678901234567e-300;
        QTest::newRow("long integer part") << -123456789012345.67;
        QTest::newRow("tps") << 153.0 * 100 / 255;
    }
    void everyFiniteFloatReadsBackAndOthersAreBlank()
    {
        QFETCH(double, value);
        LogTable t;
        t.setFloat(t.insert(), LogTable::Pressure, value);
        t.post();
        TVDBFExport w;
        w.SetExportedFields({"Pressure"});
        const QByteArray out = run(w, t);
        // With one field the records start at 32 + 32 + 1 = 65, and the deletion mark takes one
        // more byte.
        const QByteArray field = out.mid(65 + 1, 15);
        QCOMPARE(field.size(), 15);
        QCOMPARE(out.size(), 65 + 16 + 1);
        if (!std::isfinite(value)) {
            QCOMPARE(field, QByteArray(15, ' '));
            return;
        }
        const QByteArray text = field.trimmed();
        // Blanks may stand on the left alone, so the trimmed text has to be the end of the field.
        QVERIFY2(!text.isEmpty() && field.endsWith(text), field.constData());
        double back = 0;
        // from_chars ignores the locale and stops at the first character that does not fit, so a
        // comma or a cut exponent leaves r.ptr short of the end.
        const auto r = std::from_chars(text.constData(), text.constData() + text.size(), back);
        QVERIFY2(r.ec == std::errc() && r.ptr == text.constData() + text.size(), field.constData());
        // Guards the largest values: rounding 1.7976931348623157e+308 upwards while shortening it
        // would read back as infinity.
        QVERIFY(std::isfinite(back));
        // Shortening keeps at least eight significant digits (a sign and a three-digit exponent
        // leave room for no more).
        QVERIFY2(std::fabs(back - value) <= std::fabs(value) * 1e-7, field.constData());
    }

    void decimalPointIsAFullStopWhateverTheLocale()
    {
        // The writer takes the user's locale by default; make it one with a decimal comma and
        // a full stop between thousands.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // A failed comparison returns from the test at once; the guard still restores the locale
        // for the tests that follow.
        const auto restore = qScopeGuard(
            [] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
        LogTable t;
        t.setFloat(t.insert(), LogTable::Pressure, 101.25);
        t.setFloat(t.insert(), LogTable::Pressure, 12345.678);
        t.post();
        TVDBFExport w;
        w.SetExportedFields({"Pressure"});
        const QByteArray out = run(w, t);
        QCOMPARE(out.mid(65 + 1, 15), QByteArray("         101.25"));
        // Second record: 65 + 16 skips the header and the first record. No thousands separator
        // appears either.
        QCOMPARE(out.mid(65 + 16 + 1, 15), QByteArray("      12345.678"));

        // The same locale reaches the text writer, which does write decimal commas.
        TVASCIIExport csv;
        csv.SetExportType(TASCIIExportType::etCSV);
        csv.SetExportedFields({"Pressure"});
        csv.SetDataset(&t);
        csv.SetFileName(m_dir.filePath("out.csv"));
        QVERIFY(csv.Execute());
        // The comma, the grouping stop and the rounding to two decimals prove that the German
        // locale was in force during the DBF export above.
        QCOMPARE(readAll(csv.FileName()), QByteArray("Pressure\r\n101,25\r\n12.345,68\r\n"));
    }

    // After record n the event reports n + 1, but no more than the record count, so the last of
    // three reports 3 again. Handlers that stop an export at a given number depend on this.
    void reportedRecordNumberIsTheFollowingOne()
    {
        LogTable t;
        tq::test::fillRealisticLog(t, 3);
        TVDBFExport w;
        QList<qsizetype> reported;
        w.OnRecordExported = [&](TVExport &, qsizetype n) { reported << n; };
        (void)run(w, t);
        QCOMPARE(reported, (QList<qsizetype>{2, 3, 3}));
    }

    // A large table is formatted on worker threads: the bytes and the progress events are
    // those of the walk on one thread.
    void largeTableOnWorkerThreadsMatchesTheWalkOnOneThread()
    {
        LogTable t;
        tq::test::fillRealisticLog(t, 45000, 7, 3);
        TVDBFExport w;
        QList<qsizetype> reported;
        w.OnRecordExported = [&](TVExport &, qsizetype n) { reported << n; };
        const QByteArray parallel = run(w, t);
        // Takes the events of the first run and leaves the list empty for the second.
        const QList<qsizetype> parallelReported = std::exchange(reported, {});
        const bool walks = std::exchange(TVExport::parallelWalks, false);
        const QByteArray serial = run(w, t);
        // Put back before the comparisons: the flag is static, and a failed comparison would
        // return with it still off.
        TVExport::parallelWalks = walks; // as the system has it: one thread on Windows
        QCOMPARE(le32(parallel, 4), 45000u);
        QVERIFY(parallel == serial);
        QCOMPARE(parallelReported, reported);
    }

    void stopLeavesAReadableTableOfTheRecordsWritten()
    {
        LogTable t;
        tq::test::fillRealisticLog(t, 400000); // more than one buffer: the count is rewritten
        TVDBFExport w;
        bool stopped = false;
        // 300001 is reported once record 300000 is written, so the stop leaves 300000 records.
        w.OnRecordExported = [](TVExport &s, qsizetype n) {
            if (n == 300001)
                s.Stop();
        };
        w.OnStopExport = [&](TVExport &) { stopped = true; };
        const QByteArray out = run(w, t);
        QVERIFY(stopped);
        QCOMPARE(le32(out, 4), 300000u);
        QCOMPARE(out.size(), 449 + 300000 * 184); // no 0x1A after a stop

        // The next export of the same writer runs to the end.
        w.OnRecordExported = nullptr;
        // The handler had to go first, or it would stop this run at the same record. A full count
        // shows that the earlier stop does not carry over.
        const QByteArray full = run(w, t);
        QCOMPARE(le32(full, 4), 400000u);
        QCOMPARE(full.back(), '\x1A');
    }

    // The third-party readers are Linux programs, which a Windows test cannot run; the Linux
    // suite reads the same bytes with them.
#ifdef TQ_TEST_READERS
    void thirdPartyReaderSeesEveryValueOfARealisticLog()
    {
        LogTable t;
        tq::test::fillRealisticLog(t, 3000, 7, 3); // a third of a second: long decimals
        TVDBFExport w;
        w.OnRecordExported = [](TVExport &, qsizetype) {};
        (void)run(w, t);
        QString error;
        const auto doc = tq::test::runReader("read_dbf.py", w.FileName(), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(doc["date"].toString(), QString("2026-03-05"));
        const QJsonArray fields = doc["fields"].toArray();
        QCOMPARE(fields.size(), 13);
        QCOMPARE(fields[0][0].toString(), QString("RECORDNUMB"));
        const QJsonArray records = doc["records"].toArray();
        QCOMPARE(records.size(), 3000);
        for (int r = 0; r < 3000; ++r) {
            const QJsonArray rec = records[r].toArray();
            for (int f = 0; f < t.fieldCount(); ++f) {
                if (t.isNull(r, f)) {
                    QVERIFY(rec[f].isNull());
                    continue;
                }
                // The shortest text of the value, cut from the right of its decimals to the
                // field's width.
                const int width = fields[f][2].toInt();
                QString text =
                    QString::number(t.floatValue(r, f), 'g', QLocale::FloatingPointShortest);
                // Makes sure the cut below removes decimals alone: no exponent, and the point
                // inside the width. Integers have no point; indexOf gives -1 and passes. A third,
                // 0.3333333333333333, has 18 characters and keeps 15.
                QVERIFY(!text.contains(u'e') && text.indexOf(u'.') < width);
                text.truncate(width);
                // QCOMPARE accepts doubles that differ slightly, which would hide a wrong last
                // digit.
                TQ_COMPARE_EXACT(rec[f].toDouble(), text.toDouble());
            }
        }
    }

    void stoppedTableIsReadByTheThirdPartyReader()
    {
        LogTable t;
        tq::test::fillRealisticLog(t, 10);
        TVDBFExport w;
        w.OnRecordExported = [](TVExport &s, qsizetype n) {
            if (n == 5)
                s.Stop();
        };
        (void)run(w, t);
        QString error;
        const auto doc = tq::test::runReader("read_dbf.py", w.FileName(), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The number 5 is reported after record 4, and the reader accepts the table without its
        // closing 0x1A.
        QCOMPARE(doc["records"].toArray().size(), 4);
    }
#endif
};

QTEST_GUILESS_MAIN(TestDbfExport)
#include "tst_DbfExport.moc"
