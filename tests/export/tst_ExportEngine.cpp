// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportTestUtil.h"

#include "../common/ExactDouble.h"

#include "export/ExportError.h"
#include "export/ExportSettings.h"
#include "export/VASCIIExport.h"
#include "export/VExcelExport.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace tq;
using tq::test::readAll;

namespace {

// Reads an exported file of the whole table back (Excel and dBASE through third-party readers,
// text by splitting its words) and compares every value with the table's.
void readBackMatches(const LogTable &t, const QString &path)
{
    // The path's extension picks the check. Workbooks and dBASE files go through an outside
    // reader, while any other name falls through to the text part. The QVERIFY and QCOMPARE macros
    // return from this helper alone, so a caller in a loop has to ask QTest::currentTestFailed()
    // itself.
    QString error;
#ifdef TQ_TEST_READERS // Linux programs (see ExportTestUtil.h): the bytes are checked alone
    if (path.endsWith(".xls") || path.endsWith(".dbf")) {
        const bool xls = path.endsWith(".xls");
        const QJsonDocument doc =
            tq::test::runReader(xls ? "read_xls.py" : "read_dbf.py", path, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The two readers name their list differently. Once the caption row is gone, index r means
        // the same record in the list and in the table.
        QJsonArray rows = doc[xls ? "rows" : "records"].toArray();
        if (xls)
            rows.removeFirst(); // the caption row
        // The sizes are compared first because the loop runs over the rows read and uses the same
        // index in the table.
        QCOMPARE(rows.size(), t.recordCount());
        for (int r = 0; r < rows.size(); ++r)
            for (int f = 0; f < t.fieldCount(); ++f) {
                // An Excel cell arrives as an array with the value in element 1, a dBASE cell as
                // the plain value. A null is expected as empty text from the former and as a JSON
                // null from the latter.
                const QJsonValue cell = xls ? rows[r][f][1] : rows[r][f];
                if (t.isNull(r, f))
                    QVERIFY(xls ? cell.toString().isEmpty() : cell.isNull());
                else // short decimals: neither format changes them
                    TQ_COMPARE_EXACT(cell.toDouble(), t.floatValue(r, f));
            }
        return;
    }
#else
    // Without the readers the contents of these two formats are not compared here, and the
    // function ends without a failure.
    if (path.endsWith(".xls") || path.endsWith(".dbf"))
        return;
#endif
    // Text: numbers as the patterns print them, so equal to the value within half a unit of
    // their last decimal; an empty cell (null) leaves no word in fixed-width text.
    QList<QStringList> lines;
    // Splitting at the line feed leaves a carriage return, which trimmed() removes, and the empty
    // piece after the last line is dropped. CSV keeps its empty parts so that a null still holds
    // its column, while in fixed-width text runs of padding count as one gap.
    for (const QByteArray &line : readAll(path).split('\n'))
        if (const QString l = QString::fromLatin1(line).trimmed(); !l.isEmpty())
            lines << (path.endsWith(".csv") ? l.split(u';') : l.split(u' ', Qt::SkipEmptyParts));
    QCOMPARE(lines.size(), 1 + t.recordCount());
    for (int r = 0; r < t.recordCount(); ++r) {
        QStringList words = lines[r + 1];
        if (!path.endsWith(".csv"))
            for (int f = 0; f < t.fieldCount(); ++f)
                if (t.isNull(r, f))
                    words.insert(f, QString());
        QCOMPARE(words.size(), t.fieldCount());
        for (int f = 0; f < t.fieldCount(); ++f) {
            QString word = words[f];
            if (t.isNull(r, f)) {
                QVERIFY(word.isEmpty());
                continue;
            }
            word.remove(u',');
            const int dot = word.indexOf(u'.');
            // The digits after the dot set the tolerance: 14.75 has size 5 and its dot at 2, which
            // gives 2 decimals, and a word without a dot has 0.
            const int decimals = dot < 0 ? 0 : int(word.size()) - dot - 1;
            bool ok = false;
            const double read = word.toDouble(&ok);
            QVERIFY2(ok, qPrintable(word));
            // With 2 decimals the limit is just above 0.005. The little extra over one half lets a
            // value pass that was rounded from exactly half way, where the subtraction itself may
            // be off in the last bits.
            QVERIFY2(
                std::fabs(read - t.floatValue(r, f)) <= 0.5000001 * std::pow(10.0, -decimals),
                qPrintable(
                    QStringLiteral("%1: %2 for %3").arg(path, words[f]).arg(t.floatValue(r, f))));
        }
    }
}

} // namespace

namespace {

// A writer that records what the engine does, writing one line per record.
class ProbeExport : public TVExport {
public:
    // One "name=text" entry per exported field, in the order written. Nothing here empties the
    // list, so a second Execute() on the same writer appends to it.
    QStringList texts;

protected:
    // Returns true as soon as recordDone() does, which is how a stop request ends the loop, and
    // false once the rows run out.
    bool WriteBody(TVExportStream &) override
    {
        // m_row is not set here: the loop goes on from where the engine placed it, so the start
        // record takes effect. recordDone() is called before m_row moves on, while the finished
        // record is still the current one.
        for (; m_row < table().recordCount(); ++m_row) {
            for (int f : exportedFields()) {
                QString t;
                GetFieldText(f, t);
                texts << table().field(f).name + '=' + t;
            }
            if (recordDone())
                return true;
        }
        return false;
    }
};

// Hidden entries are listed too, so that a temporary file left beside the target shows up in a
// comparison.
QStringList dirEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Qt Test runs initTestCase() first and then the other private slots, and a slot with a partner
// ending in _data runs once for each row of it. Tests that write do so in a temporary folder of
// their own, which is deleted when the slot returns.
class TestExportEngine : public QObject {
    Q_OBJECT
private slots:
    // Fixes the default locale so that expected texts such as the 00,00$. currency pattern do not
    // depend on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void captionLinesRenameColumnsCaseInsensitively_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("rpmCaption");
        QTest::newRow("exact name") << QStringList{"RPM=Engine speed"} << "Engine speed";
        QTest::newRow("lower case, spaces trimmed")
            << QStringList{" rpm = Engine speed "} << "Engine speed";
        // A line without an equals sign is ignored, so the column keeps its field name.
        QTest::newRow("line without equals sign") << QStringList{"RPM Engine speed"} << "RPM";
        // This is the reverse of SetUserFormats(), where the first matching line wins.
        QTest::newRow("last matching line wins")
            << QStringList{"RPM=First", "TPS=Throttle", "Rpm=Second"} << "Second";
    }
    void captionLinesRenameColumnsCaseInsensitively()
    {
        QFETCH(QStringList, captions);
        QFETCH(QString, rpmCaption);
        QTemporaryDir dir;
        LogTable t;
        ProbeExport w;
        w.SetDataset(&t);
        w.SetFileName(dir.filePath("x.out"));
        w.SetCaptions(captions);
        // The table has no records, yet the export succeeds and the captions are built, one for
        // each field.
        QVERIFY(w.Execute());
        QCOMPARE(w.ColumnCaptions().size(), t.fieldCount());
        QCOMPARE(w.ColumnCaptions().at(LogTable::RPM), rpmCaption);
        QCOMPARE(w.ColumnCaptions().at(LogTable::FR1), QString("FR1"));
    }

