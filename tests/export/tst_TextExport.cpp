// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportTestUtil.h"

#include "export/ExportError.h"
#include "export/VASCIIExport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <utility>

#include <climits>

using namespace tq;
using tq::test::readAll;

namespace {

// Cuts the written bytes into lines without their ends, taking LF and CRLF alike. The empty piece
// behind the last line end is dropped but blank lines stay: "a\r\n\r\n" gives "a" and "". Empty
// input gives an empty list, which is also what a failed run() leads to.
QList<QByteArray> lines(const QByteArray &bytes) {
    QList<QByteArray> out = bytes.split('\n');
    for (QByteArray &l : out) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// A small table of a string, an integer and a float field.
QList<FieldDef> mixedFields() {
    FieldDef name;
    name.name = "Name";
    name.type = FieldType::String;
    name.size = 20;
    FieldDef rpm;
    rpm.name = "RPM";
    rpm.type = FieldType::Integer;
    FieldDef volts;
    volts.name = "Volts";
    volts.type = FieldType::Float;
    // The tests address these fields by position: 0 is the string, 1 the integer and 2 the float,
    // so the order here must stay.
    return {name, rpm, volts};
}

} // namespace

// Runs TVASCIIExport over small and large tables and compares the bytes it writes, in fixed-width
// text and in CSV. Most tests fill a LogTable, set options on the exporter and go through run(),
// which executes it into a file and reads that back. The text kind may first walk the records to
// measure column widths and then walk them again to write, and the callbacks are used to count,
// change or stop these passes. Tests that change the static switches of the exporter classes put
// them back, since later tests share them.
class TestTextExport : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Points the exporter at the table and at one fixed file name, so a test can run the same
    // exporter repeatedly with other options. A failed Execute gives empty bytes, which then fail
    // the comparison in the caller. The table is passed by address and must live through the call.
    QByteArray run(TVASCIIExport &w, LogTable &t) {
        w.SetDataset(&t);
        w.SetFileName(m_dir.filePath("out.txt"));
        if (!w.Execute())
            return {};
        return readAll(w.FileName());
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void fixedWidthCellsAreRightAlignedInWidthPlusSpacing() {
        LogTable t;
        for (int rpm : {3500, 12345, 800}) {
            const auto r = t.insert();
            t.setInt(r, LogTable::RPM, rpm);
            t.setFloat(r, LogTable::FR1, 14.7);
        }
        t.post();
        TVASCIIExport w;
        w.TxtOptions().SetSpacing(2);
        w.SetExportedFields({"RPM", "FR1", "FR2"});
        w.SetFooter({"end of log"});
        const auto l = lines(run(w, t));
        // Widest RPM text "12,345" is 6 wide: cells of 8. FR1 "14.70" is 5: cells of 7. FR2 is
        // null: as wide as its caption plus spacing.
        const QList<QByteArray> expected = {
            "     RPM    FR1  FR2", "", "   3,500  14.70     ", "  12,345  14.70     ",
            "     800  14.70     ", "", "end of log",
        };
        QCOMPARE(l, expected);
    }

    void titleBlockAndHeaderComeFirst_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("colHeaders");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("no title") << QString() << true
                                  << QList<QByteArray>{"Header", " RPM", "", " 800", ""};
        QTest::newRow("title") << QString("Log") << true
                               << QList<QByteArray>{
                                      "Log", QByteArray(80, '-'), "", "Header", " RPM", "", " 800",
                                      ""};
        // Without the caption row its blank line goes too, so the record follows the header lines
        // directly. The blank line after the records is expected even though no footer is set.
        QTest::newRow("no caption row")
            << QString() << false << QList<QByteArray>{"Header", " 800", ""};
    }
    void titleBlockAndHeaderComeFirst() {
        QFETCH(QString, title);
        QFETCH(bool, colHeaders);
        QFETCH(QList<QByteArray>, expected);
        LogTable t;
        t.setInt(t.insert(), LogTable::RPM, 800);
        t.post();
        TVASCIIExport w;
        w.SetTitle(title);
        w.SetColHeaders(colHeaders);
        w.SetHeader({"Header"});
        w.SetExportedFields({"RPM"});
        QCOMPARE(lines(run(w, t)), expected);
    }

