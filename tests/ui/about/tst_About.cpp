// SPDX-License-Identifier: GPL-3.0-or-later
// The version in the main window, and the message for a serial port the user may not open.
#include "../main/UiRig.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace uitest;

// Builds the main window in a Rig for each test and checks what the user reads there: the File
// menu's items, the version in the About notice and the banner, and the notice for a port that is
// denied. The notices are collected in the rig's prompts, so a test reads their text without a
// dialog to close.
class TstAbout : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function, so that settings left by one cannot change the
    // next.
    void init() { forgetUserSettings(); }

    void fileMenuKeepsItsItemsAndEndsWithAbout()
    {
        Rig r;
        auto *file = r.find<QMenu>("File1");
        QStringList items;
        for (QAction *a : file->actions()) {
            if (!a->isSeparator())
                items << a->text();
        }
        // The whole list is compared, so an added, moved or renamed item fails here, as does a
        // changed mnemonic.
        QCOMPARE(items, (QStringList{"&Open…", "&Save", "Sa&ve as…", "&Import…", "&Export…",
                                     "&Recent", "&Comms settings", "E&xit", "&About"}));
    }

    void aboutAndTheBannerShowTheBuildsVersion()
    {
        Rig r;
        r.window->findChild<QAction *>(QStringLiteral("About1"))->trigger();
        QCOMPARE(r.prompts.notices.size(), 1);
        QVERIFY2(r.prompts.notices.first().contains(
                     QStringLiteral("Version %1").arg(QLatin1String(TQ_EXPECTED_VERSION))),
                 qPrintable(r.prompts.notices.first()));
        QVERIFY2(r.prompts.notices.first().contains(QStringLiteral("Licence: GPL-3.0-or-later.")),
                 qPrintable(r.prompts.notices.first()));

        auto *caption = r.find<QLabel>("BannerCaption");
        // The number is written out: a version of 1.2 fails the test until this text and the
        // prefix below are changed.
        QCOMPARE(caption->text(), QStringLiteral("Tarn Quillo 1.1"));
        QCOMPARE(caption->toolTip(),
                 QStringLiteral("Version %1").arg(QLatin1String(TQ_EXPECTED_VERSION)));
        // The caption's number is the version's major and minor.
        QVERIFY(QLatin1String(TQ_EXPECTED_VERSION).startsWith(QLatin1String("1.1.")));
    }

    void aPortWithoutRightsSaysHowToFixIt()
    {
        // The path and the refusal are set in the hook because the port is opened while the rig is
        // being built: the notice is already there on the next line.
        Rig r({}, [](Rig &rig) {
            (void)rig.port->setDevicePath(QStringLiteral("/dev/ttyUSB0"));
            rig.port->setOpenDenied(true);
        });
        QCOMPARE(r.prompts.notices.size(), 1);
        const QString notice = r.prompts.notices.first();
        QVERIFY2(notice.startsWith(
                     QStringLiteral("Cannot open serial port /dev/ttyUSB0: permission denied.")),
                 qPrintable(notice));
        // Compared only up to the group, whose name is left open.
        QVERIFY2(notice.contains(QStringLiteral("sudo usermod -a -G ")), qPrintable(notice));
        QCOMPARE(r.find<QLabel>("Label8")->text(), QStringLiteral("NO LOGGER"));
    }
};

QTEST_MAIN(TstAbout)
#include "tst_About.moc"