    void exportedFieldsChooseColumnsInTableOrder_data()
    {
        QTest::addColumn<QStringList>("exported");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("empty list exports every field")
            << QStringList{}
            << "RecordNumber;LogTime;RPM;Pressure;FR1;FR2;IgnTiming;TPS;InjMS;BatVolts;WTemp;"
               "ATemp;StagedInj";
        // The list only selects; its own order has no effect, so RPM still comes before TPS.
        QTest::newRow("TPS and RPM in table order") << QStringList{"TPS", "RPM"} << "RPM;TPS";
        QTest::newRow("names match case-insensitively") << QStringList{"wtemp"} << "WTemp";
    }
    void exportedFieldsChooseColumnsInTableOrder()
    {
        QFETCH(QStringList, exported);
        QFETCH(QString, firstLine);
        QTemporaryDir dir;
        LogTable t;
        tq::test::fillRealisticLog(t, 2);
        TVASCIIExport w;
        w.SetExportType(TASCIIExportType::etCSV);
        w.SetDataset(&t);
        w.SetFileName(dir.filePath("x.csv"));
        w.SetExportedFields(exported);
        QVERIFY(w.Execute());
        // Lines end in CR LF, so the part before the first CR is the caption line alone.
        QCOMPARE(readAll(w.FileName()).split('\r').first(), firstLine.toLatin1());
    }

