// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/FullDisk.h"

#include "common/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tq;
#ifdef TQ_TEST_FULL_DISK
using tq::test::FullDisk;
#endif

namespace {

// The fallback text differs from each content the tests below expect, so a missing or unreadable
// file fails the comparison instead of passing for an empty one.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Sets up the old file with plain QFile, so the starting state does not depend on SaveFile. The
// file is closed when `f` goes out of scope, before the caller goes on to save over it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Each test works in a temporary folder of its own and checks what is left on the disk, not just
// the returned values: the content of the target and, in most cases, the list of files in the
// folder, where a leftover temporary file would show up as an extra name.
class TestSaveFile : public QObject {
    Q_OBJECT
private slots:
    void aFileWrittenInFullReplacesTheOldOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.txt");
        QVERIFY(writeFile(path, "old"));
        QString cause;
        QVERIFY(saveWholeFile(path, "new text\n", &cause));
        QCOMPARE(contentOf(path), QByteArray("new text\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.txt"});
    }

    // Unix only: Windows has no file-size limit to make a disk fill up.
#ifdef TQ_TEST_FULL_DISK
    // The writes of each case end in a small one that the file's buffer takes in and only the
    // last flush sends to the disk: that flush fails, and QSaveFile alone would still commit.
    void aFullDiskKeepsTheOldFileAndNamesTheCause_data()
    {
        QTest::addColumn<QList<int>>("writes");
        QTest::addColumn<bool>("throughDevice");
        QTest::addColumn<int>("limit");
        QTest::newRow("one small write") << QList<int>{1000} << false << 512;
        // 60000 bytes fit under the limit of 65536; the next 10000 would bring the file to 70000,
        // so only the second write crosses it.
        QTest::newRow("a large write then a small one")
            << QList<int>{60000, 10000} << false << 65536;
        QTest::newRow("streamed through the device") << QList<int>{60000, 10000} << true << 65536;
        // 40 writes of 100 bytes make 4000, past the limit of 3000, though no single write comes
        // near it.
        QTest::newRow("many small writes") << QList<int>(40, 100) << true << 3000;
    }
    void aFullDiskKeepsTheOldFileAndNamesTheCause()
    {
        QFETCH(QList<int>, writes);
        QFETCH(bool, throughDevice);
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath("log.TLG");
        QVERIFY(writeFile(path, "the good old file"));

        // Starts as true, so the check below passes only if commit() really returned false.
        bool committed = true;
        QString cause;
        {
            // The limit holds for the whole process, so it is confined to this block. `file` is
            // declared after `disk` and is therefore destroyed first, with the limit still in
            // force: its cleanup has to work on the full disk too.
            FullDisk disk{rlim_t(limit)};
            QVERIFY(disk.ok());
            SaveFile file(path);
            QVERIFY(file.open());
            for (int n : writes) {
                const QByteArray bytes(n, 'x');
                // Writing to the device goes around SaveFile::write(), and the result is dropped,
                // so commit() has to notice the failure by itself.
                if (throughDevice)
                    (void)file.device().write(bytes);
                else if (!file.write(bytes))
                    break;
            }
            // Reached after a failed write as well: commit() must refuse then too, not only when
            // its own flush fails.
            committed = file.commit();
            cause = file.errorString();
        }
        QVERIFY(!committed);
        QCOMPARE(cause, QString::fromLatin1(tq::test::kFileTooLarge));
        QCOMPARE(contentOf(path), QByteArray("the good old file"));
        // Hidden files are listed too, so a temporary file with a leading dot cannot go unnoticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"log.TLG"});
    }

    void aWholeFileOnAFullDiskGivesTheCause()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("notes.json");
        QVERIFY(writeFile(path, "{}"));
        QString cause;
        bool saved = true;
        {
            // 300 bytes against a limit of 100, this time through the one-call helper, which has
            // to pass the cause out through its pointer.
            FullDisk disk(100);
            saved = saveWholeFile(path, QByteArray(300, 'n'), &cause);
        }
        QVERIFY(!saved);
        QCOMPARE(cause, QString::fromLatin1(tq::test::kFileTooLarge));
        QCOMPARE(contentOf(path), QByteArray("{}"));
    }
