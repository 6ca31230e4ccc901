// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfigRig.h"

#include "ui/config/frmAppSetup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace configtest;
using tq::testing::ScriptedPrompts;

namespace {
// Drives the application setup window against a settings file in a temporary folder and compares
// the saved file byte for byte. A typical test writes a file or leaves it missing, shows the
// window, changes lists, presses OK and reads the file back. The file has to be written before the
// window is shown, because showing is what loads it. Other tests cover refusals, closing without
// saving, a failed save and reopening the link on the chosen port.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failure here leaves only this helper; the calling test is marked as failed but may run on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The window holds on to the data module and the prompts, so it is declared after both and
// destroyed before them.
struct Window {
    Rig rig;
    ScriptedPrompts prompts;
    std::unique_ptr<TfrmAppSetup> dlg;
    Window() { dlg = std::make_unique<TfrmAppSetup>(*rig.dm, prompts); }
    QString file() const { return rig.dm->SettingsFileName(); }
    QComboBox *list(const char *name) const { return dlg->findChild<QComboBox *>(name); }
    QStringList shown() const
    {
        QStringList out;
        for (const char *name : {"ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5"})
            out << (list(name)->currentIndex() < 0 ? QStringLiteral("<none>")
                                                   : list(name)->currentText());
        return out;
    }
    void ok() { dlg->findChild<QPushButton *>("OKButton")->click(); }
};
} // namespace