    void invisibleFieldsAreLeftOutUnlessNamed()
    {
        auto fields = LogTable::dataLogFields();
        fields[LogTable::LogTime].visible = false;
        LogTable t(fields);
        TVASCIIExport w;
        w.SetDataset(&t);
        // No file name is set and nothing is executed: the answer comes from the table's fields
        // and the list of names alone.
        QVERIFY(!w.IsFieldExported(LogTable::LogTime));
        QVERIFY(w.IsFieldExported(LogTable::RPM));
        // A list that is not empty replaces the visibility rule altogether. The hidden LogTime is
        // exported because it is named, and the visible RPM is dropped because it is not.
        w.SetExportedFields({"LogTime"});
        QVERIFY(w.IsFieldExported(LogTable::LogTime));
        QVERIFY(!w.IsFieldExported(LogTable::RPM));
    }

    void fieldTextFollowsFormatsAndUserFormats()
    {
        QTemporaryDir dir;
        LogTable t;
        const auto r = t.insert();
        t.setInt(r, LogTable::RPM, 1200000);
        t.setInt(r, LogTable::StagedInj, 0);
        t.setFloat(r, LogTable::Pressure, 2.5);
        t.setFloat(r, LogTable::FR1, 14.75);
        t.post();
        ProbeExport w;
        w.SetDataset(&t);
        w.SetFileName(dir.filePath("x.out"));
        w.SetExportedFields({"RPM", "StagedInj", "Pressure", "FR1", "FR2"});
        w.Formats().SetIntegerFormat("#,###,##0");
        w.Formats().SetFloatFormat("#,###,##0.000");
        // First matching line wins; lines without "=" are skipped; a null stays empty.
        w.SetUserFormats({"FR1 0.0", "fr1=0.0", "FR1=0.00", "FR2=0.0"});
        QVERIFY(w.Execute());
        // The entries follow the table, not the list given, so StagedInj comes last. FR1 shows
        // which line won: 14.75 under 0.0 gives 14.8, whereas 0.00 would have given 14.75. FR2 was
        // never set and stays empty in spite of its own format.
        const QStringList expected = {"RPM=1,200,000", "Pressure=2.500", "FR1=14.8",
                                      "FR2=", "StagedInj=0"};
        QCOMPARE(w.texts, expected);
    }

