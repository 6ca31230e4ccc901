// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's file handling: the questions that guard a download, reading and saving
// logs, the browser's folder, the File menu and its standard dialogs.
#include "../../common/WhenTrue.h"
#include "UiRig.h"

#include "app/LogDownload.h"
#include "app/LogFileCommands.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"
#include "ui/common/MessageBoxPrompts.h"
#include "ui/export/TVExportDialog.h"
#include "ui/main/FileBrowserPanel.h"
#include "ui/main/FileChooser.h"
#include "ui/main/SidePanels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace uitest;

// Drives the main window through its buttons, menus and shortcuts and checks what happens to the
// log table, the files on disk, the browser and the messages. Most tests build a Rig, which holds
// the window, a simulated logger and scripted prompts; fillLogger loads the logger and
// Button4Click downloads from it, while writeLog makes log files to open. Where real message boxes
// or menus block the caller, the reaction is set up before the call that blocks. In these tests a
// download leaves one row more than the records given to fillLogger, so 4 records become 5 rows.
Q_DECLARE_METATYPE(tq::Prompts::Answer)

namespace {
void fillLogger(Rig &r, int records)
{
    // Whatever the logger held before is replaced, so a second call sets up a new download and
    // does not add to the old one.
    r.ecu.records.clear();
    for (int i = 0; i < records; ++i)
        r.ecu.records << record(10 + i);
}

QString writeLog(const QString &path, int rows, int firstRpm = 1000)
{
    // Row i gets record number i + 1, time (i + 1) * 0.2 and RPM firstRpm + i. With 5 rows from
    // 2000 the last row has number 5, time 1.0 and RPM 2004. Callers pick different first RPMs to
    // tell one log from another.
    LogTable table;
    for (int i = 0; i < rows; ++i) {
        const qsizetype row = table.insert();
        table.setInt(row, LogTable::RecordNumber, i + 1);
        table.setFloat(row, LogTable::LogTime, (i + 1) * 0.2);
        table.setInt(row, LogTable::RPM, firstRpm + i);
        table.post();
    }
    // QVERIFY returns from its function without a value, so it cannot be used in a function that
    // returns a path. A fixture that cannot be written therefore ends the whole run.
    if (!DataLogData().saveToFile(table, path))
        qFatal("cannot write a log fixture");
    return path;
}

// How the user leaves a question box.
enum class Leave { Escape, CloseButton, Enter, ClickYes, ClickNo };

// Once the next message box is up: notes its text and visible buttons, then leaves it.
void whenBoxShows(Leave how, QString *text = nullptr, int *buttons = nullptr)
{
    // Call this before the code that opens the box, since that code does not return until the box
    // is closed. It serves one box; a second box needs a second call. The action runs after this
    // function has returned, so it copies its arguments, and the variables behind text and buttons
    // must still exist by then.
    tq::test::whenTrue(
        qApp, [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
        [=] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (text)
                *text = box->text();
            if (buttons) {
                *buttons = 0;
                // Hidden buttons are left out of the count, because the tests ask how many choices
                // the user can see.
                for (QAbstractButton *b : box->buttons())
                    *buttons += b->isVisible() ? 1 : 0;
            }
            switch (how) {
            case Leave::Escape:
                // The keys go to the box itself and not to one of its buttons, so the box decides
                // what Escape and Enter mean.
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case Leave::CloseButton:
                box->close();
                break;
            case Leave::Enter:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case Leave::ClickYes:
                // button() gives null for a standard button the box does not have, so the two
                // click cases fit boxes with both Yes and No.
                box->button(QMessageBox::Yes)->click();
                break;
            case Leave::ClickNo:
                box->button(QMessageBox::No)->click();
                break;
            }
        });
}
// The file dialogs, scripted: each call is noted and answered with the next path ("" when none
// is left, as a cancelled dialog).
class ScriptedChooser : public FileChooser {
public:
    QStringList calls; // "open|caption|folder|filter" or "save|caption|proposed|filter"
    QStringList paths;
    QString openFile(QWidget *, const QString &caption, const QString &folder,
                     const QString &filter) override
    {
        // The call is noted before the answer is taken, so a cancelled dialog leaves its entry in
        // calls too.
        calls << QStringList{"open", caption, folder, filter}.join(u'|');
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }
    QString saveFile(QWidget *, const QString &caption, const QString &proposed,
                     const QString &filter) override
    {
        calls << QStringList{"save", caption, proposed, filter}.join(u'|');
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }
};
} // namespace