class TestAppSetup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinEnvironment(); }

    void theAirFuelChoiceIsSavedUnderKeysOfItsOwn_data()
    {
        QTest::addColumn<int>("shownAs");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QByteArray>("keys"); // "" = refused with a message
        // Only the number in front of the bracket is stored: "9.77 (E85)" is saved as 9.77.
        QTest::newRow("lambda for E85")
            << 1 << "9.77 (E85)" << QByteArray("AirFuel=Lambda\nStoich=9.77\n");
        QTest::newRow("lambda for methanol")
            << 1 << "6.47 (methanol)" << QByteArray("AirFuel=Lambda\nStoich=6.47\n");
        QTest::newRow("lambda at a typed ratio")
            << 1 << "12.5" << QByteArray("AirFuel=Lambda\nStoich=12.5\n");
        // "E85" contains digits but does not start with a number, so it is refused and not read as
        // 85.
        QTest::newRow("a ratio that is no number") << 1 << "E85" << QByteArray();
        QTest::newRow("a ratio of zero") << 1 << "0" << QByteArray();
    }
    void theAirFuelChoiceIsSavedUnderKeysOfItsOwn()
    {
        QFETCH(int, shownAs);
        QFETCH(QString, ratio);
        QFETCH(QByteArray, keys);
        Window w;
        w.dlg->show();
        QCOMPARE(w.list("AirFuelCombo")->currentText(), QStringLiteral("AFR"));
        QCOMPARE(w.list("StoichCombo")->currentText(), QStringLiteral("14.7 (petrol)"));
        // Index 0 is AFR and index 1 is Lambda. The two checks above pin the starting choice, for
        // which the default file gets neither of the two keys.
        w.list("AirFuelCombo")->setCurrentIndex(shownAs);
        w.list("StoichCombo")->setCurrentText(ratio);
        w.ok();
        if (keys.isEmpty()) {
            QCOMPARE(w.prompts.notices,
                     QStringList{QStringLiteral("The stoichiometric ratio must be a number above "
                                                "0, not \"%1\".")
                                     .arg(ratio)});
            // A refusal leaves the window open for another try and does not create the file.
            QVERIFY(w.dlg->isVisible());
            QVERIFY(!QFile::exists(w.file()));
            return;
        }
        // The link and unit keys come first with their defaults, and the two new keys end the
        // [APPLICATION] section.
        QCOMPARE(readFile(w.file()), QByteArray("[COMMS]\nBaud=9600\nComport=1\nParity=pNone\n"
                                                "Stopbit=1\nDataBits=8\n[APPLICATION]\nTemp=0\n"
                                                "Press=0\n") +
                                         keys);
        // Shown again as saved; AFR chosen later keeps the keys, now saying AFR.
        w.dlg->show();
        QCOMPARE(w.list("AirFuelCombo")->currentText(), QStringLiteral("Lambda"));
        w.list("AirFuelCombo")->setCurrentIndex(0);
        w.ok();
        // The key is rewritten and not removed, so a file that once had the choice keeps stating
        // it.
        QVERIFY(readFile(w.file()).contains("AirFuel=AFR\n"));
        QVERIFY(!w.dlg->airFuel().lambda);
    }

    void aMissingFileShowsTheDefaultsAndOkCreatesIt()
    {
        Window w;
        w.dlg->show();
        QCOMPARE(w.shown(), (QStringList{"9600", "1", "pNone", "1", "8"}));
        QCOMPARE(w.dlg->TempIndex(), 0);
        QCOMPARE(w.dlg->PressIndex(), 0);
        // Showing the defaults must not create the file; only OK does.
        QVERIFY(!QFile::exists(w.file()));
        QVERIFY(w.dlg->findChild<QLabel *>("SettingsFileLine")
                    ->text()
                    .contains(QDir::toNativeSeparators(w.file())));
        w.ok();
        QCOMPARE(w.dlg->result(), int(QDialog::Accepted));
        QCOMPARE(readFile(w.file()), QByteArray("[COMMS]\nBaud=9600\nComport=1\nParity=pNone\n"
                                                "Stopbit=1\nDataBits=8\n[APPLICATION]\nTemp=0\n"
                                                "Press=0\n"));
        // Saving the defaults creates a file but changes nothing about the link, so there is no
        // reason to reopen it.
        QVERIFY(!w.dlg->linkSettingsChanged());
    }

    // Each row gives a stored file, the lists and indexes it should show, and the exact file after
    // OK. Existing lines keep their place, missing keys go to the end of their section, and a
    // missing section goes to the end of the file.
    void storedValuesAreShownAndWrittenBack_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("temp");
        QTest::addColumn<int>("press");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("capital pNone")
            << QByteArray("[COMMS]\nParity=PNONE\n") << QStringList{"9600", "1", "pNone", "1", "8"}
            << 0 << 0
            << QByteArray("[COMMS]\nParity=pNone\nBaud=9600\nComport=1\nStopbit=1\nDataBits=8\n"
                          "[APPLICATION]\nTemp=0\nPress=0\n");
        // Values beyond the list are pulled to its nearest end: 7 becomes 2 and -5 becomes -1,
        // which means no selection. The corrected values are what OK saves.
        QTest::newRow("Temp 7, Press -5")
            << QByteArray("[APPLICATION]\nTemp=7\nPress=-5\n")
            << QStringList{"9600", "1", "pNone", "1", "8"} << 2 << -1
            << QByteArray("[APPLICATION]\nTemp=2\nPress=-1\n[COMMS]\nBaud=9600\nComport=1\n"
                          "Parity=pNone\nStopbit=1\nDataBits=8\n");
        // -1 is itself a valid stored value and survives the round trip.
        QTest::newRow("Temp -1") << QByteArray("[APPLICATION]\nTemp=-1\nPress=3\n")
                                 << QStringList{"9600", "1", "pNone", "1", "8"} << -1 << 3
                                 << QByteArray("[APPLICATION]\nTemp=-1\nPress=3\n[COMMS]\n"
                                               "Baud=9600\nComport=1\nParity=pNone\nStopbit=1\n"
                                               "DataBits=8\n");
        // Neither value may be lost because a list lacks it. The key is found as ComPort and
        // rewritten as Comport, while the comment line stays where it was.
        QTest::newRow("port 16 and 38400 baud are kept")
            << QByteArray("[COMMS]\nBaud=38400\nComPort=16\n; chosen by hand\n")
            << QStringList{"38400", "16", "pNone", "1", "8"} << 0 << 0
            << QByteArray("[COMMS]\nBaud=38400\nComport=16\n; chosen by hand\nParity=pNone\n"
                          "Stopbit=1\nDataBits=8\n[APPLICATION]\nTemp=0\nPress=0\n");
        // Keys and values are matched without regard to case and rewritten in the usual spelling;
        // the section names keep the spelling found in the file.
        QTest::newRow("unchanged, in other letter cases")
            << QByteArray("[comms]\nBAUD=19200\ncomport=3\nparity=podd\nstopbit=0\ndatabits=7\n"
                          "[application]\ntemp=1\npress=3\n")
            << QStringList{"19200", "3", "pOdd", "0", "7"} << 1 << 3
            << QByteArray("[comms]\nBaud=19200\nComport=3\nParity=pOdd\nStopbit=0\nDataBits=7\n"
                          "[application]\nTemp=1\nPress=3\n");
    }
    void storedValuesAreShownAndWrittenBack()
    {
        QFETCH(QByteArray, stored);
        Window w;
        writeFile(w.file(), stored);
        w.dlg->show();
        QTEST(w.shown(), "shown");
        QTEST(w.dlg->TempIndex(), "temp");
        QTEST(w.dlg->PressIndex(), "press");
        w.ok();
        QTEST(readFile(w.file()), "saved");
    }

    void anExtraEntryLastsOneShowing()
    {
        Window w;
        writeFile(w.file(), "[COMMS]\nComport=16\n");
        w.dlg->show();
        // Port 16 is not among the list's own 15 entries, so it is added for this showing.
        QCOMPARE(w.list("ComboBox2")->count(), 16);
        w.dlg->reject();
        writeFile(w.file(), "[COMMS]\nComport=2\n");
        w.dlg->show();
        // Back to 15: the added entry must go when the window is shown again, or the list would
        // grow with each odd value.
        QCOMPARE(w.list("ComboBox2")->count(), 15);
        QCOMPARE(w.list("ComboBox2")->currentText(), QStringLiteral("2"));
    }

    void closingWithoutOkWritesNothing()
    {
        Window w;
        w.dlg->show();
        w.list("ComboBox2")->setCurrentIndex(4);
        w.dlg->reject();
        QVERIFY(!QFile::exists(w.file()));
        QVERIFY(!w.dlg->linkSettingsChanged());
    }

    void onlyTheComPortPageHasATab()
    {
        Window w;
        auto *pages = w.dlg->findChild<QTabWidget *>("PageControl1");
        // The other two pages still exist, so code that finds controls on them keeps working; only
        // their tabs are hidden.
        QCOMPARE(pages->count(), 3);
        QVERIFY(pages->isTabVisible(0));
        QVERIFY(!pages->isTabVisible(1));
        QVERIFY(!pages->isTabVisible(2));
    }

    void aNewPortReopensTheLinkThere_data()
    {
        QTest::addColumn<int>("portIndex");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("opened");
#ifdef Q_OS_WIN
        const QString third = QStringLiteral("COM3");
#else
        // These device names count from zero, so port 3 is ttyS2, while Windows calls it COM3.
        const QString third = QStringLiteral("/dev/ttyS2");
#endif
        QTest::newRow("port 3") << 2 << QString() << 3 << third;
        // The port stays at 1, so the typed device alone must count as a change, and it wins over
        // the port number when the link opens.
        QTest::newRow("device") << 0 << QStringLiteral("/dev/ttyUSB7") << 1
                                << QStringLiteral("/dev/ttyUSB7");
    }
    void aNewPortReopensTheLinkThere()
    {
        QFETCH(int, portIndex);
        QFETCH(QString, device);
        QFETCH(int, port);
        Window w;
        w.dlg->show();
        w.list("ComboBox2")->setCurrentIndex(portIndex);
        w.list("DeviceCombo")->setCurrentText(device);
        w.ok();
        QVERIFY(w.dlg->linkSettingsChanged());
        QCOMPARE(w.dlg->comPort(), port);
        QCOMPARE(w.dlg->device(), device);
        // The device must also be found by the reader used at startup, not just by this window.
        QCOMPARE(readStartupSettings(QString(), w.file()).device, device);

        QString error;
        QVERIFY(w.rig.dm->reopenLink(w.dlg->comPort(), w.dlg->device(), &error));
        QTEST(w.rig.port->openedDevices().constLast(), "opened");
        // Reopening forgets the unit, since another one may be on the new port; the next status
        // query attaches it again.
        QVERIFY(!w.rig.link()->UnitAttached());
        QString status;
        w.rig.link()->GetStatusText(2, status);
        QVERIFY(w.rig.link()->UnitAttached());
    }

    void aStoredDeviceIsShownAndKept()
    {
        Window w;
        writeFile(w.file(), "[COMMS]\nComport=2\nDevice=/dev/ttyUSB3\n");
        w.dlg->show();
        QCOMPARE(w.list("DeviceCombo")->currentText(), QStringLiteral("/dev/ttyUSB3"));
        w.ok();
        // OK must write the device back even though the user did not touch it.
        QVERIFY(readFile(w.file()).contains("Device=/dev/ttyUSB3\n"));
    }

    void aFailedSaveIsReportedAndTheWindowStaysOpen()
    {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        // The folder does not exist and cannot be made under /proc, so the save has to fail. The
        // shared Window always uses a writable folder, hence the separate data module here.
        TDMTarn1 dm(dir.path(), QStringLiteral("/proc/no-such-folder/TARNQUILLO.INI"),
                    std::make_unique<FakeSerialPort>());
        TfrmAppSetup dlg(dm, prompts);
        dlg.show();
        dlg.findChild<QPushButton *>("OKButton")->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(prompts.notices.size(), 1);
        QVERIFY(prompts.notices[0].startsWith("The settings could not be saved to "));
        // Nothing was saved, so the caller must not be told to reopen the link.
        QVERIFY(!dlg.linkSettingsChanged());
    }
};

QTEST_MAIN(TestAppSetup)
#include "tst_AppSetup.moc"
