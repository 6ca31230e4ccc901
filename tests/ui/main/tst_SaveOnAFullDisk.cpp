// SPDX-License-Identifier: GPL-3.0-or-later
// "Save to file" on a disk that fills up before the log's last bytes: the window says why,
// keeps the file that was there and the download unsaved, so that closing still asks.
#include "UiRig.h"

#include "common/FullDisk.h"
#include "store/LogTable.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace uitest;

class TestSaveOnAFullDisk : public QObject {
    Q_OBJECT
private slots:
    void init() { forgetUserSettings(); }

    void aFailedSaveKeepsTheOldFileAndTheDownloadUnsaved()
    {
        Rig r;
        for (int i = 0; i < 30; ++i)
            r.ecu.records << record(10 + i);
        r.window->Button4Click();
        QVERIFY(r.dm->State().LogUnsaved);
        const QString path = r.folder.filePath(QStringLiteral("run1.TLG"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QVERIFY(old.write("the last good log") == 17);
        }
        r.find<QLineEdit>("Edit1")->setText(QStringLiteral("run1"));
        r.prompts.notices.clear();
        r.prompts.answers = {true}; // overwrite
        {
            tq::test::FullDisk disk(64);
            QVERIFY(disk.ok());
            QTest::mouseClick(r.find<QPushButton>("BitBtn1"), Qt::LeftButton);
        }
        QCOMPARE(r.prompts.notices.size(), 1);
        const QString notice = r.prompts.notices.first();
        QVERIFY2(notice.contains(path) && notice.contains(tq::test::kFileTooLarge) &&
                     notice.contains(QStringLiteral("Nothing was written")),
                 qPrintable(notice));
        QVERIFY(!notice.contains(QStringLiteral("Save Complete")));
        QVERIFY(r.dm->State().LogUnsaved);
        QCOMPARE(r.dm->DataLog()->recordCount(), 31);
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the last good log"));

        // Closing still asks about the download.
        r.window->show();
        r.prompts.questions.clear();
        r.prompts.answers = {false};
        QVERIFY(r.window->close());
        QCOMPARE(r.prompts.questions,
                 QStringList{QStringLiteral("Do you want to save this data log ?")});
    }
};

QTEST_MAIN(TestSaveOnAFullDisk)
#include "tst_SaveOnAFullDisk.moc"
