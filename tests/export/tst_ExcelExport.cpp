// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportTestUtil.h"

#include "../common/ExactDouble.h"

#include "export/ExportError.h"
#include "export/VExcelExport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <limits>

using namespace tq;
using tq::test::hex;
using tq::test::readAll;

namespace {

// Builds the expected Excel file record by record from small helpers and compares it with what the
// writer puts on disk. le16, record and textData form the base; font, style, width and the cell
// helpers add one record type each, and preamble joins those that precede the cells. A test
// configures a writer, run() adds the patterns of useDialogPatterns and executes it, and the
// result has to equal the preamble, the cells row by row, the column widths and kEof, in that
// order. Styles refer to fonts and formats by their place in the file, so the order inside
// preamble decides the numbers used in the cells.
QByteArray le16(int v)
{
    QByteArray b(2, 0);
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

// A record is its id, the length of its data and the data, both numbers in two bytes. The length
// leaves out these four bytes, so a record without data, like kEof, ends in 00 00.
QByteArray record(int id, const QByteArray &data)
{
    return le16(id) + le16(int(data.size())) + data;
}

// The length stands in a single byte, so s may have at most 255 bytes; 300 would wrap to 44.
QByteArray textData(const QByteArray &s)
{
    return QByteArray(1, char(s.size())) + s;
}

// The height is in twentieths of a point: 200 is 10 points. Flag 1 makes the font bold.
QByteArray font(int height, int flags)
{
    return record(0x31, le16(height) + le16(flags) + textData("Arial"));
}

// The format number shares its byte with 0x40, so it has to stay below 64 or it would carry into
// that bit. The zeros are added as chars, since a "\0" literal counts as an empty string.
QByteArray style(int fontIndex, int format)
{
    return record(0x43, QByteArray(1, char(fontIndex)) + '\0' + char(0x40 + format) + '\0');
}

// Seven bytes that start each cell: row, column, the style with 0x40 added, and two zeros. Rows
// and columns count from 0.
QByteArray cellHead(int row, int col, int style)
{
    return le16(row) + le16(col) + char(0x40 + style) + QByteArray(2, 0);
}

// The value has 16 unsigned bits, so this cell type suits 0 to 65535; the tests expect 70000 and
// -1 as numCell.
QByteArray intCell(int row, int col, int style, int v)
{
    return record(0x02, cellHead(row, col, style) + le16(v));
}

QByteArray numCell(int row, int col, int style, double v)
{
    QByteArray d(8, 0);
    qToLittleEndian<double>(v, d.data());
    return record(0x03, cellHead(row, col, style) + d);
}

// Also the form of a null value: a cell with an empty text.
QByteArray textCell(int row, int col, int style, const QByteArray &s)
{
    return record(0x04, cellHead(row, col, style) + textData(s));
}

// The column stands twice, as first and last of the range. The width is in 1/256 of a character:
// 12 characters are 12 * 256 = 0x0C00.
QByteArray width(int col, int w)
{
    return record(0x24, QByteArray(1, char(col)) + char(col) + le16(w));
}

const QByteArray kBof = hex("09 08 06 00 00 00 10 00 00 00");
// Fixed bytes: tests with no row and with one row expect the same record here.
const QByteArray kDim = hex("00 02 0A 00 00 00 04 00 00 00 0E 00 00 00");
const QByteArray kGeneral = hex("1E 00 08 00 07") + "General";
const QByteArray kEof = hex("0A 00 00 00");

// Everything before the cells, for the log table with the dialog's patterns.
QByteArray preamble(const QList<QByteArray> &userFormats, const QList<int> &userStyleFormats,
                    const QByteArray &colour = {})
{
    // Font 0 and font 1 are plain and font 2 is bold; the styles below pick font 1 for cells and
    // font 2 for captions. General, the first format written, is number 0.
    QByteArray b = kBof + kDim + font(200, 0) + font(200, 0) + font(200, 1) +
                   record(0x15, textData("Page &P of &N")) + kGeneral;
    // With U user formats, these take the numbers 1 to U in the order given.
    for (const QByteArray &f : userFormats)
        b += record(0x1E, textData(f));
    // The six default patterns follow as U + 1 to U + 6: integer, float, date, time, date with
    // time, currency. The date pattern is written twice, as equal patterns are not merged.
    for (const char *f :
         {"#,###,##0", "#,###,##0.000", "dd.MM.yyyy", "h:mm", "dd.MM.yyyy", "00,00$."})
        b += record(0x1E, textData(f));
    if (!colour.isEmpty())
        b += record(0x1E, textData("[" + colour + "]General"));
    // Style 0 serves header, footer and empty texts, style 1 the captions. Both use General.
    b += style(1, 0) + style(2, 0);
    // F user styles follow as 2 to F + 1. F can be smaller than U, because a format whose field is
    // not exported gets no style.
    for (int f : userStyleFormats)
        b += style(1, f);
    const int u = int(userFormats.size());
    // The defaults become styles F + 2 to F + 7. Without user formats an integer cell has style 2
    // and a float cell style 3.
    for (int i = 1; i <= 6; ++i)
        b += style(1, u + i);
    // The coloured caption style comes last, as F + 8, so that it moves none of the numbers above.
    if (!colour.isEmpty())
        b += style(2, u + 7);
    return b;
}

// These patterns and their order must agree with the list in preamble; a change to one needs the
// same change in the other.
void useDialogPatterns(TVExcelExport &w)
{
    w.Formats().SetIntegerFormat("#,###,##0");
    w.Formats().SetFloatFormat("#,###,##0.000");
    w.Formats().SetDateFormat("dd.MM.yyyy");
    w.Formats().SetTimeFormat("h:mm");
    w.Formats().SetDateTimeFormat("dd.MM.yyyy");
    w.Formats().SetCurrencyFormat("00,00$.");
}

} // namespace

class TestExcelExport : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Sets the dialog's patterns on each call, replacing default patterns a test may have set
    // before. An empty result means that the export failed.
    QByteArray run(TVExcelExport &w, LogTable &t)
    {
        w.SetDataset(&t);
        w.SetFileName(m_dir.filePath("out.xls"));
        useDialogPatterns(w);
        if (!w.Execute())
            return {};
        return readAll(w.FileName());
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void logWithoutUserFormatsIsWrittenByteForByte()
    {
        LogTable t;
        const auto r = t.insert();
        t.setInt(r, LogTable::RecordNumber, 17);
        t.setFloat(r, LogTable::Pressure, 101.3);
        t.setInt(r, LogTable::RPM, 70000);
        t.setInt(r, LogTable::StagedInj, -1);
        t.post();
        TVExcelExport w;
        w.SetExportedFields({"RecordNumber", "RPM", "Pressure", "FR2", "StagedInj"});
        w.SetHeader({"Log of today"});
        w.SetFooter({"end"});
        w.SetCaptions({"Pressure=Manifold pressure kPa"}); // 26 characters
        w.SetColumnsWidth({"StagedInj=8"});
        QByteArray expected = preamble({}, {});
        // Header, captions, data and footer share one row count: rows 0, 1, 2 and 3 here.
        expected += textCell(0, 0, 0, "Log of today");
        expected += textCell(1, 0, 1, "RecordNumber") + textCell(1, 1, 1, "RPM") +
                    textCell(1, 2, 1, "Manifold pressure kPa") + textCell(1, 3, 1, "FR2") +
                    textCell(1, 4, 1, "StagedInj");
        expected += hex("02 00 09 00 02 00 00 00 42 00 00 11 00"); // record number 17
        // 70000 and -1 do not fit the 16-bit cell. They are written as doubles in style 0, without
        // the integer pattern, while the pressure has the float style 3.
        expected += numCell(2, 1, 0, 70000) + numCell(2, 2, 3, 101.3) + textCell(2, 3, 0, "") +
                    numCell(2, 4, 0, -1);
        expected += textCell(3, 0, 0, "end");
        // Widths follow the captions with a minimum of 12 characters: 21 characters give 0x1500,
        // and RPM and FR2 get 0x0C00. StagedInj has its own setting of 8, below that minimum.
        expected += width(0, 0x0C00) + width(1, 0x0C00) + width(2, 0x1500) + width(3, 0x0C00) +
                    width(4, 0x0800);
        expected += kEof;
        QCOMPARE(run(w, t).toHex(' '), expected.toHex(' '));
    }

    void userFormatGetsItsOwnFormatAndStyle()
    {
        LogTable t;
        const auto r = t.insert();
        t.setInt(r, LogTable::RPM, 3500);
        t.setInt(r, LogTable::StagedInj, 2);
        t.post();
        TVExcelExport w;
        w.SetExportedFields({"RPM", "StagedInj"});
        w.SetColHeaders(false);
        // TPS is not exported: its format is written, no style refers to it.
        w.SetUserFormats({"TPS=0.00", "RPM=0.0"});
        // Formats are numbered in the order of SetUserFormats, not of the fields: 0.00 is 1 and
        // 0.0 is 2, so the RPM style refers to format 2.
        QByteArray expected = preamble({"0.00", "0.0"}, {2});
        // F = 1: RPM style 2 (format 2), defaults styles 3..8, integer style 3.
        expected += intCell(0, 0, 2, 3500) + intCell(0, 1, 3, 2);
        expected += width(0, 0x0C00) + width(1, 0x0C00) + kEof;
        QCOMPARE(run(w, t).toHex(' '), expected.toHex(' '));
    }

    // A font's height is 1/20 points in 16 bits: a size beyond it (2147483647 once overflowed
    // a signed multiplication) is written as the largest height, a negative one as 0.
    void fontSizesBeyondTheHeightFieldAreClamped()
    {
        LogTable t;
        TVExcelExport w;
        w.SetExportedFields({"RPM"});
        // A copy of the current font with the size alone changed, so name and flags still match
        // the records expected below.
        TExcelFont big = w.ExcelOptions().DefaultFont();
        big.size = std::numeric_limits<int>::max();
        w.ExcelOptions().SetDefaultFont(big);
        TExcelFont negative = w.ExcelOptions().RowHeaderFont();
        negative.size = std::numeric_limits<int>::min();
        w.ExcelOptions().SetRowHeaderFont(negative);
        const QByteArray out = run(w, t);
        // Size * 20 has to fit 65535: 3276 gives 65520, and from 3277 on the height stays at
        // 0xFFFF.
        QVERIFY(out.contains(record(0x31, le16(0xFFFF) + le16(0) + textData("Arial"))));
        QVERIFY(out.contains(record(0x31, le16(0) + le16(1) + textData("Arial"))));
    }

    void captionColourAddsAFormatAndAStyle()
    {
        LogTable t;
        TVExcelExport w;
        w.SetExportedFields({"RPM"});
        TExcelFont red = w.ExcelOptions().RowHeaderFont();
        red.color = rgbOf(255, 0, 0);
        w.ExcelOptions().SetRowHeaderFont(red);
        QCOMPARE(w.ExcelOptions().RowHeaderFontColor(), TExcelColor::eclRed);
        w.SetUserFormats({"RPM=0"});
        // The font records are the same as without a colour; the colour is carried by the format
        // [Red]General.
        QByteArray expected = preamble({"0"}, {1}, "Red");
        // F = 1: the caption style is F + 8 = 9 (font 2, format U + 7 = 8).
        expected += textCell(0, 0, 9, "RPM");
        expected += width(0, 0x0C00) + kEof;
        QCOMPARE(run(w, t).toHex(' '), expected.toHex(' '));
    }

    void colourTableMapsFontColours_data()
    {
        QTest::addColumn<int>("rgb");
        QTest::addColumn<int>("colour");
        QTest::newRow("green is 0,128,0") << int(rgbOf(0, 128, 0)) << int(TExcelColor::eclGreen);
        // A colour missing from the table is not matched to the nearest one but falls back to the
        // default.
        QTest::newRow("other colour") << int(rgbOf(1, 2, 3)) << int(TExcelColor::eclDefault);
        QTest::newRow("white") << int(rgbOf(255, 255, 255)) << int(TExcelColor::eclWhite);
    }
    void colourTableMapsFontColours()
    {
        QFETCH(int, rgb);
        QFETCH(int, colour);
        QCOMPARE(int(excelColorOf(ColorRgb(rgb))), colour);
        QCOMPARE(int(excelColorOf(std::nullopt)), int(TExcelColor::eclDefault));
        TExcelOptions o;
        o.SetRowHeaderFontColor(TExcelColor::eclBlue);
        // The colour set by its table entry is stored as RGB in the row header font, so both
        // accessors describe one value.
        QCOMPARE(*o.RowHeaderFont().color, rgbOf(0, 0, 255));
    }

    void captionWidthsFollowTheirLength_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("widths");
        QTest::addColumn<int>("width");
        QTest::newRow("5 characters") << "Speed" << QStringList{} << 0x0C00;
        QTest::newRow("20 characters") << "Engine speed per min" << QStringList{} << 0x1400;
        // The field name is matched without regard to case, and an explicit width may go below the
        // minimum of 12.
        QTest::newRow("ColumnsWidth 8") << "Speed" << QStringList{"rpm=8"} << 0x0800;
        // A width that is no number is ignored, and the caption's length decides again.
        QTest::newRow("not a number") << "Speed" << QStringList{"RPM=wide"} << 0x0C00;
    }
    void captionWidthsFollowTheirLength()
    {
        QFETCH(QString, caption);
        QFETCH(QStringList, widths);
        QFETCH(int, width);
        LogTable t;
        TVExcelExport w;
        w.SetExportedFields({"RPM"});
        w.SetCaptions({"RPM=" + caption});
        w.SetColumnsWidth(widths);
        const QByteArray out = run(w, t);
        // The last 12 bytes are one width record of 4 + 4 bytes and the 4 of kEof. The local
        // variable hides the helper, hence the :: before its name.
        QCOMPARE(out.right(12), ::width(0, width) + kEof);
    }