    void longCaptionWidensItsColumn() {
        LogTable t;
        t.setInt(t.insert(), LogTable::RPM, 800);
        t.post();
        TVASCIIExport w;
        w.SetCaptions({"RPM=Engine speed"});
        w.SetExportedFields({"RPM"});
        const auto l = lines(run(w, t));
        // The caption is 12 characters wide and the default spacing is 1, so the cell is 13: one
        // space before the caption, ten before 800. Index 1 is the blank line between them.
        QCOMPARE(l.at(0), QByteArray(" Engine speed"));
        QCOMPARE(l.at(2), QByteArray("          800"));
    }

    void fixedWidthsWithoutMeasuringLetLongTextsPushRight() {
        FieldDef rpm;
        rpm.name = "RPM";
        FieldDef tps;
        tps.name = "TPS";
        LogTable t({rpm, tps});
        const auto r = t.insert();
        t.setInt(r, 0, 12345);
        t.setInt(r, 1, 42);
        t.post();
        TVASCIIExport w;
        // Takes the grouping comma away, so that 12345 is five characters wide and not six.
        w.Formats().SetIntegerFormat("0");
        w.TxtOptions().SetAutoCalc(false);
        // The second entry must match TPS despite its case and the blanks around the sign, and the
        // third has no number and must leave the 4 in place. TPS then gets a cell of 4 + 1, which
        // is three spaces and 42.
        w.TxtOptions().SetColumnsWidth({"RPM=3", "tps = 4", "TPS=x"});
        w.SetColHeaders(false);
        int fetched = 0;
        w.OnRecordFetched = [&](TVExport &, qsizetype) { ++fetched; };
        const auto l = lines(run(w, t));
        QCOMPARE(fetched, 0); // every width was given: no measuring pass
        // RPM: a cell of 3 + 1, the 5-digit text written whole, TPS pushed right.
        QCOMPARE(l.at(0), QByteArray("12345   42"));
    }

    void unusableWidthsAreRefusedBeforeTheFileIsCreated_data() {
        QTest::addColumn<int>("spacing");
        QTest::addColumn<bool>("autoCalc");
        QTest::addColumn<QStringList>("widths");
        QTest::newRow("negative spacing") << -10 << true << QStringList{};
        // Adding a column width to this spacing would pass the largest int, so the sum has to be
        // checked before it is used as a cell width.
        QTest::newRow("spacing near the limit") << INT_MAX << true << QStringList{};
        QTest::newRow("width near the limit") << 1 << false << QStringList{"RPM=2147483647"};
        // A width is checked even when no field has its name, so a bad entry is refused and not
        // silently skipped.
        QTest::newRow("width of an unknown field")
            << 1 << false << QStringList{"Nothing=2147483600"};
    }
    void unusableWidthsAreRefusedBeforeTheFileIsCreated() {
        QFETCH(int, spacing);
        QFETCH(bool, autoCalc);
        QFETCH(QStringList, widths);
        LogTable t(mixedFields());
        t.setInt(t.insert(), 1, 3500);
        t.post();
        TVASCIIExport w;
        w.TxtOptions().SetSpacing(spacing);
        w.TxtOptions().SetAutoCalc(autoCalc);
        w.TxtOptions().SetColumnsWidth(widths);
        w.SetDataset(&t);
        const QString path = m_dir.filePath("refused.txt");
        w.SetFileName(path);
        // The refusal arrives as an exception and not as a false result, and it must come before
        // the file is opened: the next check finds no file left behind.
        QVERIFY_THROWS_EXCEPTION(ExportError, (void)w.Execute());
        QVERIFY(!QFile::exists(path));
    }

