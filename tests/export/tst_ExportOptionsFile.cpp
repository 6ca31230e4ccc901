// SPDX-License-Identifier: GPL-3.0-or-later
// The export options file read back: what it keeps, and values of the wrong type or out of range
// refused with the key named and the options left as they were.
#include "export/ExportOptionsFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tq;

namespace {
// Returns an empty path if the file cannot be opened. The QFile closes as the function returns, so
// the text is on disk before the caller loads it, and the folder must outlive the path.
QString writeFile(const QTemporaryDir &dir, const QByteArray &json)
{
    const QString path = dir.filePath(QStringLiteral("options.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(json);
    return path;
}

// Puts the given text under the "excel" key of an otherwise valid options file. It is joined in as
// it stands, so it must be JSON itself.
QByteArray withExcel(const QByteArray &excel)
{
    return QByteArray("{\"format\": \"tarnquillo-export-options\", \"version\": 1, \"excel\": ") +
           excel + '}';
}
} // namespace

// One slot loads a good file and compares the fields, the other feeds one bad value per row and
// checks both the message and the untouched options.
class TestExportOptionsFile : public QObject {
    Q_OBJECT
private slots:
    // Keeps the results independent of the machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void fontsAndTextsAreReadBack()
    {
        QTemporaryDir dir;
        const QString path = writeFile(
            dir, "{\"format\": \"tarnquillo-export-options\", \"version\": 1, \"kind\": \"csv\", "
                 "\"openFileAfterExport\": false, \"userFormats\": [\"RPM=0\"], "
                 "\"formats\": {\"float\": \"0.0\"}, \"excel\": {\"pageHeader\": \"Run 2\", "
                 "\"defaultFont\": {\"name\": \"Courier\", \"size\": 409, \"italic\": true, "
                 "\"color\": \"#ff0080\"}}}");
        ExportOptions o;
        QString error;
        QVERIFY2(loadExportOptions(path, o, &error), qPrintable(error));
        QCOMPARE(o.kind, ExportKind::CSV);
        QCOMPARE(o.settings.showFile, false);
        QCOMPARE(o.settings.userFormats, QStringList{"RPM=0"});
        QCOMPARE(o.settings.floatFormat, QStringLiteral("0.0"));
        QCOMPARE(o.settings.pageHeader, QStringLiteral("Run 2"));
        QCOMPARE(o.settings.defaultFont.name, QStringLiteral("Courier"));
        // 409 is the largest size allowed, so this also checks that the upper limit itself is
        // accepted.
        QCOMPARE(o.settings.defaultFont.size, 409);
        QCOMPARE(o.settings.defaultFont.italic, true);
        // The file gives this font no "bold" key, so the default stays although its other keys are
        // read.
        QCOMPARE(o.settings.defaultFont.bold, false);
        // Lower-case hex digits are accepted, and the digits are taken in the order RRGGBB.
        QCOMPARE(o.settings.defaultFont.color, std::optional<ColorRgb>(0xFF0080));
        QCOMPARE(o.settings.rowHeaderFont.size, 10); // not in the file: kept
    }

    void badValuesAreRefusedWithTheirKey_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // after "PATH: "
        // 2147483647 points once overflowed the writer's 1/20 points.
        QTest::newRow("huge font size")
            << withExcel(R"({"defaultFont": {"size": 2147483647}})")
            << "\"excel.defaultFont.size\" must be a whole number from 1 to 409, not 2147483647.";
        QTest::newRow("zero font size") << withExcel(R"({"rowHeaderFont": {"size": 0}})")
                                        << "\"excel.rowHeaderFont.size\" must be a whole number "
                                           "from 1 to 409, not 0.";
        QTest::newRow("negative font size") << withExcel(R"({"defaultFont": {"size": -12}})")
                                            << "\"excel.defaultFont.size\" must be a whole "
                                               "number from 1 to 409, not -12.";
        // A fraction is refused, not cut down to 10.
        QTest::newRow("fractional font size")
            << withExcel(R"({"defaultFont": {"size": 10.5}})")
            << "\"excel.defaultFont.size\" must be a whole number from 1 to 409, not 10.5.";
        // A number written as text is not converted, and the message shows it in quotes to make
        // the difference visible.
        QTest::newRow("font size as text")
            << withExcel(R"({"defaultFont": {"size": "12"}})")
            << "\"excel.defaultFont.size\" must be a whole number from 1 to 409, not \"12\".";
        // Seven digits: the value is one above FFFFFF, the largest colour that six digits can
        // hold.
        QTest::newRow("colour out of range")
            << withExcel("{\"defaultFont\": {\"color\": \"#1000000\"}}")
            << "\"excel.defaultFont.color\" must be a colour #RRGGBB, not \"#1000000\".";
        // The number 1 is not taken for true.
        QTest::newRow("bold as number") << withExcel(R"({"defaultFont": {"bold": 1}})")
                                        << "\"excel.defaultFont.bold\" must be true or false.";
        // The value is wrong one level higher here, so the key named is the font's and not that of
        // a member.
        QTest::newRow("font not an object")
            << withExcel(R"({"defaultFont": 12})") << "\"excel.defaultFont\" must be an object.";
        // These rows bypass withExcel() because their keys lie outside "excel". They also have no
        // "version", and the message is still about the bad value.
        QTest::newRow("header not a list")
            << QByteArray(R"({"format": "tarnquillo-export-options", "header": "Run"})")
            << "\"header\" must be a list of texts.";
        // One element of the wrong type is enough to refuse the list, and the key named is the
        // list's.
        QTest::newRow("a field that is no text")
            << QByteArray(R"({"format": "tarnquillo-export-options", "exportedFields": [1]})")
            << "\"exportedFields\" must be a list of texts.";
        QTest::newRow("format not a text")
            << QByteArray(R"({"format": "tarnquillo-export-options", "formats": {"float": 3}})")
            << "\"formats.float\" must be a text.";
    }
    void badValuesAreRefusedWithTheirKey()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = writeFile(dir, json);
        ExportOptions o;
        // Set to something other than the default, so that options reset by a failed load would be
        // told apart from options left alone.
        o.settings.header = QStringList{"kept"};
        QString why;
        QVERIFY(!loadExportOptions(path, o, &why));
        // The whole message is compared, with the path in front, so a change of wording in the
        // loader must be made in the table above as well.
        QCOMPARE(why, path + QStringLiteral(": ") + error);
        // 10 is the size both fonts start with, so a refused size must not have been stored in
        // either.
        QCOMPARE(o.settings.defaultFont.size, 10);
        QCOMPARE(o.settings.rowHeaderFont.size, 10);
        QCOMPARE(o.settings.header, QStringList{"kept"});
    }
};

QTEST_GUILESS_MAIN(TestExportOptionsFile)
#include "tst_ExportOptionsFile.moc"
