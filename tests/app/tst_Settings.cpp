// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommsSettings.h"
#include "app/DMTarn1.h"
#include "app/IniFile.h"
#include "app/StartupSettings.h"
#include "link/TarnComPort.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tq;

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file is opened without the Text flag, so CR LF and byte order marks reach the disk
    // exactly as given. It is flushed and closed when f goes out of scope, before the caller reads
    // it.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Qt Test calls initTestCase before the other slots, so test mode is on before a test asks for the
// per-user folder. A slot ending in _data fills the table for the slot of the same name, which
// then runs once per row.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // The per-user folder is a test folder, never the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // With no file the start is silent: port 1, both units 0, 19200 baud, an unopened port and no
    // warning. Reading must not create the file either.
    void missingFileGivesDefaultsAndCreatesNothing()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("TARNQUILLO.INI");
        TDMTarn1 dm(dir.path(), ini);
        QCOMPARE(dm.Startup().comPort, 1);
        QCOMPARE(dm.TemperatureUnit(), 0);
        QCOMPARE(dm.PressureUnit(), 0);
        QCOMPARE(dm.ComPort1()->BaudRate(), 19200);
        QCOMPARE(dm.ComPort1()->ComPortNum(), 1);
        QVERIFY(!dm.ComPort1()->ComPortOpen());
        QCOMPARE(dm.ComPort1()->OperdationMode(), omDatalogger);
        QVERIFY(!dm.ComPort1()->GaugesActive());
        QVERIFY(!dm.ComPort1()->UnitAttached());
        QVERIFY(dm.Startup().warning.isEmpty());
        QVERIFY(dm.Startup().device.isEmpty());
        QCOMPARE(dm.ProgramFolder(), QDir::toNativeSeparators(dir.path()));
        QVERIFY(!QFile::exists(ini));
        // The global accessor has to return the module that was just constructed.
        QCOMPARE(DMTarn1(), &dm);
    }

    void startupValuesAreReadWhateverTheLetterCase_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("temp");
        QTest::addColumn<int>("press");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("warned");
        // The file asks for 9600 baud, yet the link is expected at 19200 further down: Baud does
        // not reach it at startup.
        QTest::newRow("as the setup window writes")
            << QByteArray("[COMMS]\r\nBaud=9600\r\nComport=3\r\nParity=pOdd\r\nStopbit=1\r\n"
                          "DataBits=7\r\n[APPLICATION]\r\nTemp=2\r\nPress=3\r\n")
            << 3 << 2 << 3 << QString() << false;
        // Line ends are bare LF here and Press is missing, so the pressure unit falls back to 0.
        QTest::newRow("capitals") << QByteArray("[comms]\nCOMPORT=4\n[Application]\nTEMP=1\n") << 4
                                  << 1 << 0 << QString() << false;
        // Blanks around the key and the value are dropped, so the port is 7.
        QTest::newRow("ComPort") << QByteArray("[Comms]\n ComPort = 7 \n") << 7 << 0 << 0
                                 << QString() << false;
        QTest::newRow("device key") << QByteArray("[COMMS]\nComport=2\nDevice=/dev/ttyUSB0\n") << 2
                                    << 0 << 0 << QString("/dev/ttyUSB0") << false;
        // COM3 is not a number, so the port becomes 1 with a warning, while Temp=1 and Press=2
        // after it are still taken.
        QTest::newRow("bad port still reads the rest")
            << QByteArray("[COMMS]\nComport=COM3\n[APPLICATION]\nTemp=1\nPress=2\n") << 1 << 1 << 2
            << QString() << true;
        // Unlike a bad port, a bad or empty display unit becomes 0 without a warning.
        QTest::newRow("bad display values default")
            << QByteArray("[APPLICATION]\nTemp=hot\nPress=\n") << 1 << 0 << 0 << QString() << false;
    }
    void startupValuesAreReadWhateverTheLetterCase()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString ini = dir.filePath("TARNQUILLO.INI");
        writeFile(ini, content);
        const StartupSettings s = readStartupSettings(dir.path(), ini);
        QTEST(s.comPort, "port");
        QTEST(s.temperatureUnit, "temp");
        QTEST(s.pressureUnit, "press");
        QTEST(s.device, "device");
        QFETCH(bool, warned);
        QCOMPARE(!s.warning.isEmpty(), warned);
        // The text can be fixed here because just one row warns, the one with COM3.
        if (warned)
            QCOMPARE(s.warning,
                     QString("Invalid port number \"COM3\" in the settings file; using port 1."));
        QCOMPARE(s.programFolder, QDir::toNativeSeparators(dir.path()));

        // The data module hands the port to its link, which stays closed at 19200 baud.
        TDMTarn1 dm(dir.path(), ini);
        QCOMPARE(dm.ComPort1()->ComPortNum(), s.comPort);
        QCOMPARE(dm.ComPort1()->SerialPort()->devicePath(), s.device);
        QCOMPARE(dm.ComPort1()->BaudRate(), 19200);
        QVERIFY(!dm.ComPort1()->ComPortOpen());
    }

    // Writing COMMS/Comport finds the ComPort line under [comms] and replaces it in the caller's
    // spelling, while the section header keeps its own. Baud is new, so it goes after the last
    // filled line of the section, ahead of the blank line. APPLICATION does not exist yet and is
    // added at the end. Comments, unknown keys and CR LF line ends stay.
    void writingKeepsOtherLinesAndMatchesKeysWithoutCase()
    {
        IniFile ini;
        ini.setText("; tuner's notes\r\n[comms]\r\nComPort=2\r\nExtra=x\r\n\r\n[Other]\r\nA=1\r\n");
        ini.writeString("COMMS", "Comport", "5");
        ini.writeString("COMMS", "Baud", "19200");
        ini.writeInteger("APPLICATION", "Temp", 1);
        QCOMPARE(ini.text(), QString("; tuner's notes\r\n[comms]\r\nComport=5\r\nExtra=x\r\n"
                                     "Baud=19200\r\n\r\n[Other]\r\nA=1\r\n[APPLICATION]\r\n"
                                     "Temp=1\r\n"));
        QCOMPARE(ini.readInteger("application", "TEMP", 0), 1);
        QCOMPARE(ini.readString("Other", "a", ""), QString("1"));
        // Lookups stay within their section: Comport exists, but under [comms].
        QVERIFY(!ini.contains("Other", "Comport"));
    }

    // A carriage return ending a line is part of its line end, not of its text: a file whose
    // last line ends in a lone one must not turn every line end into CR LF when it is saved.
    void writtenTextReadsBackAsTheSameLines_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("written");
        // The other lines end in LF, so the last one must be written with LF too, and its carriage
        // return is dropped.
        QTest::newRow("lone carriage return at the end") << "[COMMS]\nComport=2\nDev0\r"
                                                         << "[COMMS]\nComport=2\nDev0\n";
        // Both carriage returns belong to the line end, so x=1 comes back with a single CR LF.
        QTest::newRow("two carriage returns before a line feed") << "[A]\r\nx=1\r\r\n"
                                                                 << "[A]\r\nx=1\r\n";
        QTest::newRow("carriage return inside a line is kept") << "a\rb\n"
                                                               << "a\rb\n";
    }
    void writtenTextReadsBackAsTheSameLines()
    {
        QFETCH(QString, content);
        IniFile ini;
        ini.setText(content);
        QTEST(ini.text(), "written");
        // Text that has been written once must be stable: reading and writing it again changes
        // nothing.
        IniFile again;
        again.setText(ini.text());
        QCOMPARE(again.text(), ini.text());
    }

    void saveReplacesTheFileWholeAndFailsCleanly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("TARNQUILLO.INI");
        IniFile ini(path);
        ini.writeString("COMMS", "Comport", "2");
        QVERIFY(ini.save());
        // A second object reads from disk, so the value cannot come from the memory of the one
        // that saved it.
        IniFile back(path);
        QVERIFY(back.load());
        QCOMPARE(back.readString("COMMS", "Comport", "1"), QString("2"));

        // A folder that cannot exist: its parent is a file.
        writeFile(dir.filePath("plain"), "x");
        IniFile nowhere(dir.filePath("plain/folder/TARNQUILLO.INI"));
        nowhere.writeString("COMMS", "Comport", "2");
        QString error;
        QVERIFY(!nowhere.save(&error));
        QVERIFY(!error.isEmpty());
    }

    // Each file says port 3 in a way that would be read if the file could be.
    void aSettingsFileThatCannotBeReadIsNamedWithTheReason_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a folder of that name
        QTest::addColumn<QString>("why");
        const QByteArray text = "[COMMS]\r\nComport=3\r\n";
        QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2), nuls;
        // Widens each ASCII character to two bytes: '[' becomes 5B 00 in little-endian order and
        // 00 5B in big-endian order. The nuls variant has the little-endian bytes without a mark
        // in front, so only its NUL bytes give it away.
        for (char c : text) {
            utf16le += QByteArray(1, c) + QByteArray(1, '\0');
            utf16be += QByteArray(1, '\0') + QByteArray(1, c);
            nuls += QByteArray(1, c) + QByteArray(1, '\0');
        }
        QTest::newRow("UTF-16 little-endian")
            << utf16le << "it is UTF-16 text; save it as UTF-8 text";
        QTest::newRow("UTF-16 big-endian") << utf16be << "it is UTF-16 text; save it as UTF-8 text";
        QTest::newRow("UTF-16 without a mark") << nuls << "it holds NUL bytes, so it is not text";
        QTest::newRow("a folder") << QByteArray() << "it is a folder";
    }
    void aSettingsFileThatCannotBeReadIsNamedWithTheReason()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString ini = dir.filePath("TARNQUILLO.INI");
        // A folder under the settings file's name exists but cannot be read as a file, which is a
        // different case from a missing file.
        if (content.isEmpty())
            QVERIFY(QDir().mkpath(ini));
        else
            writeFile(ini, content);
        const StartupSettings s = readStartupSettings(dir.path(), ini);
        // Port 1 rather than 3 shows that nothing was picked up from the refused file.
        QCOMPARE(s.comPort, 1);
        QCOMPARE(s.warning, QStringLiteral("The settings file \"%1\" was not read: %2. The "
                                           "default settings are used.")
                                .arg(QDir::toNativeSeparators(ini), why));
        // The setup window's save does not replace it with its keys alone.
        QString error;
        // Saving would otherwise start from empty text and lose whatever the unreadable file
        // holds. The error repeats the reason given when reading.
        QVERIFY(!writeCommsSettings(ini, CommsSettings{}, &error));
        QCOMPARE(error, QStringLiteral("it was not read (%1), so it is not replaced").arg(why));
        // The bytes must be the same after the refused save. The folder row has no content to
        // compare.
        if (!content.isEmpty()) {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content);
        }
    }

    void aUtf8ByteOrderMarkIsSkipped()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("TARNQUILLO.INI");
        // If the three mark bytes were kept, the first line would not read as the [COMMS] header
        // and the port would fall back to 1. The hex escape ends at the bracket, which is not a
        // hex digit.
        writeFile(ini, "\xEF\xBB\xBF[COMMS]\r\nComport=3\r\n");
        const StartupSettings s = readStartupSettings(dir.path(), ini);
        QCOMPARE(s.comPort, 3);
        QVERIFY(s.warning.isEmpty());
    }

    // A missing file passes silently at a normal start, but one the user named gets a warning.
    // Once it exists, even with just a section header, the warning is empty.
    void aNamedSettingsFileThatDoesNotExistIsSaid()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("mine.ini");
        QCOMPARE(namedSettingsFileWarning(ini),
                 QStringLiteral("The settings file \"%1\" was not read: it does not exist. The "
                                "default settings are used.")
                     .arg(QDir::toNativeSeparators(ini)));
        writeFile(ini, "[COMMS]\n");
        QCOMPARE(namedSettingsFileWarning(ini), QString());
    }

    void settingsFileFallsBackToTheUserFolderWhenTheProgramFolderIsReadOnly()
    {
        QTemporaryDir dir;
        // The folder is writable and neither place has a file yet, so the path beside the program
        // is chosen. Read-only folders are covered by the table that follows.
        QCOMPARE(settingsFileNameFor(dir.path()), dir.filePath("TARNQUILLO.INI"));
    }

    void perUserFileWinsThenTheFileBesideTheProgram_data()
    {
        QTest::addColumn<bool>("userExists");
        QTest::addColumn<bool>("besideExists");
        QTest::addColumn<bool>("programFolderWritable");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("save");
        // Names: "user" is the per-user file, "beside" the one beside the executable.
        QTest::newRow("none, writable") << false << false << true << "beside"
                                        << "beside";
        QTest::newRow("none, read-only") << false << false << false << "user"
                                         << "user";
        QTest::newRow("beside, writable") << false << true << true << "beside"
                                          << "beside";
        // The one row where the two paths differ: settings are read beside the program, but a save
        // has to go to the user folder.
        QTest::newRow("beside, read-only") << false << true << false << "beside"
                                           << "user";
        QTest::newRow("user, writable") << true << false << true << "user"
                                        << "user";
        // An existing per-user file wins even when the program folder could be written.
        QTest::newRow("both, writable") << true << true << true << "user"
                                        << "user";
        QTest::newRow("both, read-only") << true << true << false << "user"
                                         << "user";
    }
    void perUserFileWinsThenTheFileBesideTheProgram()
    {
        QFETCH(bool, userExists);
        QFETCH(bool, besideExists);
        QFETCH(bool, programFolderWritable);
        QFETCH(QString, read);
        QFETCH(QString, save);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("program"));
        const QString program = dir.filePath("program");
        const QString user = dir.filePath("user"); // made by the first save, not before
        const QString besideFile = program + "/TARNQUILLO.INI";
        const QString userFile = user + "/TARNQUILLO.INI";
        if (besideExists)
            writeFile(besideFile, "[COMMS]\r\nComport=3\r\n");
        if (userExists) {
            QVERIFY(QDir(dir.path()).mkpath("user"));
            writeFile(userFile, "[COMMS]\r\nComport=4\r\n");
        }
        // The writability check is injected so that the rule is tested for root too.
        const auto writable = [&](const QString &folder) {
            return folder == program ? programFolderWritable : true;
        };
        const SettingsFiles files = settingsFilesFor(program, user, writable);
        const auto path = [&](const QString &which) {
            return which == "user" ? userFile : besideFile;
        };
        QCOMPARE(files.read, path(read));
        QCOMPARE(files.save, path(save));
        const int port = readStartupSettings(program, files.read).comPort;
        // Each file carries its own port, 4 for the user's and 3 for the one beside the program,
        // so the port proves which was read. With neither file the default 1 remains.
        QCOMPARE(port, userExists ? 4 : besideExists ? 3 : 1);
    }
    void theUserFileWinsOnceItExists()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("TARNQUILLO.INI"), "[COMMS]\nComport=2\n");
        QCOMPARE(settingsFileNameFor(dir.path()), dir.filePath("TARNQUILLO.INI"));
        const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(QDir().mkpath(config));
        const QString user = QDir(config).filePath("TARNQUILLO.INI");
        writeFile(user, "[COMMS]\nComport=3\n");
        // The result is kept and the file removed before the check, since a failing QVERIFY
        // returns at once. A file left behind would be found by the next run and change what
        // settingsFileNameFor returns.
        const bool wins = settingsFileNameFor(dir.path()) == user;
        QFile::remove(user);
        QVERIFY(wins);
        // A save goes where the file is read from when that folder can be written.
        QCOMPARE(settingsSaveFileName(dir.filePath("TARNQUILLO.INI")),
                 dir.filePath("TARNQUILLO.INI"));
    }
};

// QStandardPaths and the file classes need no display, so the test runs under a QCoreApplication.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_Settings.moc"