    void preconditionErrorsComeInOrderAndTouchNothing_data()
    {
        QTest::addColumn<bool>("withName");
        QTest::addColumn<bool>("withTable");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("message");
        // Each row meets one condition more than the row before, so the message tells which check
        // comes first when several would fail.
        QTest::newRow("no file name") << false << false << false << "Invalid file name!";
        QTest::newRow("no dataset") << true << false << false << "Dataset not assigned!";
        QTest::newRow("closed dataset") << true << true << false << "Dataset not active!";
    }
    void preconditionErrorsComeInOrderAndTouchNothing()
    {
        QFETCH(bool, withName);
        QFETCH(bool, withTable);
        QFETCH(bool, open);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The file exists beforehand under the very name that is exported to, so a writer that
        // opened its target too early would change or empty it.
        const QString existing = dir.filePath("old.xls");
        {
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("previous");
        }
        LogTable t;
        if (!open)
            t.close();
        for (ExportKind kind :
             {ExportKind::Excel, ExportKind::Text, ExportKind::DBF, ExportKind::CSV}) {
            auto w = createExportWriter(kind);
            bool began = false;
            // The conditions are checked before OnBeginExport, so a refused export must not have
            // called the handler.
            w->OnBeginExport = [&](TVExport &) { began = true; };
            if (withName)
                w->SetFileName(existing);
            if (withTable)
                w->SetDataset(&t);
            try {
                (void)w->Execute();
                // Reached only if Execute() returns normally. QFAIL records the failure and
                // returns, so the catch below does not see it.
                QFAIL("no error");
            } catch (const ExportError &e) {
                QCOMPARE(e.message(), message);
            }
            QVERIFY(!began);
            QCOMPARE(dirEntries(dir.path()), QStringList{"old.xls"});
            QCOMPARE(readAll(existing), QByteArray("previous"));
        }
    }

    void eventsRunInOrderAndAStopInTheLastRecordIsHonoured()
    {
        QTemporaryDir dir;
        LogTable t;
        tq::test::fillRealisticLog(t, 3);
        for (bool stopInLast : {false, true}) {
            ProbeExport w;
            QStringList events;
            w.SetDataset(&t);
            w.SetFileName(dir.filePath("x.out"));
            // Both follow-up actions are switched on, so that a normal end has to show them and a
            // stop has to leave them out.
            w.SetShowFile(true);
            w.SetPrintFile(true);
            w.OnBeginExport = [&](TVExport &) { events << "begin"; };
            w.OnRecordExported = [&](TVExport &s, qsizetype n) {
                events << QString::number(n);
                // The handler is given a count that starts at 1, so 3 is the last record. Stopping
                // there is the edge case: no rows remain, but the export must still count as
                // stopped.
                if (stopInLast && n == 3)
                    s.Stop();
            };
            w.OnEndExport = [&](TVExport &) { events << "end"; };
            w.OnStopExport = [&](TVExport &) { events << "stop"; };
            // The handler receives the verb and the exported file, and here it only notes the
            // verb. A QCOMPARE that fails inside returns from the lambda alone; the test is marked
            // as failed but runs on.
            w.ShellVerb = [&](const QString &verb, const QString &file) {
                QCOMPARE(file, w.FileName());
                events << verb;
            };
            QVERIFY(w.Execute());
            // After a stop, OnStopExport takes the place of OnEndExport and the file is neither
            // opened nor printed. Execute() returns true in both cases.
            const QStringList expected =
                stopInLast ? QStringList{"begin", "1", "2", "3", "stop"}
                           : QStringList{"begin", "1", "2", "3", "end", "open", "print"};
            QCOMPARE(events, expected);
            // The stop request does not outlast Execute(), whichever way the export ended.
            QVERIFY(!w.ExportStopRequested());
        }
    }

    void withoutGoToFirstRecordTheExportStartsAtTheCurrentRecord()
    {
        QTemporaryDir dir;
        LogTable t;
        tq::test::fillRealisticLog(t, 5);
        ProbeExport w;
        w.SetDataset(&t);
        w.SetFileName(dir.filePath("x.out"));
        w.SetExportedFields({"RecordNumber"});
        w.SetGoToFirstRecord(false);
        // The start record counts from 0, so 3 is the fourth row and two of the five remain,
        // numbers 4 and 5.
        w.SetStartRecord(3);
        QVERIFY(w.Execute());
        QCOMPARE(w.texts, (QStringList{"RecordNumber=4", "RecordNumber=5"}));
        w.SetGoToFirstRecord(true);
        // The probe keeps adding to its list, so the first run's two entries must go before the
        // count. The start record is still 3, but going to the first record overrides it and all
        // five rows are written.
        w.texts.clear();
        QVERIFY(w.Execute());
        QCOMPARE(w.texts.size(), 5);
    }

