// SPDX-License-Identifier: GPL-3.0-or-later
// Each kind of file the program writes, written over a good file on a disk that fills up:
// the writer fails, names the cause, and the good file is left as it was. A writer that went
// around the save helper (or buffered its last bytes past the commit) fails here.
#include "common/FullDisk.h"

#include "analysis/MathChannelList.h"
#include "app/CommsSettings.h"
#include "app/IniFile.h"
#include "export/ExportError.h"
#include "export/ExportOptionsFile.h"
#include "export/VExportStream.h"
#include "store/DataLogData.h"
#include "store/LogNotes.h"
#include "store/LogTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace tq;
#ifdef TQ_TEST_FULL_DISK
using tq::test::FullDisk;
#endif

namespace {

// Writes the file at path; false and the message on failure.
using Writer = std::function<bool(const QString &path, QString *error)>;

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestEveryWriter : public QObject {
    Q_OBJECT
private slots:
    // Unix only: Windows has no file-size limit to make a disk fill up.
#ifdef TQ_TEST_FULL_DISK
    void aFullDiskLeavesTheOldFileAndSaysWhy_data()
    {
        QTest::addColumn<QString>("name"); // the file written in the test folder
        QTest::addColumn<Writer>("writer");
        // The settings writers give the cause alone: the setup window names the file.
        QTest::addColumn<bool>("namesTheFile");
        QTest::newRow("log") << "run.TLG" << Writer([](const QString &path, QString *error) {
            LogTable t;
            for (int i = 0; i < 20; ++i)
                t.setInt(t.insert(), LogTable::RecordNumber, i + 1);
            t.post();
            const StoreStatus s = DataLogData().saveToFile(t, path);
            *error = s.message();
            return s.ok();
        }) << true;
        QTest::newRow("export") << "run.csv" << Writer([](const QString &path, QString *error) {
            try {
                TVExportStream out(path);
                out.WriteLine(u"RecordNumber,RPM");
                out.WriteLine(u"1,850");
                out.Close();
                return true;
            } catch (const ExportError &e) {
                *error = e.message();
                return false;
            }
        }) << true;
        QTest::newRow("markers")
            << "run.TLG.notes" << Writer([](const QString &path, QString *error) {
                   return writeLogNotes(path.chopped(6), {{1.5, QStringLiteral("knock")}}, error);
               })
            << true;
        QTest::newRow("settings file")
            << "TARNQUILLO.INI" << Writer([](const QString &path, QString *error) {
                   // The good file is read, then written back with the keys of the window.
                   return writeCommsSettings(path, CommsSettings{}, error);
               })
            << false;
        QTest::newRow("ini file") << "other.ini" << Writer([](const QString &path, QString *error) {
            IniFile ini(path);
            ini.writeString(QStringLiteral("COMMS"), QStringLiteral("Comport"),
                            QStringLiteral("3"));
            return ini.save(error);
        }) << false;
        QTest::newRow("export options")
            << "options.json" << Writer([](const QString &path, QString *error) {
                   return saveExportOptions(path, ExportOptions(), error);
               })
            << true;
        QTest::newRow("math channels")
            << "channels.json" << Writer([](const QString &path, QString *error) {
                   return saveMathChannelsFile(path, starterMathChannels(), error);
               })
            << true;
    }
    void aFullDiskLeavesTheOldFileAndSaysWhy()
    {
        QFETCH(QString, name);
        QFETCH(Writer, writer);
        QFETCH(bool, namesTheFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // A good file of its kind, written with room to spare.
        QString error;
        QVERIFY2(writer(path, &error), qPrintable(error));
        const QByteArray before = contentOf(path);
        QVERIFY(before.size() > 8);

        bool written = true;
        {
            // Less room than the file needs, more than nothing: the end does not fit.
            FullDisk disk(rlim_t(before.size() - 4));
            QVERIFY(disk.ok());
            written = writer(path, &error);
        }
        QVERIFY(!written);
        QVERIFY2(error.contains(QString::fromLatin1(tq::test::kFileTooLarge)), qPrintable(error));
        QVERIFY2(!namesTheFile || error.contains(name), qPrintable(error));
        QCOMPARE(contentOf(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }
#endif
};

QTEST_GUILESS_MAIN(TestEveryWriter)
#include "tst_EveryWriter.moc"