    void csvQuotesOnlyStringFields() {
        LogTable t(mixedFields());
        const auto r = t.insert();
        // Holds both characters that matter to CSV: the quotes must be doubled, and the semicolon
        // is harmless once the cell is quoted. The title, header and footer set below must leave
        // no trace in the output.
        t.setString(r, 0, "say \"hi\"; bye");
        t.setInt(r, 1, 1234);
        t.setFloat(r, 2, 12.5);
        t.post();
        TVASCIIExport w;
        w.SetExportType(TASCIIExportType::etCSV);
        w.Formats().SetFloatFormat("#,##0.000");
        w.SetHeader({"ignored"});
        w.SetFooter({"ignored"});
        w.SetTitle("ignored");
        QString seen;
        w.OnGetExportText = [&](TVExport &, int field, QString &text) {
            if (field == 0)
                seen = text;
        };
        QCOMPARE(run(w, t),
                 QByteArray("Name;RPM;Volts\r\n\"say \"\"hi\"\"; bye\";1,234;12.500\r\n"));
        QCOMPARE(seen, QString("\"say \"\"hi\"\"; bye\"")); // the handler sees the quoted text
    }

    void csvNumbersStayUnquotedEvenWithTheSeparatorInside() {
        LogTable t;
        const auto r = t.insert();
        t.setInt(r, LogTable::RPM, 3500);
        t.setFloat(r, LogTable::Pressure, 101.3);
        t.post();
        TVASCIIExport w;
        w.SetExportType(TASCIIExportType::etCSV);
        w.SetCSVComma(',');
        w.SetColHeaders(false);
        w.SetExportedFields({"RPM", "Pressure", "FR2"});
        // The first comma groups 3,500, the second ends that cell, and the last stands before the
        // null FR2, which is written as nothing. Numbers are not quoted even when the separator is
        // also the grouping sign.
        QCOMPARE(run(w, t), QByteArray("3,500,101.30,\r\n"));
    }

    void csvWithoutFieldsGivesEmptyLines() {
        LogTable t;
        tq::test::fillRealisticLog(t, 3);
        TVASCIIExport w;
        w.SetExportType(TASCIIExportType::etCSV);
        w.SetExportedFields({"NoSuchField"});
        // One line end for the caption line and one for each of the three records, though no
        // exported name matches a field.
        QCOMPARE(run(w, t), QByteArray("\r\n\r\n\r\n\r\n"));
    }

    void csvOfTheLogUsesTheDialogPatterns() {
        LogTable t;
        tq::test::fillRealisticLog(t, 1);
        t.setInt(0, LogTable::RPM, 1234);
        t.setFloat(0, LogTable::FR1, 12.5);
        TVASCIIExport w;
        w.SetExportType(TASCIIExportType::etCSV);
        w.Formats().SetFloatFormat("#,###,##0.000");
        w.SetExportedFields({"RPM", "FR1", "FR2", "StagedInj"});
        const auto l = lines(run(w, t));
        // The 14 characters cover 1,234 and 12.500 with their separators and the empty FR2.
        // StagedInj behind them comes from the fixture and is left out of the comparison.
        QCOMPARE(l.at(1).left(14), QByteArray("1,234;12.500;;"));
        QVERIFY(!l.at(1).contains('"'));
    }