// Needed for Leave to be a column type of the test data. The macro has to stand at global scope,
// hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Leave)

class TstMainWindowFiles : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function and again before each data row, so one case does
    // not start with the settings another has left. The Recent menu test counts on this when it
    // expects a disabled menu at its start.
    void init() { forgetUserSettings(); }

    void aBoxPutAsideIsNoForAskAndAnAnswerOfItsOwnForQuestion_data()
    {
        // One way of leaving the box is tried on both kinds of question: asked is the bool from
        // ask(), answer is the value from question(). Escape gives false in the first and
        // Dismissed in the second, so only question() tells a box put aside from a No.
        QTest::addColumn<Leave>("how");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<Prompts::Answer>("answer");
        QTest::newRow("Escape") << Leave::Escape << false << Prompts::Answer::Dismissed;
        QTest::newRow("close button") << Leave::CloseButton << false << Prompts::Answer::Dismissed;
        // Enter takes the answer that loses nothing: No to a replace, Yes to the save question.
        QTest::newRow("Enter") << Leave::Enter << false << Prompts::Answer::Yes;
        QTest::newRow("Yes") << Leave::ClickYes << true << Prompts::Answer::Yes;
        QTest::newRow("No") << Leave::ClickNo << false << Prompts::Answer::No;
    }
    void aBoxPutAsideIsNoForAskAndAnAnswerOfItsOwnForQuestion()
    {
        QFETCH(Leave, how);
        MessageBoxPrompts boxes;
        QString text;
        int buttons = 0;
        whenBoxShows(how, &text, &buttons);
        // Blocks until the action set up one line earlier has closed the box; text and buttons are
        // filled in by the time it returns.
        QTEST(boxes.ask(QStringLiteral("Go on?")), "asked");
        QCOMPARE(text, QStringLiteral("Go on?"));
        QCOMPARE(buttons, 2); // Yes and No, nothing else
        // The first call was used up by the first box, so the second one gets its own.
        whenBoxShows(how, nullptr, &buttons);
        QTEST(boxes.question(QStringLiteral("Keep it?")), "answer");
        QCOMPARE(buttons, 2);
    }

    void theSaveQuestionPutAsideKeepsTheWindowAndTheDownload_data()
    {
        QTest::addColumn<Leave>("how");
        QTest::newRow("Escape") << Leave::Escape;
        QTest::newRow("close button") << Leave::CloseButton;
    }
    void theSaveQuestionPutAsideKeepsTheWindowAndTheDownload()
    {
        QFETCH(Leave, how);
        MessageBoxPrompts boxes;
        // The window gets real message boxes here in place of the scripted prompts, so that Escape
        // and the close button have a box to act on. The boxes are declared before the rig and so
        // outlive the window that uses them.
        Rig r({}, [&](Rig &rig) { rig.windowPrompts = &boxes; });
        fillLogger(r, 4);
        r.window->Button4Click();
        QCOMPARE(r.dm->DataLog()->recordCount(), 5);
        r.window->show();
        QString asked;
        whenBoxShows(how, &asked);
        // close() returns false when the window refuses to close. The lines after it check that
        // the refusal cost nothing: the window is visible, the log still counts as unsaved and the
        // 5 rows are there.
        QVERIFY(!r.window->close());
        QCOMPARE(asked, QStringLiteral("Do you want to save this data log ?"));
        QVERIFY(r.window->isVisible());
        QVERIFY(r.dm->State().LogUnsaved);
        QCOMPARE(r.dm->DataLog()->recordCount(), 5);
        // No still gives the download up.
        whenBoxShows(Leave::ClickNo);
        QVERIFY(r.window->close());
    }

    void escapeAtTheReplaceQuestionLeavesTheTableUntouched()
    {
        MessageBoxPrompts boxes;
        Rig r({}, [&](Rig &rig) { rig.windowPrompts = &boxes; });
        const QString log = writeLog(r.folder.filePath(QStringLiteral("other.TLG")), 2);
        fillLogger(r, 4);
        r.window->Button4Click();
        // Together with the row count this tells which log the table holds: 500 for the first
        // download, 1000 for the log on disk.
        const auto firstRpm = [&] { return r.dm->DataLog()->intValue(0, LogTable::RPM); };
        QCOMPARE(firstRpm(), 500);

        // A new download.
        fillLogger(r, 2);
        // The new download differs in its first record as well as in its length, so a table that
        // had been partly overwritten would show it in one of the two checks.
        r.ecu.records[0] = record(30);
        QString asked;
        whenBoxShows(Leave::Escape, &asked);
        r.window->Button4Click();
        QCOMPARE(asked, QString::fromLatin1(kReplaceQuestion));
        QCOMPARE(r.dm->DataLog()->recordCount(), 5);
        QCOMPARE(firstRpm(), 500);
        QVERIFY(r.dm->State().LogUnsaved);

        // A log chosen in the browser.
        asked.clear();
        // The text was cleared first, so the check below cannot pass on the question noted for the
        // download.
        whenBoxShows(Leave::Escape, &asked);
        QVERIFY(!r.window->openLogFile(log));
        QCOMPARE(asked, QString::fromLatin1(kReplaceQuestion));
        QCOMPARE(r.dm->DataLog()->recordCount(), 5);
        QCOMPARE(firstRpm(), 500);
        QVERIFY(r.dm->State().LogUnsaved);
    }

    void aLogThatCannotBeReadLeavesTheWindowAsItWas_data()
    {
        // The two cut files start as valid logs, so reading gets some way before it fails. They
        // are the cases where rows already read could end up in the table.
        QTest::addColumn<int>("keptBytes");   // of a good log of 400 rows; -1: no log at all
        QTest::addColumn<QString>("message"); // the first line; "" = any
        QTest::newRow("not a log") << -1 << QStringLiteral("Invalid stream format");
        QTest::newRow("cut after its header and a few rows") << 900 << QString();
        QTest::newRow("cut half-way") << 6000 << QString();
    }
    void aLogThatCannotBeReadLeavesTheWindowAsItWas()
    {
        QFETCH(int, keptBytes);
        QFETCH(QString, message);
        Rig r;
        // Three RPM ranges keep the logs apart: the good log starts at 2000 and the log to be cut
        // at 3000. A row that slipped in from the bad file would show in the RPM checks.
        const QString good = writeLog(r.folder.filePath(QStringLiteral("good.TLG")), 5, 2000);
        QVERIFY(r.window->openLogFile(good));
        const QString bad = r.folder.filePath(QStringLiteral("bad.TLG"));
        QByteArray bytes = "not a log";
        // With -1 the bytes stay the plain text set above.
        if (keptBytes >= 0) {
            QFile f(writeLog(r.folder.filePath(QStringLiteral("whole.TLG")), 400, 3000));
            QVERIFY(f.open(QIODevice::ReadOnly));
            bytes = f.readAll();
            // Makes sure that truncate really shortens the file. Were the whole log smaller than
            // keptBytes, it would be left complete and would open without an error.
            QVERIFY(bytes.size() > keptBytes);
            bytes.truncate(keptBytes);
        }
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        out.close();

        QVERIFY(!r.window->openLogFile(bad));
        // The grid, the chart and the save name still show the good log.
        const LogTable &table = *r.dm->DataLog();
        QCOMPARE(table.recordCount(), 5);
        QCOMPARE(table.intValue(0, LogTable::RPM), 2000);
        QCOMPARE(table.intValue(4, LogTable::RPM), 2004);
        QCOMPARE(r.find<QTableView>("DBGrid1")->model()->rowCount(), 5);
        QCOMPARE(r.find<QLineEdit>("Edit1")->text(), QStringLiteral("good.TLG"));
        // The user gets one message of two lines: the reason, then the path of the file in the
        // platform's own notation.
        QCOMPARE(r.prompts.notices.size(), 1);
        const QStringList lines = r.prompts.notices.first().split(u'\n');
        QCOMPARE(lines.size(), 2);
        if (!message.isEmpty())
            QCOMPARE(lines.at(0), message);
        QVERIFY(!lines.at(0).isEmpty());
        QCOMPARE(lines.at(1), QDir::toNativeSeparators(bad));
    }

    void enterInTheFolderBoxTakesTheListAndTheSaveThere()
    {
        Rig r;
        QVERIFY(QDir(r.folder.path()).mkdir(QStringLiteral("logs")));
        const QString logs = QDir(r.folder.filePath(QStringLiteral("logs"))).absolutePath();
        writeLog(logs + QStringLiteral("/there.TLG"), 2);
        fillLogger(r, 3);
        r.window->Button4Click();
        r.window->show();
        // Typing and focus changes need an active window; without this wait the keys could be sent
        // before the box can take them.
        QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
        auto *box = r.find<QComboBox>("StShellComboBox1");
        QLineEdit *typed = box->lineEdit();
        const auto type = [&](const QString &text, bool enter) {
            typed->setFocus();
            // Selecting the old text first makes the typed path replace it and not add to it.
            typed->selectAll();
            QTest::keyClicks(typed, text);
            if (enter)
                QTest::keyClick(typed, Qt::Key_Return);
        };

        type(QDir::toNativeSeparators(logs), true);
        // Enter moves three things together: the browser's folder, the text of the box and the
        // root of the file list.
        QCOMPARE(r.window->browser()->folder(), logs);
        QCOMPARE(box->currentText(), QDir::toNativeSeparators(logs));
        QTreeView *list = r.window->browser()->list();
        auto *files = qobject_cast<QFileSystemModel *>(list->model());
        QVERIFY(files);
        QCOMPARE(files->filePath(list->rootIndex()), logs);
        QTRY_COMPARE(files->rowCount(list->rootIndex()), 1); // there.TLG, listed in the background

        // The name is given without an extension; the save adds .TLG and writes to the folder just
        // typed. The rig's own folder, where the browser started, must not get a copy.
        r.find<QLineEdit>("Edit1")->setText(QStringLiteral("run"));
        r.window->BitBtn1Click();
        const QString written = logs + QStringLiteral("/run.TLG");
        // Taking the notice out of the list, and not just reading it, is what lets the isEmpty
        // checks further down show that no new message came.
        QCOMPARE(r.prompts.notices.takeLast(),
                 QStringLiteral("Save Complete\n") + QDir::toNativeSeparators(written));
        QVERIFY(QFileInfo(written).isFile());
        QVERIFY(!QFileInfo::exists(r.folder.filePath(QStringLiteral("run.TLG"))));

        // A folder that does not exist is said so; the box shows the list's folder again.
        const QString missing =
            QDir::toNativeSeparators(r.folder.filePath(QStringLiteral("nowhere")));
        type(missing, true);
        QCOMPARE(r.prompts.notices.takeLast(),
                 QStringLiteral("The folder \"%1\" does not exist.").arg(missing));
        QCOMPARE(r.window->browser()->folder(), logs);
        QCOMPARE(box->currentText(), QDir::toNativeSeparators(logs));

        // Text typed and left without Enter is not kept either (a folder the box does not list:
        // one it lists counts as chosen from the list).
        QVERIFY(QDir(r.folder.path()).mkdir(QStringLiteral("other")));
        type(QDir::toNativeSeparators(r.folder.filePath(QStringLiteral("other"))), false);
        // Moving the focus away is the step under test: the box drops the typed text and goes back
        // to the folder of the list, without a message.
        r.find<QLineEdit>("Edit1")->setFocus();
        QCOMPARE(box->currentText(), QDir::toNativeSeparators(logs));
        QCOMPARE(r.window->browser()->folder(), logs);
        QVERIFY(r.prompts.notices.isEmpty());

        // A relative path starts from the folder shown.
        type(QStringLiteral("../other"), true);
        QCOMPARE(r.window->browser()->folder(),
                 QDir(r.folder.filePath(QStringLiteral("other"))).absolutePath());
        QVERIFY(r.prompts.notices.isEmpty());
    }

    void aLogOpenedFromRecentTakesTheBrowserAndTheSaveToItsFolder()
    {
        Rig r;
        QTemporaryDir elsewhere;
        const QString log = writeLog(elsewhere.filePath(QStringLiteral("far.TLG")), 3);
        QVERIFY(r.window->openLogFile(log));
        // Opening the log has put the browser in its folder, so it is sent elsewhere first.
        // Otherwise the checks after the menu click would pass even if the click did nothing.
        r.window->browser()->setFolder(r.folder.path());

        auto *recent = r.window->findChild<QMenu *>(QStringLiteral("RecentMenu"));
        QVERIFY(recent);
        // Stands in for the user opening the menu.
        emit recent->aboutToShow();
        QCOMPARE(recent->actions().size(), 1);
        recent->actions().first()->trigger();
        QCOMPARE(r.window->browser()->folder(), QDir(elsewhere.path()).absolutePath());
        QCOMPARE(r.window->browser()->selectedPath(), QFileInfo(log).absoluteFilePath());
        QVERIFY(r.find<QPushButton>("BitBtn10")->isEnabled());

        // The save goes back to the log's own file: it asks before replacing it.
        r.prompts.answers = {false};
        r.window->BitBtn1Click();
        QCOMPARE(r.prompts.questions,
                 QStringList{QStringLiteral("File already exists. Do you want to overwrite it?")});
        QVERIFY(!QFileInfo::exists(r.folder.filePath(QStringLiteral("far.TLG"))));
    }

    void fileRecentFollowsEveryOpenAndSaveAtOnce()
    {
        Rig r;
        auto *recent = r.window->findChild<QMenu *>(QStringLiteral("RecentMenu"));
        QVERIFY(recent);
        QVERIFY(!recent->isEnabled()); // nothing opened yet
        // Reads the entries anew at each call, because the menu changes between the checks.
        const auto texts = [&] {
            QStringList t;
            for (QAction *a : recent->actions())
                t << a->text();
            return t;
        };
        QTemporaryDir day1, day2;
        const QString first = writeLog(day1.filePath(QStringLiteral("run.TLG")), 2);
        QVERIFY(r.window->openLogFile(first));
        // No aboutToShow: the menu is up to date without being opened.
        QVERIFY(recent->isEnabled());
        QCOMPARE(texts(), QStringList{QStringLiteral("&1 run.TLG")});

        // The same name saved in another folder: both show their folders.
        r.window->browser()->setFolder(day2.path());
        // After this save two recent files have the same name. The newest comes first, and both
        // entries now carry their folder, while a single run.TLG was listed by its name alone.
        r.window->BitBtn1Click(); // the name box holds run.TLG
        const QString second = day2.filePath(QStringLiteral("run.TLG"));
        QVERIFY(QFileInfo(second).isFile());
        QCOMPARE(
            texts(),
            (QStringList{QStringLiteral("&1 run.TLG (%1)")
                             .arg(QDir::toNativeSeparators(QDir(day2.path()).absolutePath())),
                         QStringLiteral("&2 run.TLG (%1)")
                             .arg(QDir::toNativeSeparators(QDir(day1.path()).absolutePath()))}));
        // Opening the second entry, the one in day1, moves it to the top and takes the browser
        // along.
        recent->actions().at(1)->trigger();
        QCOMPARE(r.window->browser()->folder(), QDir(day1.path()).absolutePath());
        QCOMPARE(texts().first(),
                 QStringLiteral("&1 run.TLG (%1)")
                     .arg(QDir::toNativeSeparators(QDir(day1.path()).absolutePath())));
    }

    void theFileMenuListsItsCommandsWithTheirShortcuts()
    {
        Rig r;
        auto *file = r.window->findChild<QMenu *>(QStringLiteral("File1"));
        QVERIFY(file);
        QStringList items;
        for (QAction *a : file->actions()) {
            // Each command becomes its text and shortcut joined by a bar, so an item without a
            // shortcut ends in the bar, as "&Recent|" does.
            items << (a->isSeparator() ? QStringLiteral("-")
                                       : a->text() + u'|' + a->shortcut().toString());
        }
        QCOMPARE(items, (QStringList{"&Open…|Ctrl+O", "&Save|Ctrl+S", "Sa&ve as…|Ctrl+Shift+S", "-",
                                     "&Import…|", "&Export…|Ctrl+E", "-", "&Recent|", "-",
                                     "&Comms settings|", "E&xit|Ctrl+Q", "-", "&About|"}));

        // Each item of the menu has a letter of its own.
        QStringList letters;
        for (QAction *a : file->actions()) {
            if (!a->isSeparator())
                letters << QKeySequence::mnemonic(a->text()).toString();
        }
        // A set drops duplicates, so equal sizes mean that no two items share a letter. This is
        // why Save as uses V and Exit uses X: S and E belong to Save and Export.
        QCOMPARE(QSet<QString>(letters.begin(), letters.end()).size(), letters.size());

        // Every window-wide shortcut (one with Ctrl) is found in a menu, where the user sees it.
        QList<QAction *> listed;
        // A std::function and not a plain auto lambda, because the body has to call itself by name
        // to go down into submenus.
        std::function<void(QMenu *)> walk = [&](QMenu *menu) {
            for (QAction *a : menu->actions()) {
                listed << a;
                if (a->menu())
                    walk(a->menu());
            }
        };
        // walk uses its argument without a check, so each entry of the menu bar must have a menu
        // of its own.
        for (QAction *top : r.window->menuBar()->actions())
            walk(top->menu());
        int withCtrl = 0;
        for (QAction *a : r.window->findChildren<QAction *>()) {
            for (const QKeySequence &key : a->shortcuts()) {
                // The empty test has to come first, since key[0] needs a sequence with at least
                // one key.
                if (key.isEmpty() || !(key[0].keyboardModifiers() & Qt::ControlModifier))
                    continue;
                ++withCtrl;
                QVERIFY2(listed.contains(a), qPrintable(key.toString()));
            }
        }
        // Guards against a loop that finds nothing and so checks nothing. The File menu alone
        // supplies five: Ctrl+O, Ctrl+S, Ctrl+Shift+S, Ctrl+E and Ctrl+Q.
        QVERIFY(withCtrl >= 5);
    }

    void ctrlOOpensALogChosenInTheStandardDialog()
    {
        Rig r;
        ScriptedChooser chooser;
        r.window->setFileChooser(&chooser);
        QTemporaryDir elsewhere;
        const QString log = writeLog(elsewhere.filePath(QStringLiteral("far.tlg")), 4);
        const QString notALog = elsewhere.filePath(QStringLiteral("notes.txt"));
        // Opening for writing is enough to create the empty file; the temporary QFile closes it at
        // once.
        QFile(notALog).open(QIODevice::WriteOnly);
        r.window->show();
        QVERIFY(QTest::qWaitForWindowActive(r.window.get()));

        // One path for each of the next two dialogs: the first is refused because of its
        // extension, the second is opened. The third Ctrl+O finds the list empty and counts as
        // cancelled.
        chooser.paths = {notALog, log};
        QTest::keyClick(r.window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(r.prompts.notices, QStringList{QStringLiteral("\"%1\" is not a log file (.TLG).")
                                                    .arg(QDir::toNativeSeparators(notALog))});
        QCOMPARE(r.dm->DataLog()->recordCount(), 0);
        QTest::keyClick(r.window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(chooser.calls.size(), 2);
        // The dialog starts in the folder the browser shows, which is still the rig's folder
        // because the refused file did not move it.
        QCOMPARE(chooser.calls.first(),
                 QStringLiteral("open|Open|%1|Logs (*.TLG *.tlg);;All files (*)")
                     .arg(QDir(r.folder.path()).absolutePath()));
        QCOMPARE(r.dm->DataLog()->recordCount(), 4);
        QCOMPARE(r.find<QLineEdit>("Edit1")->text(), QStringLiteral("far.tlg"));
        QCOMPARE(r.window->browser()->folder(), QDir(elsewhere.path()).absolutePath());

        // A cancelled dialog changes nothing.
        QTest::keyClick(r.window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(r.dm->DataLog()->recordCount(), 4);
        QCOMPARE(r.prompts.notices.size(), 1);
    }

    void ctrlSSavesUnderTheNameShownAndAsksForOneWhenThereIsNone()
    {
        Rig r;
        ScriptedChooser chooser;
        r.window->setFileChooser(&chooser);
        r.window->show();
        QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
        // Nothing to save: said before any dialog.
        QTest::keyClick(r.window.get(), Qt::Key_S, Qt::ControlModifier);
        // Each notice is taken out as it is checked, so the isEmpty check at the end of this test
        // covers just the last, cancelled dialog.
        QCOMPARE(r.prompts.notices.takeLast(), QStringLiteral("There is no data to save"));
        QVERIFY(chooser.calls.isEmpty());

        fillLogger(r, 3);
        r.window->Button4Click();
        QTemporaryDir elsewhere;
        const QString chosen = elsewhere.filePath(QStringLiteral("take2"));
        chooser.paths = {chosen};
        QTest::keyClick(r.window.get(), Qt::Key_S, Qt::ControlModifier);
        // With no name to propose, the dialog is given the folder alone. Later, once the log has a
        // file, Save as proposes that file's full path.
        QCOMPARE(chooser.calls, QStringList{QStringLiteral("save|Save as|%1|Logs (*.TLG *.tlg)")
                                                .arg(QDir(r.folder.path()).absolutePath())});
        // The chosen path had no extension, so take2 is written as take2.TLG, and the message
        // names the file really written.
        const QString written = elsewhere.filePath(QStringLiteral("take2.TLG"));
        QCOMPARE(r.prompts.notices.takeLast(),
                 QStringLiteral("Save Complete\n") + QDir::toNativeSeparators(written));
        QVERIFY(!r.dm->State().LogUnsaved);
        // Reading the file back into a fresh table shows that the rows are on disk: 4, as the
        // download of 3 records gave.
        LogTable back;
        QVERIFY(DataLogData().loadFromFile(back, written));
        QCOMPARE(back.recordCount(), 4);
        // The name box, the browser and the next save follow the file written.
        QCOMPARE(r.find<QLineEdit>("Edit1")->text(), QStringLiteral("take2.TLG"));
        QCOMPARE(r.window->browser()->folder(), QDir(elsewhere.path()).absolutePath());
        QCOMPARE(r.window->browser()->selectedPath(), QFileInfo(written).absoluteFilePath());

        // Now Ctrl+S saves there again without a dialog, asking before replacing the file.
        r.prompts.answers = {true};
        QTest::keyClick(r.window.get(), Qt::Key_S, Qt::ControlModifier);
        // Still one call, the one from the first save, so no dialog was opened this time.
        QCOMPARE(chooser.calls.size(), 1);
        QCOMPARE(r.prompts.questions,
                 QStringList{QStringLiteral("File already exists. Do you want to overwrite it?")});
        QCOMPARE(r.prompts.notices.takeLast(),
                 QStringLiteral("Save Complete\n") + QDir::toNativeSeparators(written));

        // Save as with the name proposed; a cancelled dialog writes nothing.
        QTest::keyClick(r.window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(chooser.calls.last(), QStringLiteral("save|Save as|%1|Logs (*.TLG *.tlg)")
                                           .arg(QFileInfo(written).absoluteFilePath()));
        QVERIFY(r.prompts.notices.isEmpty());
    }

    void ctrlEExportsAndCtrlQQuitsThroughTheSaveQuestion()
    {
        Rig r;
        fillLogger(r, 3);
        r.window->Button4Click();
        r.window->show();
        QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
        int exports = 0;
        r.window->exportDialogHook = [&](TVExportDialog &dialog) {
            ++exports;
            // The zero timer puts the reject off until the hook has returned and an event loop
            // runs. With the dialog as its context, the timer does not fire if the dialog is
            // destroyed first.
            QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
        };
        QTest::keyClick(r.window.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(exports, 1);
        r.window->activateWindow(); // the offscreen platform gives no focus back by itself
        QVERIFY(QTest::qWaitForWindowActive(r.window.get()));

        r.prompts.answers = {true}; // Yes: stay and save
        QTest::keyClick(r.window.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(r.prompts.questions,
                 QStringList{QStringLiteral("Do you want to save this data log ?")});
        QVERIFY(r.window->isVisible());
        // No to the save question gives the download up, so the window closes this time. The
        // questions add up over both attempts, which makes two.
        r.prompts.answers = {false};
        QTest::keyClick(r.window.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(r.prompts.questions.size(), 2);
        QVERIFY(!r.window->isVisible());
    }

    void theProgressLineStartsAfterTheReplaceQuestion()
    {
        Rig r;
        fillLogger(r, 3);
        r.window->Button4Click();
        auto *text = r.find<QLabel>("DownloadProgressText");
        auto *bar = r.find<QProgressBar>("DownloadProgress");
        const QString summary = text->text();
        QVERIFY2(summary.startsWith(QStringLiteral("4 records in ")), qPrintable(summary));

        QString atQuestion;
        // Starts as true, so the check for false fails if the question is not asked at all.
        bool barAtQuestion = true;
        // Runs while the question is being put, the one moment that shows whether the progress
        // line changed too early.
        r.prompts.onAsk = [&](const QString &) {
            atQuestion = text->text();
            barAtQuestion = bar->isVisibleTo(r.window.get());
        };
        // Declined: the line never said a download was starting, and the last summary stays.
        r.prompts.answers = {false};
        r.window->Button4Click();
        QCOMPARE(atQuestion, summary);
        QVERIFY(!barAtQuestion);
        QCOMPARE(text->text(), summary);
        QVERIFY(text->isVisibleTo(r.window.get()));
        QVERIFY(!bar->isVisibleTo(r.window.get()));

        // Yes: the progress starts once the question is answered.
        QStringList seen;
        // Notes the line and the bar once, when the download is first seen running. It has to be
        // set up before Button4Click, which returns after the download has ended.
        tq::test::whenTrue(
            r.window.get(), [&] { return r.dm->State().ReadingLogger; },
            [&] { seen << text->text() << (bar->isVisibleTo(r.window.get()) ? "bar" : "no bar"); });
        fillLogger(r, 20);
        // Slower replies and more records keep the download running long enough to be observed.
        r.ecu.latencyMs = 5;
        r.prompts.answers = {true};
        r.window->Button4Click();
        QCOMPARE(atQuestion, summary);
        QVERIFY(!barAtQuestion);
        QCOMPARE(seen.size(), 2);
        // Which of the two texts is seen depends on the moment the condition is noticed: before
        // the first progress report or after it.
        QVERIFY2(seen.at(0) == QStringLiteral("Starting the download...") ||
                     seen.at(0).contains(QStringLiteral(" records/s, at most ")),
                 qPrintable(seen.at(0)));
        QCOMPARE(seen.at(1), QStringLiteral("bar"));
        QVERIFY2(text->text().startsWith(QStringLiteral("21 records in ")),
                 qPrintable(text->text()));
    }

    void theLastRowsReadStillShowWhileASilentUnitIsWaitedFor()
    {
        Rig r;
        fillLogger(r, 40);
        auto *text = r.find<QLabel>("DownloadProgressText");
        // Unplugged after ten records: they come faster than the line redraws, then nothing.
        r.port->setResponder([&](const QByteArray &request) -> FakeReply {
            // An empty reply stands for silence. From position 10 on each request gets one, as if
            // the cable had been pulled.
            if (r.ecu.position >= 10)
                return {};
            return r.ecu.answer(request);
        });
        QString whileWaiting;
        tq::test::whenTrue(
            r.window.get(),
            [&] { return r.dm->State().ReadingLogger && text->text().contains(u" records/s"); },
            [&] { whileWaiting = text->text(); });
        r.window->Button4Click();
        QVERIFY2(whileWaiting.contains(QStringLiteral("records, ")), qPrintable(text->text()));
        const qsizetype rows = r.dm->DataLog()->recordCount();
        // Had the last rows waited for a redraw that did not come, the line would show a smaller
        // number than the table holds.
        QVERIFY2(whileWaiting.startsWith(QStringLiteral("%1 records, ").arg(rows)),
                 qPrintable(whileWaiting + QStringLiteral(" / rows: ") + QString::number(rows)));
        // A unit that stopped answering is looked at once the download has ended.
        QCOMPARE(r.prompts.notices.first(), stoppedAnsweringMessage(rows));
        QCOMPARE(r.find<QLabel>("Label8")->text(), QStringLiteral("NO LOGGER"));
        QVERIFY(!r.find<QPushButton>("Button4")->isEnabled());
    }

    void theTimeLeftIsGivenAsAnUpperBound()
    {
        // The panel is tested by itself, without a window or a logger, so the figures can be set
        // exactly. startProgress comes first and gives the opening text, which the first figures
        // then replace.
        LoggerPanel panel;
        panel.setDownloading(true);
        panel.startProgress();
        auto *text = panel.findChild<QLabel *>(QStringLiteral("DownloadProgressText"));
        QCOMPARE(text->text(), QStringLiteral("Starting the download..."));
        // 120 of at most 4829 records in 12 s: 10/s, 4709 records or 470.9 s still possible.
        panel.showProgress(progressAt(120, 4829, 12.0));
        // 470.9 s is shown as 471 whole seconds, which is 7 minutes and 51 seconds.
        QCOMPARE(text->text(), QStringLiteral("120 records, 10.0 records/s, at most 7:51 left"));
    }
};

QTEST_MAIN(TstMainWindowFiles)
#include "tst_MainWindowFiles.moc"