    void noRecordsStillGivesACompleteFile()
    {
        LogTable t;
        TVExcelExport w;
        w.SetExportedFields({"RPM"});
        w.SetColHeaders(false);
        QCOMPARE(run(w, t), preamble({}, {}) + width(0, 0x0C00) + kEof);
    }

    void longTextsAreCutTo255Characters()
    {
        LogTable t;
        TVExcelExport w;
        w.SetExportedFields({"RPM"});
        w.SetHeader({QString(300, 'x')});
        const QByteArray out = run(w, t);
        // 255 is the most the one-byte length of a text can hold.
        QVERIFY(out.contains(textCell(0, 0, 0, QByteArray(255, 'x'))));
    }

    void tooManyRowsOrColumnsAreRefusedBeforeTheFileExists()
    {
        LogTable t;
        t.reserve(65535);
        for (int i = 0; i < 65535; ++i)
            t.setInt(t.insert(), LogTable::RecordNumber, i + 1);
        t.post();
        TVExcelExport w;
        w.SetDataset(&t);
        const QString path = m_dir.filePath("big.xls");
        w.SetFileName(path);
        w.SetColHeaders(false);
        // 65535 data rows fit exactly; one caption row more does not.
        w.SetExportedFields({"RecordNumber"});
        QVERIFY(w.Execute());
        // Proves that the file was written, and clears the path so that the check after the
        // refused export means something.
        QVERIFY(QFile::remove(path));
        // The caption row makes it 65536 rows, one over the limit.
        w.SetColHeaders(true);
        try {
            (void)w.Execute();
            // Reached when nothing was thrown. The message is then checked for the limit, so that
            // a different ExportError does not pass.
            QFAIL("no error");
        } catch (const ExportError &e) {
            QVERIFY2(e.message().contains("65535"), qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(path));

        QList<FieldDef> many;
        for (int i = 0; i < 257; ++i) {
            FieldDef f;
            f.name = QString("F%1").arg(i);
            many << f;
        }
        LogTable wide(many);
        w.SetDataset(&wide);
        // An empty list exports all fields, here 257 against a limit of 256 columns.
        w.SetExportedFields({});
        try {
            (void)w.Execute();
            QFAIL("no error");
        } catch (const ExportError &e) {
            QVERIFY2(e.message().contains("256"), qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(path));
    }

    void stoppedExportIsCompleteWithCaptionWidths()
    {
        LogTable t;
        tq::test::fillRealisticLog(t, 10);
        TVExcelExport w;
        w.SetExportedFields({"RecordNumber", "RPM"});
        w.SetFooter({"not written"});
        w.OnRecordExported = [](TVExport &s, qsizetype n) {
            if (n == 3)
                s.Stop();
        };
        const QByteArray out = run(w, t);
        QVERIFY(!out.contains("not written"));
        // After a stop the widths are the bare caption lengths: RPM gets 3 characters, not the
        // minimum of 12.
        QVERIFY(out.endsWith(width(0, 12 * 256) + width(1, 3 * 256) + kEof));
#ifdef TQ_TEST_READERS // Linux programs (see ExportTestUtil.h)
        QString error;
        const auto doc = tq::test::runReader("read_xls.py", w.FileName(), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The caption row and records 1 to 3: here a stop at number 3 leaves three records,
        // whereas the DBF writer stopped at 5 leaves four.
        QCOMPARE(doc["rows"].toArray().size(), 4);
        QCOMPARE(doc["rows"][3][0][1].toDouble(), 3.0);
#endif
    }

    // The third-party readers are Linux programs, which a Windows test cannot run; the Linux
    // suite reads the same bytes with them.
#ifdef TQ_TEST_READERS
    void thirdPartyReaderSeesEveryValueOfARealisticLog()
    {
        LogTable t;
        tq::test::fillRealisticLog(t, 3000, 7, 3); // a third of a second: long decimals
        TVExcelExport w;
        w.SetHeader({"Tarn Quillo log"});
        const QByteArray out = run(w, t);
        QVERIFY(!out.isEmpty());
        QString error;
        const auto doc = tq::test::runReader("read_xls.py", w.FileName(), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(doc["biff"].toInt(), 21);
        const QJsonArray rows = doc["rows"].toArray();
        // One header row and one caption row come first, so record r of the table is row r + 2.
        QCOMPARE(rows.size(), 2 + 3000);
        QCOMPARE(rows[0][0][1].toString(), QString("Tarn Quillo log"));
        for (int f = 0; f < t.fieldCount(); ++f)
            QCOMPARE(rows[1][f][1].toString(), t.field(f).name);
        // Each cell's number format, as the reader finds it through the cell's style.
        const QJsonArray formats = doc["formats"].toArray();
        QCOMPARE(formats.size(), t.fieldCount());
        for (int f = 0; f < t.fieldCount(); ++f) {
            const bool isInt = t.field(f).type == FieldType::Integer;
            // FR2 is null throughout, and its empty texts use style 0, so the reader finds General
            // instead of the float pattern.
            const QString expected = f == LogTable::FR2 ? "General"
                                     : isInt            ? "#,###,##0"
                                                        : "#,###,##0.000";
            QCOMPARE(formats[f].toString(), expected);
        }
        for (int r = 0; r < 3000; ++r) {
            const QJsonArray row = rows[r + 2].toArray();
            for (int f = 0; f < t.fieldCount(); ++f) {
                if (t.isNull(r, f)) {
                    QCOMPARE(row[f][0].toString(), QString("s"));
                    QCOMPARE(row[f][1].toString(), QString());
                } else {
                    QCOMPARE(row[f][0].toString(), QString("n"));
                    // The value at 15 significant digits, read back from that text.
                    const double v = t.floatValue(r, f);
                    // The writer rounds to 15 significant digits, so the expected value makes the
                    // same trip through text; the raw double could differ in its last bits.
                    TQ_COMPARE_EXACT(row[f][1].toDouble(), QString::number(v, 'g', 15).toDouble());
                }
            }
        }
    }
#endif
};

QTEST_GUILESS_MAIN(TestExcelExport)
#include "tst_ExcelExport.moc"