    void failedExportLeavesThePreviousFileIntact()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.xls");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("good old file");
        }
        LogTable t;
        tq::test::fillRealisticLog(t, 5);
        TVExcelExport w;
        w.SetDataset(&t);
        w.SetFileName(path);
        bool ended = false;
        w.OnEndExport = [&](TVExport &) { ended = true; };
        // The handler may change a cell's text before it is written. Text that is no number in the
        // numeric RPM column makes the writer fail part way, after the export has begun.
        w.OnGetExportText = [](TVExport &s, int field, QString &text) {
            if (field == LogTable::RPM && s.RecNo() == 4)
                text = "not a number";
        };
        QVERIFY_THROWS_EXCEPTION(ExportError, (void)w.Execute());
        // A failure skips OnEndExport, leaves the old file byte for byte and leaves no partial
        // file beside it.
        QVERIFY(!ended);
        QCOMPARE(readAll(path), QByteArray("good old file"));
        QCOMPARE(dirEntries(dir.path()), QStringList{"log.xls"});
    }

    void unwritableTargetIsReportedAfterBeginExport()
    {
        LogTable t;
        TVASCIIExport w;
        bool began = false;
        w.OnBeginExport = [&](TVExport &) { began = true; };
        w.SetDataset(&t);
        w.SetFileName("/nonexistent-folder/x.txt");
        QVERIFY_THROWS_EXCEPTION(ExportError, (void)w.Execute());
        // Unlike a missing name or a closed table, a target that cannot be written is found only
        // after OnBeginExport, so a handler must expect that an error can still follow.
        QVERIFY(began);
    }

    void kindFollowsTheExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("xls") << "a/b.xls" << int(ExportKind::Excel);
        QTest::newRow("upper case TXT") << "LOG.TXT" << int(ExportKind::Text);
        QTest::newRow("csv") << "x.csv" << int(ExportKind::CSV);
        QTest::newRow("dbf") << "x.dbf" << int(ExportKind::DBF);
        QTest::newRow("msl") << "run.MSL" << int(ExportKind::Msl);
        // The value -1 stands for no kind, both for an extension that is not known and for a name
        // without one.
        QTest::newRow("unknown") << "x.tlg" << -1;
        QTest::newRow("none") << "x" << -1;
    }
    void kindFollowsTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        const auto k = exportKindForFileName(name);
        QCOMPARE(k ? int(*k) : -1, kind);
    }

    void startingCurrencyPatternHasAOneLetterSign_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("pattern");
        // The C locale has no currency sign of its own, so the dollar sign is used.
        QTest::newRow("no sign in the locale") << QLocale::c() << QString("00,00$.");
        QTest::newRow("euro") << QLocale(QLocale::German, QLocale::Germany)
                              << QString::fromUtf8("00,00€.");
        QTest::newRow("pound") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                               << QString::fromUtf8("00,00£.");
    }
    void startingCurrencyPatternHasAOneLetterSign()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, pattern);
        QCOMPARE(ExportSettings(locale).currencyFormat, pattern);
    }

    void handOverUsesTheDialogDefaultsAndAppliesThemAtBeginExport()
    {
        ExportSettings s;
        QCOMPARE(s.integerFormat, QString("#,###,##0"));
        QCOMPARE(s.floatFormat, QString("#,###,##0.000"));
        QCOMPARE(s.dateFormat, QString("dd.MM.yyyy"));
        QCOMPARE(s.timeFormat, QString("h:mm"));
        QCOMPARE(s.currencyFormat, QString("00,00$."));
        QCOMPARE(s.textSpacing, 2);
        QCOMPARE(s.csvComma, QChar(';'));
        QCOMPARE(s.pageFooter, QString("Page &P of &N"));
        QCOMPARE(s.defaultFont.name, QString("Arial"));
        QVERIFY(s.rowHeaderFont.bold);

        LogTable t;
        s.header = {"Header line"};
        // The fallback differs from the default checked above: an emptied edit gives #,###,###0.00
        // with two decimals, not #,###,##0.000 with three.
        s.floatFormat.clear(); // an empty edit gives the fallback
        TVASCIIExport w;
        // The file name, the table and the text spacing are set at once, but the header waits for
        // the OnBeginExport handler that this call installs.
        applyExportSettings(w, ExportKind::Text, s, &t, "out.txt");
        QCOMPARE(w.TxtOptions().Spacing(), 2);
        QVERIFY(w.Header().isEmpty()); // only from OnBeginExport
        QVERIFY(w.OnBeginExport);
        // Called by hand in place of Execute(), so out.txt is never written.
        w.OnBeginExport(w);
        QCOMPARE(w.Header(), QStringList{"Header line"});
        QCOMPARE(w.Formats().FloatFormat(), QString("#,###,###0.00"));
        QCOMPARE(w.Formats().IntegerFormat(), QString("#,###,##0"));
        QCOMPARE(w.FileName(), QString("out.txt"));
        QCOMPARE(w.Dataset(), &t);
    }

    void runExportWritesEachKindAndReportsStopsAndErrors()
    {
        QTemporaryDir dir;
        LogTable t;
        tq::test::fillRealisticLog(t, 20);
        ExportSettings s;
        // Keeps the export from opening each finished file in another program.
        s.showFile = false;
        for (const char *ext : {"xls", "txt", "csv", "dbf"}) {
            const QString path = dir.filePath(QString("log.") + ext);
            const ExportOutcome o = runExport(t, path, s);
            QVERIFY2(o.ok, qPrintable(o.error));
            QVERIFY(!o.stopped);
            QCOMPARE(o.lastRecord, 20);
            readBackMatches(t, path);
            // A failed check in readBackMatches() only leaves that function, so without this test
            // the loop would go on to the next format.
            if (QTest::currentTestFailed())
                return;
        }
        // Returning false asks for a stop after the record just written: n = 5 is the first to do
        // so, and the fifth record stays in the file.
        s.progress = [](qsizetype n) { return n < 5; };
        const ExportOutcome stopped = runExport(t, dir.filePath("stopped.csv"), s);
        QVERIFY(stopped.ok);
        QVERIFY(stopped.stopped);
        QCOMPARE(stopped.lastRecord, 5);
        // One caption line and five records make six line ends.
        QCOMPARE(readAll(dir.filePath("stopped.csv")).count("\r\n"), 6);
        QCOMPARE(exportedRecordsMessage(stopped.lastRecord), QString("5 record(s) are exported!"));

        const ExportOutcome unknown = runExport(t, dir.filePath("x.doc"), s);
        QVERIFY(!unknown.ok);
        QVERIFY(unknown.error.contains(".xls"));
        // A kind given by the caller overrides the extension, so the name refused just before is
        // accepted. The progress handler is still set, and a stopped export counts as ok.
        const ExportOutcome forced = runExport(t, dir.filePath("x.doc"), s, ExportKind::CSV);
        QVERIFY(forced.ok);
    }

    void aTimeRangeKeepsOnlyTheRowsInsideIt()
    {
        // Rows out of time order, and one without a time: only the order of the table counts.
        LogTable t;
        // A negative entry means that LogTime is left null for that row.
        const double times[] = {0.5, 0.1, 0.3, -1, 0.2, 0.4};
        for (int i = 0; i < 6; ++i) {
            const auto r = t.insert();
            t.setInt(r, LogTable::RecordNumber, i + 1);
            if (times[i] >= 0)
                t.setFloat(r, LogTable::LogTime, times[i]);
            t.setInt(r, LogTable::RPM, 1000 + i);
        }
        t.post();
        LogTable out;
        // Both ends belong to the range: 0.3, 0.2 and 0.4 pass, which are records 3, 5 and 6 in
        // table order. The row without a time is left out.
        QVERIFY(copyRowsInTimeRange(t, {0.2, 0.4}, out));
        QCOMPARE(out.fields(), t.fields());
        QCOMPARE(out.recordCount(), 3);
        QCOMPARE(out.intValue(0, LogTable::RecordNumber), 3);
        QCOMPARE(out.intValue(1, LogTable::RecordNumber), 5);
        QCOMPARE(out.intValue(2, LogTable::RecordNumber), 6);
        QCOMPARE(out.intValue(2, LogTable::RPM), 1005);
        QVERIFY(out.isNull(0, LogTable::FR2));

        QTemporaryDir dir;
        ExportSettings s;
        s.showFile = false;
        s.exportedFields = {"RecordNumber"};
        s.timeRange = ExportTimeRange{0.2, 0.4};
        const ExportOutcome o = runExport(t, dir.filePath("r.csv"), s);
        QVERIFY2(o.ok, qPrintable(o.error));
        // This counts the rows exported, not the RecordNumber of the last one, which is 6.
        QCOMPARE(o.lastRecord, 3);
        QCOMPARE(readAll(dir.filePath("r.csv")), QByteArray("RecordNumber\r\n3\r\n5\r\n6\r\n"));

        LogTable noTime(QList<FieldDef>{FieldDef{QStringLiteral("RPM")}});
        // Without a LogTime field the range cannot be applied. The copy reports false, and the
        // export fails before any file is made, since s still holds its range.
        QVERIFY(!copyRowsInTimeRange(noTime, {0, 1}, out));
        QVERIFY(!runExport(noTime, dir.filePath("n.csv"), s).ok);
        QVERIFY(!QFile::exists(dir.filePath("n.csv")));
    }

    void airFuelAsLambdaScalesFr1AndFr2AndLeavesTheTableAlone()
    {
        // FR1 19.6 and 29.4 (lambda 2 and 3 at a ratio of 9.8); FR2 null stays empty.
        LogTable t;
        const double ratios[] = {19.6, 29.4};
        for (int i = 0; i < 2; ++i) {
            const auto r = t.insert();
            t.setInt(r, LogTable::RecordNumber, i + 1);
            t.setFloat(r, LogTable::LogTime, 0.2 * (i + 1));
            t.setFloat(r, LogTable::FR1, ratios[i]);
        }
        t.post();
        QTemporaryDir dir;
        ExportSettings s;
        s.showFile = false;
        s.exportedFields = {"RecordNumber", "FR1", "FR2"};
        // FR1 and FR2 are multiplied by this factor: 19.6 / 9.8 gives 2.000 in the default format
        // with three decimals. RecordNumber is not scaled.
        s.airFuelScale = 1.0 / 9.8;
        const ExportOutcome o = runExport(t, dir.filePath("l.csv"), s);
        QVERIFY2(o.ok, qPrintable(o.error));
        QCOMPARE(readAll(dir.filePath("l.csv")),
                 QByteArray("RecordNumber;FR1;FR2\r\n1;2.000;\r\n2;3.000;\r\n"));
        // The log keeps the ratio.
        QCOMPARE(tq::test::bitsOf(t.floatValue(0, LogTable::FR1)), tq::test::bitsOf(19.6));
        // With a time range too: one copy, both applied.
        s.timeRange = ExportTimeRange{0.3, 1.0};
        QVERIFY(runExport(t, dir.filePath("r.csv"), s).ok);
        QCOMPARE(readAll(dir.filePath("r.csv")),
                 QByteArray("RecordNumber;FR1;FR2\r\n2;3.000;\r\n"));
    }

    void datasetReferenceIsClearedWhenTheTableGoes()
    {
        // The writer is made outside the inner block so that it outlives the table. Its reference
        // must then read as null instead of pointing at a destroyed object.
        auto w = createExportWriter(ExportKind::DBF);
        {
            LogTable t;
            w->SetDataset(&t);
            QCOMPARE(w->Dataset(), &t);
        }
        QCOMPARE(w->Dataset(), nullptr);
    }
};

// Runs the tests without a GUI application object. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestExportEngine)
#include "tst_ExportEngine.moc"