    void stopLeavesAReadableFile_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("duringMeasuring");
        QTest::addColumn<QList<QByteArray>>("expected");
        // A stop while writing still finishes the layout: the second record is kept, and the blank
        // line and the footer follow it.
        QTest::newRow("text, while writing")
            << int(TASCIIExportType::etTxt) << false
            << QList<QByteArray>{"Head", " RecordNumber", "", "            1", "            2",
                                 "",     "Foot"};
        // While measuring, no record has been written yet, so just the header lines are in the
        // file, without captions or footer.
        QTest::newRow("text, while measuring")
            << int(TASCIIExportType::etTxt) << true << QList<QByteArray>{"Head"};
        QTest::newRow("csv") << int(TASCIIExportType::etCSV) << false
                             << QList<QByteArray>{"RecordNumber", "1", "2"};
    }
    void stopLeavesAReadableFile() {
        QFETCH(int, kind);
        QFETCH(bool, duringMeasuring);
        QFETCH(QList<QByteArray>, expected);
        LogTable t;
        tq::test::fillRealisticLog(t, 10);
        TVASCIIExport w;
        w.SetExportType(TASCIIExportType(kind));
        w.SetExportedFields({"RecordNumber"});
        w.SetHeader({"Head"});
        w.SetFooter({"Foot"});
        bool stopped = false;
        bool ended = false;
        w.OnStopExport = [&](TVExport &) { stopped = true; };
        w.OnEndExport = [&](TVExport &) { ended = true; };
        // Record numbers in the events count from 1, so this stops after the second record. Having
        // no captures, the lambda fits both events, and the flag decides which pass is cut short.
        auto stopAt2 = [](TVExport &s, qsizetype n) {
            if (n == 2)
                s.Stop();
        };
        if (duringMeasuring)
            w.OnRecordFetched = stopAt2;
        else
            w.OnRecordExported = stopAt2;
        QCOMPARE(lines(run(w, t)), expected);
        // A stopped export reports OnStopExport in place of OnEndExport; a handler that waits for
        // the end alone would not hear of it.
        QVERIFY(stopped);
        QVERIFY(!ended);
    }

    // Without the cache a large table is measured and written on worker threads: the bytes and
    // the progress are those of the walk on one thread, and of the walk with the cache.
    void aLargeTableWithoutTheCacheOnWorkerThreadsMatchesTheWalkOnOneThread() {
        LogTable t;
        tq::test::fillRealisticLog(t, 90000, 7, 3);
        TVASCIIExport w;
        w.TxtOptions().SetSpacing(1);
        QList<qsizetype> reported;
        // Keeping each thousandth number gives 90 entries per run, enough to compare the progress
        // without storing 90000.
        w.OnRecordExported = [&](TVExport &, qsizetype n) {
            if (n % 1000 == 0)
                reported << n;
        };
        const QByteArray cached = run(w, t);
        // Takes the list and leaves it empty, so that the next run starts its own.
        const QList<qsizetype> cachedReported = std::exchange(reported, {});
        const qsizetype limit = TVASCIIExport::kCacheLimit;
        // A limit of 0 turns the cache off for the next two runs. The limit is static, so it is
        // saved first and put back before the checks: a failing QVERIFY leaves the function at
        // once and would carry the 0 into later tests.
        TVASCIIExport::kCacheLimit = 0;
        const QByteArray parallel = run(w, t);
        const QList<qsizetype> parallelReported = std::exchange(reported, {});
        const bool walks = std::exchange(TVExport::parallelWalks, false);
        const QByteArray serial = run(w, t);
        TVExport::parallelWalks = walks; // as the system has it: one thread on Windows
        TVASCIIExport::kCacheLimit = limit;
        // Guards the comparisons below, since three failed runs would give equal empty bytes. The
        // caption lines bring the count above the 90000 records.
        QVERIFY(lines(parallel).size() > 90000);
        QVERIFY(parallel == serial);
        QVERIFY(parallel == cached);
        QCOMPARE(parallelReported, reported);
        QCOMPARE(parallelReported, cachedReported);
    }

    void measuredTextsAreReusedOnlyWhenNothingCanChangeThem() {
        LogTable t;
        tq::test::fillRealisticLog(t, 500);
        TVASCIIExport w;
        w.TxtOptions().SetSpacing(2);
        const QByteArray cached = run(w, t);
        const qsizetype limit = TVASCIIExport::kCacheLimit;
        TVASCIIExport::kCacheLimit = 0; // formats every value again while writing
        const QByteArray uncached = run(w, t);
        TVASCIIExport::kCacheLimit = limit;
        QCOMPARE(uncached, cached);

        // A handler sees every text in both passes and its answer is what is written.
        int calls = 0;
        w.OnGetExportText = [&](TVExport &, int field, QString &text) {
            ++calls;
            if (field == LogTable::RPM)
                text = "x";
        };
        const auto l = lines(run(w, t));
        // With a handler set, the measured texts cannot be reused, so it is asked once per cell in
        // the measuring pass and once more while writing. The product leaves no room for calls on
        // captions.
        QCOMPARE(calls, 2 * 500 * t.fieldCount());
        QVERIFY(l.at(2).contains("    x  ")); // RPM: caption width 3 plus 2
    }

    void writesIntoAnOpenDevice() {
        LogTable t;
        t.setInt(t.insert(), LogTable::RPM, 5);
        t.post();
        TVASCIIExport w;
        w.SetExportType(TASCIIExportType::etCSV);
        w.SetExportedFields({"RPM"});
        w.SetDataset(&t);
        QBuffer buffer;
        // The exporter is given a device and no file name here, and the buffer has to be open for
        // writing beforehand.
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(w.Execute(buffer));
        QCOMPARE(buffer.data(), QByteArray("RPM\r\n5\r\n"));
    }

    // A large table is formatted on worker threads; what is written, the progress events and
    // a stop are those of the row-by-row walk.
    void largeCsvIsWrittenInRowOrderWithEveryEventHere() {
        LogTable t(mixedFields());
        const int rows = 45000; // several chunks of rows
        QList<QByteArray> expected{"Name;RPM;Volts"};
        for (int i = 0; i < rows; ++i) {
            const int r = t.insert();
            QByteArray name = "\"\""; // a string field is quoted even without a value
            if (i % 5 != 0) {
                // The stored text is n, a quote and a number; the expected cell doubles the quote
                // and adds the outer ones. For i = 6, n"6 becomes "n""6". Each fifth row keeps a
                // null name.
                name = "n\"" + QByteArray::number(i % 97);
                t.setString(r, 0, QString::fromLatin1(name));
                name = "\"n\"\"" + QByteArray::number(i % 97) + '"';
            }
            const int rpm = i * 7 - 1000;
            t.setInt(r, 1, rpm);
            t.setFloat(r, 2, i / 8.0);
            // Eighths have at most three decimals, so three are exact and no rounding enters the
            // expected text: i = 1 gives 0.125. RPM starts at -1000, which also covers the sign
            // together with grouping.
            expected << name + ';' + QLocale(QLocale::English).toString(rpm).toLatin1() + ';' +
                            QByteArray::number(i / 8.0, 'f', 3);
        }
        t.post();
        TVASCIIExport w;
        w.SetExportType(TASCIIExportType::etCSV);
        w.Formats().SetFloatFormat("0.000");
        qsizetype last = 0;
        bool inOrder = true;
        bool here = true;
        w.OnRecordExported = [&](TVExport &, qsizetype n) {
            inOrder = inOrder && n == last + 1;
            // Rows may be formatted on other threads, but the event must arrive on the thread of
            // the test object. The result is collected in a flag, as a check macro inside the
            // lambda would leave just the lambda.
            here = here && QThread::currentThread() == thread();
            last = n;
        };
        QCOMPARE(lines(run(w, t)), expected);
        QCOMPARE(last, qsizetype(rows));
        QVERIFY(inOrder);
        QVERIFY(here);

        // A stop well inside the table keeps the rows up to its record.
        w.OnRecordExported = [](TVExport &s, qsizetype n) {
            if (n == 40000)
                s.Stop();
        };
        // The caption line and 40000 records: rows formatted ahead of the stop must not reach the
        // file.
        QCOMPARE(lines(run(w, t)), expected.mid(0, 40001));
    }

    void textIsWrittenInWindows1252() {
        LogTable t(mixedFields());
        t.setString(t.insert(), 0, QString::fromUtf8("Ölt€mp ✓"));
        t.post();
        TVASCIIExport w;
        w.SetExportType(TASCIIExportType::etCSV);
        w.SetColHeaders(false);
        w.SetExportedFields({"Name"});
        // In Windows-1252 the umlaut is the byte D6 and the euro sign 80. The check mark has no
        // place there and becomes a question mark.
        QCOMPARE(run(w, t), QByteArray("\"\xD6lt\x80mp ?\"\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestTextExport)
#include "tst_TextExport.moc"