#endif

    void aFileNotCommittedLeavesTheTargetAsItWas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.txt");
        QVERIFY(writeFile(path, "old"));
        {
            // First way to abandon a file: it goes out of scope with neither commit() nor
            // cancel().
            SaveFile file(path);
            QVERIFY(file.open());
            QVERIFY(file.write("half of it"));
        }
        {
            SaveFile file(path);
            QVERIFY(file.open());
            QVERIFY(file.write("the other half"));
            // Second way: after cancel(), a later commit() must return false and leave the target
            // alone, even though the write before it succeeded.
            file.cancel();
            QVERIFY(!file.commit());
        }
        QCOMPARE(contentOf(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
    }

    void aFileThatCannotBeCreatedSaysWhy()
    {
        QTemporaryDir dir;
        // The temporary folder exists but the folders below it do not, so this passes only if
        // open() reports the missing path rather than creating it.
        SaveFile file(dir.filePath("no/such/folder/a.txt"));
        QVERIFY(!file.open());
        // The system's words: "No such file or directory" on Linux, "Path not found." on
        // Windows.
#ifdef Q_OS_WIN
        const char *cause = "Path not found";
#else
        const char *cause = "No such file or directory";
#endif
        QVERIFY2(file.errorString().contains(cause), qPrintable(file.errorString()));
    }

    void aUniqueFileGetsAnUnguessableNameOfItsOwn()
    {
        QTemporaryDir dir;
        const QString pattern = QStringLiteral("tarnquillo-20270102-101010-XXXXXX.tlg");
        QStringList names;
        // Both rounds use the same pattern, so the names can differ only in what replaces the
        // XXXXXX.
        for (int i = 0; i < 2; ++i) {
            SaveFile file = SaveFile::createUnique(dir.path(), pattern);
            QVERIFY(file.open());
            QVERIFY(file.write("rows"));
            QVERIFY(file.commit());
            names << file.fileName();
        }
        QCOMPARE(names.size(), 2);
        QVERIFY(names.at(0) != names.at(1));
        for (const QString &name : names) {
            const QFileInfo info(name);
            QCOMPARE(info.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
            QVERIFY(info.fileName().startsWith("tarnquillo-20270102-101010-"));
            QVERIFY(info.fileName().endsWith(".tlg"));
            QVERIFY(!info.fileName().contains("XXXXXX"));
            // isFile() follows links and is true for a link to a file, hence the separate
            // isSymLink() check.
            QVERIFY(info.isFile() && !info.isSymLink());
#ifndef Q_OS_WIN // Windows keeps access in the folder's access lists, not in mode bits
            // The mask keeps just the read bits of group and others: mode 0600 gives 0 and passes,
            // 0644 leaves both bits set and fails.
            QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
#endif
            QCOMPARE(contentOf(name), QByteArray("rows"));
        }
    }

    void aUniqueFileNeverWritesThroughALink()
    {
        // With no random part the name is the pattern itself, so a planted link is met: the
        // file must then fail to be created, never write through the link.
        QTemporaryDir dir;
        const QString victim = dir.filePath("victim");
        QVERIFY(writeFile(victim, "precious"));
        QVERIFY(QFile::link(victim, dir.filePath("planted.tlg")));
        SaveFile file = SaveFile::createUnique(dir.path(), QStringLiteral("planted.tlg"));
        // Two outcomes are accepted: open() fails, or it succeeds under a name other than the
        // link's. The check of the victim after this block applies to both.
        if (file.open()) {
            QVERIFY(file.write("log rows"));
            QVERIFY(file.commit());
            QVERIFY(file.fileName() != dir.filePath("planted.tlg"));
        }
        QCOMPARE(contentOf(victim), QByteArray("precious"));
    }

    // Unix only: Windows has no file-size limit to make a disk fill up.
#ifdef TQ_TEST_FULL_DISK
    void aUniqueFileThatFailsLeavesNothing()
    {
        QTemporaryDir dir;
        {
            FullDisk disk(100);
            SaveFile file = SaveFile::createUnique(dir.path(), QStringLiteral("x-XXXXXX.tlg"));
            QVERIFY(file.open());
            (void)file.write(QByteArray(300, 'r'));
            QVERIFY(!file.commit());
            QCOMPARE(file.errorString(), QString::fromLatin1(tq::test::kFileTooLarge));
        }
        // There was no earlier file here, so the folder must end up empty: neither a temporary
        // file nor an empty one under the unique name may stay behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
#endif
};

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_SaveFile.moc"
