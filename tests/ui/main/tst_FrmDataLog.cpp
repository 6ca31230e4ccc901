// SPDX-License-Identifier: GPL-3.0-or-later
#include "../../common/ExactDouble.h"
#include "../../common/WhenTrue.h"
#include "UiRig.h"

#include "analysis/MathChannels.h"
#include "app/LogDownload.h"
#include "app/LogFileCommands.h"
#include "app/LoggerCommands.h"
#include "link/TarnComPort.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"
#include "ui/analysis/AnalysisPage.h"
#include "ui/analysis/FuelCorrectionPage.h"
#include "ui/config/frmAppSetup.h"
#include "ui/config/frmLoggerSettings.h"
#include "ui/export/TVExportDialog.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FileBrowserPanel.h"
#include "ui/main/FourBandPlot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMultiMap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <qcustomplot.h>

using namespace uitest;

// Builds the real main window on the scripted logger and checks what a user would meet: captions,
// enabled buttons, grid, chart, questions and written files. A typical test makes a Rig, loads
// records into the fake ECU or writes a log file, calls the window's slots or sends it events,
// then compares widgets with the data module behind them. Calls that block in a modal dialog or in
// the download loop are reached by callbacks queued beforehand, so those must be set up before the
// call. User settings are forgotten before each test, and tests of remembered state build a second
// Rig after the first is destroyed.
Q_DECLARE_METATYPE(tq::ChannelRange)

class TstFrmDataLog : public QObject {
    Q_OBJECT

    static void fillLogger(Rig &r, int records)
    {
        // Emptying first makes a second call replace the logger's content, which tests use to tell
        // a new download from the old one.
        r.ecu.records.clear();
        // The raw RPM byte starts at 10 and one step is 50 rpm, so record i reads (10 + i) * 50:
        // 500, 550, 600 and so on. The value has to fit in one byte, which limits a fixture to 246
        // records.
        for (int i = 0; i < records; ++i)
            r.ecu.records << record(10 + i);
    }
    // Writes a log of the given length and returns its path, so that the call can stand inside
    // another. Row i holds number i + 1, time (i + 1) * 0.2 s and 1000 + i rpm, for example 3, 0.6
    // s and 1002 for row 2. The other channels are left unset. RPM differs in every row, so a test
    // can tell rows apart by it.
    static QString writeLog(const QString &path, int rows)
    {
        LogTable table;
        for (int i = 0; i < rows; ++i) {
            const qsizetype row = table.insert();
            table.setInt(row, LogTable::RecordNumber, i + 1);
            table.setFloat(row, LogTable::LogTime, (i + 1) * 0.2);
            table.setInt(row, LogTable::RPM, 1000 + i);
            table.post();
        }
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // string. A fixture that cannot be written ends the run here instead.
        if (!DataLogData().saveToFile(table, path))
            qFatal("cannot write a log fixture");
        return path;
    }
    static int bandOf(const ChannelRange &r) { return int(r.minimum * 1000 + r.maximum); }

private slots:
    // The per-user settings and folders go to the test locations, never the user's own.
    void init() { forgetUserSettings(); }

    // Checks the window straight after construction, with a unit answering and no settings file,
    // before anything is clicked.
    void startsWithTheLayoutCaptionsAndAFoundUnit()
    {
        Rig r;
        QCOMPARE(r.window->windowTitle(), QStringLiteral("Data logger"));
        QCOMPARE(r.find<QLabel>("BannerCaption")->text(), QStringLiteral("Tarn Quillo 1.1"));
        // A unit that answers is said so: all ten channels, 5 records a second.
        QCOMPARE(r.find<QLabel>("Label8")->text(),
                 QStringLiteral("Logger ready: 11-byte records at 5/s on %1")
                     .arg(r.port->openedDevices().constLast()));
        // The three logger buttons depend on a unit having been found. Save stays off because the
        // name box is empty, the read button because no log is selected, and the poll timer
        // because there is nothing left to look for.
        QVERIFY(r.find<QPushButton>("Button4")->isEnabled());
        QVERIFY(r.find<QPushButton>("Button5")->isEnabled());
        QVERIFY(r.find<QPushButton>("Button6")->isEnabled());
        QVERIFY(!r.find<QPushButton>("BitBtn1")->isEnabled());
        QVERIFY(!r.find<QPushButton>("BitBtn10")->isEnabled());
        QVERIFY(!r.find<QTimer>("Timer1")->isActive());
        QVERIFY(r.prompts.notices.isEmpty());
        QCOMPARE(r.window->browser()->folder(), QDir(r.folder.path()).absolutePath());

        auto *grid = r.find<QTableView>("DBGrid1");
        QStringList titles;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        // The extra parentheses are needed because the preprocessor would split the macro's
        // arguments at the commas inside the braces. There is no column for the second A/F
        // channel, so from Ign Timing on a grid column number is not the LogTable field number.
        QCOMPARE(titles, (QStringList{"Reading", "Time Stamp", "RPM", "Pressure", "A/F 1",
                                      "Ign Timing", "TPS", "Injector mS", "Bat Volts", "Eng Temp",
                                      "Air Temp", "Staged Inj"}));
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

        // Every control without text of its own is named for screen readers.
        for (QWidget *w : r.window->findChildren<QWidget *>()) {
            // A button needs a name when it has no text, belongs to the visible layout and can
            // take the focus. isVisibleTo is used because the window itself is not shown here, so
            // isVisible would be false for every button and the check would pass without testing
            // any.
            const auto *button = qobject_cast<QAbstractButton *>(w);
            const bool needsName =
                (button && button->text().isEmpty() && button->isVisibleTo(r.window.get()) &&
                 button->focusPolicy() != Qt::NoFocus) ||
                qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w) ||
                (qobject_cast<QAbstractItemView *>(w) && !qobject_cast<QHeaderView *>(w)) ||
                qobject_cast<QProgressBar *>(w) || w->objectName() == QLatin1String("Chart1");
            // Parts of a combo box (its editor and its pop-up list) speak through the combo.
            bool partOfCombo = false;
            // The walk starts at the parent, so a combo box itself is still checked while its
            // editor and list are left out.
            for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
                partOfCombo = partOfCombo || qobject_cast<QComboBox *>(p);
            // Names that begin with qt_ belong to helper widgets that Qt creates inside its own
            // controls.
            if (needsName && !partOfCombo && !w->objectName().startsWith(QLatin1String("qt_"))) {
                QVERIFY2(!w->accessibleName().isEmpty(),
                         qPrintable(w->objectName() + QLatin1Char(' ') +
                                    QString::fromLatin1(w->metaObject()->className())));
            }
        }
    }

    // Collects the Alt+letter shortcuts of the window in one map and fails on a letter with two
    // owners. Qt treats such a shortcut as ambiguous and triggers neither control reliably.
    void everyMnemonicOfTheWindowIsUnique()
    {
        Rig r;
        // Alt+letter of every place that answers one: the menu bar's menus, the page tabs,
        // buttons, and labels that lead to a control.
        QMultiMap<QString, QString> owners;
        // QKeySequence::mnemonic turns a text such as "&File" into Alt+F and gives an empty
        // sequence for a text without a marked letter. Those are skipped, since otherwise all
        // unmarked texts would meet under one empty key.
        const auto note = [&](const QString &text, const QString &owner) {
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (!key.isEmpty())
                owners.insert(key.toString(), owner);
        };
        for (QAction *menu : r.window->menuBar()->actions())
            note(menu->text(), menu->text());
        for (auto *tabs : r.window->findChildren<QTabBar *>()) {
            for (int i = 0; i < tabs->count(); ++i)
                note(tabs->tabText(i), tabs->tabText(i));
        }
        for (auto *button : r.window->findChildren<QAbstractButton *>())
            note(button->text(), button->objectName() + QLatin1Char(' ') + button->text());
        for (auto *label : r.window->findChildren<QLabel *>()) {
            // A label acts on its mnemonic through its buddy, by giving that control the focus.
            // Without a buddy an ampersand in the text is plain text and claims no letter.
            if (label->buddy())
                note(label->text(), label->text());
        }
        QVERIFY(owners.size() > 10); // the walk found the window's controls
        // uniqueKeys visits a letter once even when it has several owners, and the message then
        // lists all of them, so a clash can be settled from the test output.
        for (const QString &key : owners.uniqueKeys()) {
            QVERIFY2(owners.count(key) == 1,
                     qPrintable(key + QStringLiteral(": ") + owners.values(key).join(u", ")));
        }
        QCOMPARE(QKeySequence::mnemonic(r.find<QPushButton>("BitBtn10")->text()),
                 QKeySequence(QStringLiteral("Alt+M")));

        // A page's mnemonic reaches its tab from the name box, where letters are typed.
        r.window->show();
        // Qt delivers shortcuts to the active window, so the key press below would do nothing
        // before activation.
        QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
        auto *name = r.find<QLineEdit>("Edit1");
        name->setFocus();
        QTest::keyClick(name, Qt::Key_C, Qt::AltModifier);
        QCOMPARE(r.find<QTabWidget>("PageControl1")->currentIndex(), 1);
        // The box must still be empty: the key was taken as a shortcut and no letter was typed
        // into the name.
        QVERIFY(name->text().isEmpty());
    }

    // Compares the accessible name of every label that has text with the text on screen. A fixed
    // accessible name would keep reading out the old words after the label changes, so what the
    // label is for belongs in the description instead.
    void labelsReadOutWhatTheyShow()
    {
        Rig r;
        // The two settings windows are built but never shown. Their labels exist once the
        // constructors have run, which is enough for the accessibility query.
        TfrmAppSetup setup(*r.dm, r.prompts, r.window.get());
        TfrmLoggerSettings settings(*r.dm, r.prompts, r.window.get());
        fillLogger(r, 3);
        r.window->Button4Click(); // the status line shows the download's summary
        auto *status = r.find<QLabel>("Label8");
        // Setting the text directly shows that the name follows the label at once, whatever part
        // of the program changed it.
        status->setText(QStringLiteral("NO LOGGER"));
        QAccessibleInterface *statusA11y = QAccessible::queryAccessibleInterface(status);
        QVERIFY(statusA11y);
        QCOMPARE(statusA11y->text(QAccessible::Name), QStringLiteral("NO LOGGER"));
        QCOMPARE(statusA11y->text(QAccessible::Description), QStringLiteral("Logger status"));

        int checked = 0;
        // The list's element type is spelled out because the three pointers have different types
        // and none could be deduced from them.
        for (QWidget *top : std::initializer_list<QWidget *>{r.window.get(), &setup, &settings}) {
            for (QLabel *label : top->findChildren<QLabel *>()) {
                if (label->text().isEmpty())
                    continue; // a picture: its name says what it shows
                QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(label);
                QVERIFY(a11y);
                QString shown = label->text();
                // A rich text label holds markup, while its accessible name is plain text, so the
                // expected string goes through a QTextDocument. AutoText labels are classed with
                // mightBeRichText, the same test that QLabel applies.
                if (label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))) {
                    QTextDocument document;
                    document.setHtml(shown);
                    shown = document.toPlainText();
                }
                // With a buddy the ampersand is drawn as an underline and is not read out, so it
                // is taken out of the expected text. A label without a buddy shows it as it is and
                // keeps it.
                if (label->buddy())
                    shown = QKeySequence::mnemonic(shown).isEmpty() ? shown : shown.remove(u'&');
                QVERIFY2(a11y->text(QAccessible::Name) == shown,
                         qPrintable(label->objectName() + QStringLiteral(": ") +
                                    a11y->text(QAccessible::Name) + QStringLiteral(" / ") + shown));
                ++checked;
            }
        }
        // Guards against a walk that finds next to nothing and would pass without having compared
        // anything.
        QVERIFY(checked > 20);
    }

    // Follows the change from no unit to a found unit through the poll timer.
    void withoutAUnitTheButtonsWaitForThePollToFindOne()
    {
        // The port has to be stalled in the configure callback, because the window looks for the
        // unit while it is being constructed and would already have found it by the time the
        // constructor returns.
        Rig r({}, [](Rig &rig) { rig.port->setStalled(true); });
        QCOMPARE(r.find<QLabel>("Label8")->text(), QStringLiteral("NO LOGGER"));
        for (const char *b : {"Button4", "Button5", "Button6"})
            QVERIFY2(!r.find<QPushButton>(b)->isEnabled(), b);
        auto *timer = r.find<QTimer>("Timer1");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 5000);

        r.port->setStalled(false);
        // Calls the timer's slot directly, which saves waiting the five seconds of its interval.
        r.window->Timer1Timer();
        QVERIFY(r.find<QLabel>("Label8")->text().startsWith(QStringLiteral("Logger ready: ")));
        for (const char *b : {"Button4", "Button5", "Button6"})
            QVERIFY2(r.find<QPushButton>(b)->isEnabled(), b);
        // Once a unit has been found the polling ends.
        QVERIFY(!timer->isActive());
    }

    // A failing port must not stop the program from starting: logs on disk can still be opened and
    // exported.
    void aPortThatCannotOpenGivesOneMessageAndAWorkingWindow()
    {
        Rig r({}, [](Rig &rig) { rig.port->setOpenError(QStringLiteral("Port busy")); });
        // Comparing the whole list also proves that the message came once and that no other came
        // with it.
        QCOMPARE(r.prompts.notices, QStringList{QStringLiteral("Port busy")});
        QCOMPARE(r.find<QLabel>("Label8")->text(), QStringLiteral("NO LOGGER"));
        QVERIFY(!r.find<QPushButton>("Button4")->isEnabled());
        QVERIFY(r.find<QTimer>("Timer1")->isActive());
        // Export does not need a logger and stays available.
        QVERIFY(r.find<QPushButton>("BitBtn2")->isEnabled());
    }

    void portZeroAsksForAPortAndCancelIsAPortThatCannotOpen()
    {
        QStringList texts;
        // The zero timer is started before the window exists and fires inside the event loop of
        // the dialog that the window's constructor opens. Started after the Rig it would never
        // run, because the constructor would still be waiting for the dialog to close.
        Rig r("[COMMS]\nComport=0\n", [&](Rig &) {
            QTimer::singleShot(0, [&] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                texts << dialog->windowTitle();
                for (auto *label : dialog->findChildren<QLabel *>())
                    texts << label->text();
                dialog->reject();
            });
        });
        // The window title was added first, then the labels in the order in which they were
        // created.
        QCOMPARE(texts, (QStringList{"Select Port", "The configured serial port is not valid.",
                                     "Please choose another port."}));
        // Cancelling leads to the same state as a port that fails to open: one message, no logger
        // commands and a running poll.
        QCOMPARE(r.prompts.notices.size(), 1);
        QVERIFY(!r.find<QPushButton>("Button4")->isEnabled());
        QVERIFY(r.find<QTimer>("Timer1")->isActive());
    }

    // Covers a first download into an empty table and then a second one over unsaved data, once
    // declined and once accepted.
    void downloadFillsTheGridAndAsksBeforeReplacingIt()
    {
        Rig r;
        fillLogger(r, 7);
        // The slot returns when the download has finished, so the results can be compared on the
        // next lines without waiting.
        r.window->Button4Click();
        // The first blank record past the log is a row of its own; the second ends the log.
        const LogTable &table = *r.dm->DataLog();
        QCOMPARE(table.recordCount(), 8);
        QCOMPARE(r.find<QTableView>("DBGrid1")->model()->rowCount(), 8);
        QCOMPARE(r.find<QTableView>("DBGrid1")->model()->index(6, 2).data().toString(),
                 QStringLiteral("800")); // raw 16 x 50
        QVERIFY(r.dm->State().LogUnsaved);
        QVERIFY(!r.dm->State().ReadingLogger);
        QVERIFY(r.prompts.questions.isEmpty());
        // The rest of the text depends on how long the download took, so the fixed beginning is
        // all that is compared.
        QVERIFY2(r.find<QLabel>("DownloadProgressText")->text().startsWith("8 records in "),
                 qPrintable(r.find<QLabel>("DownloadProgressText")->text()));

        // Activation keeps the flag: the download is still unsaved.
        r.window->FormActivate();
        // A different number of records makes the outcome visible: the table keeps 8 rows when the
        // answer is No and changes when it is Yes.
        fillLogger(r, 3);
        r.prompts.answers = {false};
        r.window->Button4Click();
        QCOMPARE(r.prompts.questions,
                 QStringList{QStringLiteral(
                     "This will replace the current log file. Do you want to continue?")});
        QCOMPARE(table.recordCount(), 8);
        r.prompts.answers = {true};
        r.window->Button4Click();
        // Three records and the closing blank one. The table reference was taken before the first
        // download, so the module must refill the same table and not put another in its place.
        QCOMPARE(table.recordCount(), 4);
    }

    // Counts the signals to the views, since a refresh for each record would still show the right
    // data in the end but would make a long log slow to load.
    void theEndOfADownloadOrAFileReadRefreshesEachViewOnce()
    {
        Rig r;
        QAbstractItemModel *grid = r.find<QTableView>("DBGrid1")->model();
        QSignalSpy changed(r.dm.get(), &TDMTarn1::logChanged);
        QSignalSpy chart(r.window->chart(), &ChartPage::dataRefreshed);
        int gridResetsWithRows = 0; // resets that show rows: the log as it ends up
        connect(grid, &QAbstractItemModel::modelReset, this,
                [&] { gridResetsWithRows += grid->rowCount() > 0; });
        QSignalSpy gridResets(grid, &QAbstractItemModel::modelReset);
        QSignalSpy mathValues(r.dm->Math(), &MathChannels::valuesReset);
        fillLogger(r, 7);
        r.window->Button4Click();
        QCOMPARE(r.dm->DataLog()->recordCount(), 8);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(chart.count(), 1);
        QCOMPARE(gridResetsWithRows, 1);
        // The emptied table at the start, the rows at the end: the grid and the derived columns
        // are told twice, not once for each step.
        QCOMPARE(gridResets.count(), 2);
        QCOMPARE(mathValues.count(), 2);

        // Read from a file (the download is given up first).
        const QString log = writeLog(r.folder.filePath(QStringLiteral("a.tlg")), 5);
        // The download above is still unsaved, so opening the file asks first. Without this answer
        // the reply would be No and the file would not be opened.
        r.prompts.answers = {true};
        // The counters go back to zero so that the signals of the file read are counted apart from
        // those of the download.
        changed.clear();
        chart.clear();
        gridResetsWithRows = 0;
        QVERIFY(r.window->openLogFile(log));
        QCOMPARE(grid->rowCount(), 5);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(chart.count(), 1);
        QCOMPARE(gridResetsWithRows, 1);

        // New math channels: the chart once, with their values computed.
        changed.clear();
        chart.clear();
        QString error;
        QVERIFY2(r.dm->SetMathChannels(
                     {MathChannel{QStringLiteral("Twice"), QStringLiteral("RPM * 2")}}, &error),
                 qPrintable(error));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(chart.count(), 1);
        // Row 4 of the file has 1004 rpm, and doubled that is 2008. The first argument is the row,
        // the second the math channel.
        QCOMPARE(r.dm->Math()->mathValue(4, 0), 2008.0);
    }

    // Looks at the window from inside the download loop, tries to close it there and then stops
    // the download.
    void aDownloadDisablesTheOtherCommandsAndRefusesToClose()
    {
        Rig r;
        fillLogger(r, 40);
        // At 20 ms for each answer the 40 records take long enough for the callback to run with
        // most of them still unread.
        r.ecu.latencyMs = 20;
        QStringList enabledDuring;
        // Starts as true so that the test fails if the callback never runs and the close is never
        // attempted.
        bool closed = true;
        // Inside the loop, with records still to come.
        tq::test::whenTrue(
            r.window.get(), [&] { return r.dm->State().ReadingLogger && r.ecu.position >= 2; },
            [&] {
                // Collects whatever is enabled into one list, so a single comparison below covers
                // both the buttons that must be off and the stop button that must stay on.
                for (const char *b : {"Button4", "Button5", "Button6", "BitBtn1", "BitBtn2"}) {
                    if (r.find<QPushButton>(b)->isEnabled())
                        enabledDuring << QString::fromLatin1(b);
                }
                if (!r.window->browser()->isEnabled())
                    enabledDuring << QStringLiteral("browser disabled");
                if (r.find<QProgressBar>("DownloadProgress")->isVisibleTo(r.window.get()))
                    enabledDuring << QStringLiteral("progress shown");
                // close() returns false when the window ignores the close event, which is how the
                // refusal is seen.
                closed = r.window->close();
                // Stops the download. It has to come last in the callback, since the checks above
                // need the loop to be still running.
                QTest::mouseClick(r.find<QPushButton>("Button5"), Qt::LeftButton);
            });
        r.window->Button4Click();
        QCOMPARE(enabledDuring, (QStringList{"Button5", "browser disabled", "progress shown"}));
        QVERIFY(!closed);
        QVERIFY(r.prompts.notices.contains(QStringLiteral(
            "Still reading the logger. Press Stop Reading button if you want to exit")));
        const qsizetype rows = r.dm->DataLog()->recordCount();
        // Some rows were read before the stop and some were not, so the count lies strictly
        // between 0 and 40. The exact number depends on timing.
        QVERIFY2(rows > 0 && rows < 40, qPrintable(QString::number(rows)));
        // What was read before the stop is kept, and it counts as unsaved like a complete
        // download.
        QVERIFY(r.dm->State().LogUnsaved);
        QVERIFY(r.find<QPushButton>("Button4")->isEnabled());
        QVERIFY(r.find<QPushButton>("BitBtn2")->isEnabled());
        QVERIFY(!r.find<QProgressBar>("DownloadProgress")->isVisibleTo(r.window.get()));
    }

    // Covers the moment before ReadingLogger is set, when the port is already waiting for a reply.
    // A window closed at that point would be torn down under a running request.
    void theDownloadHoldsTheWindowFromItsFirstRead()
    {
        Rig r;
        fillLogger(r, 2);
        // The long delay keeps the first request open while the condition below is being looked
        // for.
        r.ecu.latencyMs = 200;
        // Both start with the value that fails the test, so a callback that never ran cannot pass.
        bool closed = true, exportEnabled = true;
        // While the log rate read, before the loop, waits for its reply.
        tq::test::whenTrue(
            r.window.get(),
            [&] { return r.dm->ComPort1()->Bussy() && !r.dm->State().ReadingLogger; },
            [&] {
                exportEnabled = r.find<QPushButton>("BitBtn2")->isEnabled();
                closed = r.window->close();
            });
        r.window->Button4Click();
        QVERIFY(!closed);
        QVERIFY(!exportEnabled);
        // The refused close did not cut the download short: two records and the closing blank one
        // arrived.
        QCOMPARE(r.dm->DataLog()->recordCount(), 3);
    }

    void eraseAsksFirstAndNoSendsNothing()
    {
        Rig r;
        fillLogger(r, 3);
        // Drops the traffic from the search for the unit at start, so that what is seen from here
        // on belongs to the erase command.
        r.port->clearRecord();
        r.prompts.answers = {false};
        r.window->Button6Click();
        QCOMPARE(
            r.prompts.questions,
            QStringList{QStringLiteral(
                "This will perminantly erase all data in the logger. Do you want to continue?")});
        QVERIFY(r.port->written().isEmpty());

        r.prompts.answers = {true};
        r.window->Button6Click();
        // value(0) gives an empty array when nothing was sent, so a missing request shows as a
        // failed comparison and does not read past the end of the list.
        QCOMPARE(r.port->requests().value(0), QByteArray::fromHex("4000400040"));
        QCOMPARE(r.prompts.notices, QStringList{QStringLiteral("Log has been erased.")});
        // The fake ECU has emptied its records, so the command arrived there and was understood.
        QVERIFY(r.ecu.records.isEmpty());
    }

    // Takes the save command through its refusals in turn: no data, no name, and an existing file
    // that is to be kept.
    void saveChecksAndWritesIntoTheShownFolder()
    {
        Rig r;
        auto *name = r.find<QLineEdit>("Edit1");
        auto *save = r.find<QPushButton>("BitBtn1");
        name->setText(QStringLiteral("run1"));
        // The button follows the name box alone. Whether there is anything to save is checked when
        // the command runs.
        QVERIFY(save->isEnabled());
        r.window->BitBtn1Click();
        QCOMPARE(r.prompts.notices.takeLast(), QStringLiteral("There is no data to save"));

        fillLogger(r, 4);
        r.window->Button4Click();
        name->setText(QStringLiteral("   "));
        QVERIFY(!save->isEnabled());
        // The slot is called although its button is off, because it must check the name for
        // itself. A name of nothing but spaces counts as empty.
        r.window->BitBtn1Click();
        QCOMPARE(r.prompts.notices.takeLast(), QStringLiteral("You must enter a file name"));

        name->setText(QStringLiteral("run1.csv"));
        // The typed suffix is replaced and not added to, so run1.csv is saved as run1.TLG.
        r.window->BitBtn1Click();
        const QString path = r.folder.filePath(QStringLiteral("run1.TLG"));
        QCOMPARE(r.prompts.notices.takeLast(),
                 QStringLiteral("Save Complete\n") + QDir::toNativeSeparators(path));
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(!r.dm->State().LogUnsaved);

        // An existing file: No keeps it as it was.
        const QDateTime written = QFileInfo(path).lastModified();
        r.prompts.answers = {false};
        r.window->BitBtn1Click();
        QCOMPARE(r.prompts.questions.takeLast(),
                 QStringLiteral("File already exists. Do you want to overwrite it?"));
        // The unchanged time stamp shows that the file was not rewritten with the same content
        // either.
        QCOMPARE(QFileInfo(path).lastModified(), written);
        // The earlier messages were taken off the list one by one, so an empty list also means
        // that no step gave a second message.
        QVERIFY(r.prompts.notices.isEmpty());
    }

    void selectingALogLoadsItAndAnUnreadableOneIsReported()
    {
        Rig r;
        const QString good = writeLog(r.folder.filePath(QStringLiteral("a.tlg")), 5);
        QFile bad(r.folder.filePath(QStringLiteral("b.TLG")));
        // The text is nine bytes long, and comparing the result of write with 9 confirms that it
        // was written in full.
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("not a log") == 9);
        // Closing flushes the text to disk. Before that the window could find an empty file.
        bad.close();
        auto *read = r.find<QPushButton>("BitBtn10");

        // No question is expected here, because the table is still empty and nothing unsaved would
        // be lost. The lower-case suffix is accepted as well.
        r.window->browser()->selectPath(good);
        QCOMPARE(r.dm->DataLog()->recordCount(), 5);
        QCOMPARE(r.find<QLineEdit>("Edit1")->text(), QStringLiteral("a.tlg"));
        QVERIFY(read->isEnabled());
        QCOMPARE(r.window->chart()->traceTitle(0), QStringLiteral("RPM"));

        // The log shown and its name stay; the message names the file.
        r.window->browser()->selectPath(bad.fileName());
        QCOMPARE(r.prompts.notices, QStringList{QStringLiteral("Invalid stream format\n") +
                                                QDir::toNativeSeparators(
                                                    QFileInfo(bad.fileName()).absoluteFilePath())});
        // A file that failed to load cannot be read again with the button, unlike a log that was
        // merely declined.
        QVERIFY(!read->isEnabled());
        QCOMPARE(r.dm->DataLog()->recordCount(), 5);
        QCOMPARE(r.find<QLineEdit>("Edit1")->text(), QStringLiteral("a.tlg"));

        // A folder is no log: nothing is read and the read button stays off.
        QVERIFY(QDir(r.folder.path()).mkdir(QStringLiteral("sub")));
        r.window->browser()->selectPath(r.folder.filePath(QStringLiteral("sub")));
        QVERIFY(!read->isEnabled());
        // The count is still one, so selecting a folder gave no message of its own.
        QCOMPARE(r.prompts.notices.size(), 1);
    }

    void enterOrADoubleClickOpensALogWithTheSameQuestion_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("Enter") << false;
        QTest::newRow("double click") << true;
    }
    // Declines a log when it is selected, then opens the same row by key or by mouse. The row is
    // already current by then, so opening it cannot depend on the selection changing.
    void enterOrADoubleClickOpensALogWithTheSameQuestion()
    {
        QFETCH(bool, doubleClick);
        Rig r;
        const QString log = writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 2);
        fillLogger(r, 6);
        r.window->Button4Click();
        r.window->show();
        // The list needs a window on screen to lay out its rows and to receive the mouse and key
        // events below.
        QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
        const QString replace =
            QStringLiteral("This will replace the current log file. Do you want to continue?");

        r.prompts.answers = {false};
        r.window->browser()->selectPath(log);
        QCOMPARE(r.prompts.questions, QStringList{replace});
        QCOMPARE(r.dm->DataLog()->recordCount(), 7);
        // Declined, yet the selected log can still be read later.
        QVERIFY(r.find<QPushButton>("BitBtn10")->isEnabled());

        QTreeView *list = r.window->browser()->list();
        const QModelIndex index = list->currentIndex();
        QVERIFY(index.isValid());
        r.prompts.answers = {true};
        if (doubleClick) {
            // The model lists the folder in the background; the row is drawn once it is in.
            QTRY_VERIFY(list->visualRect(list->currentIndex()).isValid());
            const QPoint at = list->visualRect(list->currentIndex()).center();
            // As the platform delivers it: a click, then the double click.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Return);
        }
        // Exactly two questions: the single click that comes before the double click falls on the
        // current row and must not ask a third time.
        QCOMPARE(r.prompts.questions, (QStringList{replace, replace}));
        // A log read from a file has just its own rows. The additional blank row comes from a
        // download.
        QCOMPARE(r.dm->DataLog()->recordCount(), 2);
        QCOMPARE(r.find<QLineEdit>("Edit1")->text(), QStringLiteral("a.TLG"));
        QVERIFY(r.find<QPushButton>("BitBtn10")->isEnabled());
    }

    void theWindowRemembersItsLayoutChannelsAndRecentLogs()
    {
        // The logs need a folder that outlives both rigs, because a rig deletes its own folder
        // when it is destroyed.
        QTemporaryDir logs;
        const QString a = writeLog(logs.filePath(QStringLiteral("a.TLG")), 3);
        const QString b = writeLog(logs.filePath(QStringLiteral("b.TLG")), 4);
        QSize size;
        {
            // The inner block destroys the first window before the second is built, so the second
            // can know the earlier state from the stored settings alone.
            Rig r;
            QVERIFY(!r.window->restoreUserLayout()); // a first start: maximized
            auto *axis1 = r.find<QComboBox>("Axis1Combo");
            axis1->setCurrentIndex(chWaterTemp);
            // Qt emits activated when a user picks an entry and not when setCurrentIndex is
            // called. The signal is therefore sent by hand to set off the same handling.
            emit axis1->activated(chWaterTemp);
            QVERIFY(r.window->openLogFile(a));
            QVERIFY(r.window->openLogFile(b));
            // Wider where the fonts make the window's least width larger (under wine).
            size = QSize(1010, 720).expandedTo(r.window->minimumSizeHint());
            r.window->resize(size);
            r.window->show();
            QVERIFY(r.window->close());
        }
        Rig r;
        QCOMPARE(r.window->chart()->traceTitle(0), QStringLiteral("Water Temperature"));
        QCOMPARE(r.find<QComboBox>("Axis1Combo")->currentIndex(), int(chWaterTemp));
        // The channels are already back after construction, while size and position return with
        // this call. It gives true now because the first window stored a layout.
        QVERIFY(r.window->restoreUserLayout());
        QCOMPARE(r.window->size(), size);
        auto *recent = r.window->findChild<QMenu *>(QStringLiteral("RecentMenu"));
        QVERIFY(recent);
        // The entries are brought up to date when the menu is about to open. Nothing opens it
        // here, so the signal is sent by hand.
        emit recent->aboutToShow();
        QStringList texts;
        for (QAction *action : recent->actions())
            texts << action->text();
        // The log opened last comes first, and the leading numbers serve as mnemonics.
        QCOMPARE(texts, (QStringList{"&1 b.TLG", "&2 a.TLG"}));

        // A log that is gone is said so and leaves the list.
        QVERIFY(QFile::remove(a));
        recent->actions().at(1)->trigger();
        QCOMPARE(r.prompts.notices,
                 QStringList{
                     QStringLiteral("Cannot open file \"%1\".").arg(QDir::toNativeSeparators(a))});
        QCOMPARE(r.dm->DataLog()->recordCount(), 0);
        // The failed entry is gone at once, without the menu being opened again, so index 0 in the
        // next step is still b.TLG.
        QCOMPARE(recent->actions().size(), 1);
        recent->actions().at(0)->trigger();
        QCOMPARE(r.dm->DataLog()->recordCount(), 4);
    }

    // Takes one math channel from the dialog through the grid, the chart and the export, and then
    // into a second start of the program.
    void mathChannelsAreEditedCheckedAndKept()
    {
        {
            Rig r;
            fillLogger(r, 3);
            r.window->Button4Click();
            QStringList errors;
            r.window->mathChannelsDialogHook = [&](QDialog &dialog) {
                // The hook runs before the dialog's event loop, and the zero timer moves the edits
                // into that loop. With the dialog as context the timer is dropped if the dialog is
                // destroyed first.
                QTimer::singleShot(0, &dialog, [&] {
                    auto *model = dialog.findChild<QTableView *>("MathChannelsTable")->model();
                    auto *error = dialog.findChild<QLabel *>("MathChannelsError");
                    dialog.findChild<QPushButton *>("AddChannelButton")->click();
                    model->setData(model->index(0, 0), QStringLiteral("Half"));
                    // The formula is left incomplete on purpose, so the error label has something
                    // to report before the formula is corrected.
                    model->setData(model->index(0, 1), QStringLiteral("RPM /"));
                    errors << error->text();
                    model->setData(model->index(0, 1), QStringLiteral("RPM / 2"));
                    errors << error->text();
                    errors << dialog.findChild<QLabel *>("MathChannelsPreview")->text();
                    dialog.accept();
                });
            };
            // Returns after the queued edits have accepted the dialog, so the new channel is
            // already in place on the next line.
            emit r.window->analysis()->mathChannelsRequested();
            // Makes sure the callback ran to its end before the list is read by index.
            QCOMPARE(errors.size(), 3);
            QVERIFY2(!errors[0].isEmpty(), "a formula that does not parse is reported");
            QCOMPARE(errors[1], QString());
            // 500, 550, 600 rpm, then the blank record: no value, so nothing to halve.
            QCOMPARE(errors[2], QStringLiteral("Half: 250, 275, 300, "));
            auto *z = r.window->findChild<QComboBox *>(QStringLiteral("AnalysisZCombo"));
            QVERIFY(z->findText(QStringLiteral("Half")) >= 0);
            // The grid shows it after the log's columns.
            auto *grid = r.find<QTableView>("DBGrid1");
            const int last = grid->model()->columnCount() - 1;
            QCOMPARE(grid->model()->headerData(last, Qt::Horizontal).toString(),
                     QStringLiteral("Half"));
            // Row 1 is the second record: raw 11 * 50 = 550 rpm, halved to 275.
            QCOMPARE(grid->model()->index(1, last).data().toString(), QStringLiteral("275"));
            // And the chart's lists after the ten channels.
            auto *axis1 = r.find<QComboBox>("Axis1Combo");
            // The built-in channels take entries 0 to 9, so the first math channel is entry 10.
            QCOMPARE(axis1->itemText(10), QStringLiteral("Half"));
            axis1->setCurrentIndex(10);
            emit axis1->activated(10);
            ChartPage *chart = r.window->chart();
            QCOMPARE(chart->traceTitle(0), QStringLiteral("Half"));
            // Its data's range: half of 500 to 600 rpm; the blank record adds no 0.
            QCOMPARE(chart->bandRange(0), (ChannelRange{250, 300}));
            chart->selectRow(1);
            QVERIFY2(chart->findChild<QLabel *>("CursorReadout")->text().contains(u"Half 275"),
                     qPrintable(chart->findChild<QLabel *>("CursorReadout")->text()));

            // The exports carry it after the log's fields.
            QTemporaryDir out;
            const QString csv = out.filePath(QStringLiteral("math.csv"));
            r.window->exportDialogHook = [&](TVExportDialog &dialog) {
                dialog.setKind(ExportKind::CSV);
                // Takes the place of opening the exported file in another program, and ends the
                // dialog once the export is done. The close is queued so that the dialog can
                // finish the code that made the call.
                dialog.openFile = [&](const QString &) {
                    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(0); });
                };
                QTimer::singleShot(0, &dialog, [&dialog, csv] {
                    dialog.findChild<QLineEdit *>(QStringLiteral("DestinationFileEdit"))
                        ->setText(csv);
                    dialog.startExportClick();
                });
            };
            r.window->BitBtn2Click();
            QFile file(csv);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            // Lines end in CR LF and are split at the LF, so the CR is still at the end of each.
            QVERIFY2(lines.value(0).endsWith(";StagedInj;Half\r"), lines.value(0).constData());
            QVERIFY2(lines.value(2).startsWith("2;0.400;550;") &&
                         lines.value(2).endsWith(";275.000\r"),
                     lines.value(2).constData());
        }
        // Kept in the per-user settings for the next start.
        Rig again;
        // The block above has destroyed the first window, so this count comes from the stored
        // settings.
        QCOMPARE(again.window->mathChannels()->mathCount(), 1);
        QCOMPARE(again.window->mathChannels()->definitions().first().formula,
                 QStringLiteral("RPM / 2"));
    }

    // Covers the choice of the first folder: the user's data folder when the program folder cannot
    // hold logs, then the folder last used, and the program folder where it is writable.
    void aProgramFolderThatCannotBeWrittenStartsInTheUsersFolder()
    {
        // One that does not exist: no user, root included, can save a log there.
        const QString programFolder = QStringLiteral("/nonexistent/tarnquillo/bin");
        // The test mode's per-user folders (~/.qttest/... on Linux, AppData on Windows).
        QStandardPaths::setTestModeEnabled(true);
        const QString dataFolder =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // A remembered folder would be preferred to the data folder, as the second rig below
        // shows, so none may be left over here.
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                      QStringLiteral("/user.ini"));
        // The folder must be missing at the start, or the check that the window creates it would
        // prove nothing.
        QDir(dataFolder).removeRecursively();
        QTemporaryDir other;
        {
            Rig r({}, {}, programFolder);
            QCOMPARE(r.window->browser()->folder(), dataFolder);
            QVERIFY(QFileInfo(dataFolder).isDir()); // made on first use
            r.window->browser()->setFolder(other.path());
        }
        Rig again({}, {}, programFolder);
        QCOMPARE(again.window->browser()->folder(), QDir(other.path()).absolutePath());
        // Where the program folder can be written to, the browser starts there as before.
        Rig writable;
        // The folder remembered by the rig before is not used here: a writable program folder
        // takes precedence over it.
        QCOMPARE(writable.window->browser()->folder(), QDir(writable.folder.path()).absolutePath());
    }

    // The table can be lost by loading another log or by closing the window, and both have to ask
    // first.
    void anUnsavedDownloadIsNeverReplacedOrClosedWithoutAsking()
    {
        Rig r;
        const QString log = writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 2);
        fillLogger(r, 6);
        r.window->Button4Click();

        r.prompts.answers = {false};
        r.window->browser()->selectPath(log);
        QCOMPARE(
            r.prompts.questions.takeLast(),
            QStringLiteral("This will replace the current log file. Do you want to continue?"));
        QCOMPARE(r.dm->DataLog()->recordCount(), 7);
        // The name box stays empty too. The name of the declined file there could lead a later
        // save to overwrite that file with the download.
        QVERIFY(r.find<QLineEdit>("Edit1")->text().isEmpty());

        // Close: Yes keeps the window and the flag, so the next close asks again.
        r.window->show();
        r.prompts.answers = {true};
        QVERIFY(!r.window->close());
        QCOMPARE(r.prompts.questions.takeLast(),
                 QStringLiteral("Do you want to save this data log ?"));
        QVERIFY(r.dm->State().LogUnsaved);
        r.prompts.answers = {false};
        // No means that the download may be lost, so the window closes.
        QVERIFY(r.window->close());
        QCOMPARE(r.prompts.questions.takeLast(),
                 QStringLiteral("Do you want to save this data log ?"));
    }

    void chartBandsFollowTheChannelListsAndTheDisplaySettings_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<double>("loadMin");
        QTest::addColumn<double>("loadMax");
        QTest::addColumn<double>("waterMin");
        QTest::addColumn<double>("waterMax");
        // The columns give the expected ends of the load and water temperature ranges in the unit
        // that the settings choose.
        QTest::newRow("defaults") << QByteArray() << -100.0 << 400.0 << -20.0 << 180.0;
        // In bar the load range is the default one divided by 100: -100 to 400 becomes -1 to 4.
        // The upper end of 360 for Fahrenheit is not a converted 180, which would be 356, so a
        // unit has a range of its own.
        QTest::newRow("bar, fahrenheit")
            << QByteArray("[APPLICATION]\nPress=2\nTemp=1\n") << -1.0 << 4.0 << -4.0 << 360.0;
        QTest::newRow("unknown units keep the first rows")
            << QByteArray("[APPLICATION]\nPress=7\nTemp=9\n") << -90.0 << 150.0 << 60.0 << 230.0;
    }
    void chartBandsFollowTheChannelListsAndTheDisplaySettings()
    {
        QFETCH(QByteArray, settings);
        QFETCH(double, loadMin);
        QFETCH(double, loadMax);
        QFETCH(double, waterMin);
        QFETCH(double, waterMax);
        Rig r(settings);
        ChartPage *chart = r.window->chart();
        // What the four bands show at the start: RPM, load, air/fuel and throttle. Load is the one
        // here that depends on the settings.
        const QList<ChannelRange> start{{0, 9500}, {loadMin, loadMax}, {10, 16}, {0, 100}};
        for (int band = 0; band < 4; ++band)
            QCOMPARE(chart->bandRange(band), start.at(band));
        QCOMPARE(chart->traceTitle(3), QStringLiteral("Throttle Position"));
        // The analysis page's load bins start in the unit of the settings: 16 cells over the range.
        const QStringList loadEdges =
            r.find<QLineEdit>("AnalysisYBins")->text().split(QLatin1Char(','));
        // Sixteen cells have seventeen edges, since both outer ends are listed.
        QCOMPARE(loadEdges.size(), 17);
        QCOMPARE(loadEdges.first().toDouble(), loadMin);
        QCOMPARE(loadEdges.last().toDouble(), loadMax);

        auto *axis1 = r.find<QComboBox>("Axis1Combo");
        axis1->setCurrentIndex(chWaterTemp);
        emit axis1->activated(chWaterTemp);
        QCOMPARE(chart->bandRange(0), (ChannelRange{waterMin, waterMax}));
        QCOMPARE(chart->traceTitle(0), QStringLiteral("Water Temperature"));

        // Band 2 showing RPM keeps the RPM range when the window is activated again.
        auto *axis2 = r.find<QComboBox>("Axis2Combo");
        axis2->setCurrentIndex(chRPM);
        emit axis2->activated(chRPM);
        r.window->FormActivate();
        // Activation must go by the channel a band shows now, and not by the one it started with.
        // Band 2 would otherwise return to the load range.
        QCOMPARE(chart->bandRange(1), (ChannelRange{0, 9500}));
        QCOMPARE(chart->bandRange(0), (ChannelRange{waterMin, waterMax}));
    }

    // Uses psi and Fahrenheit, which differ from the default units, so a unit fixed in the code
    // would show up.
    void theUnitsOfTheDisplaySettingsShowOnTheChartTheGridAndTheAnalysis()
    {
        Rig r("[APPLICATION]\nPress=1\nTemp=1\n");
        ChartPage *chart = r.window->chart();
        QCOMPARE(chart->bandUnit(0), QStringLiteral("rpm"));
        QCOMPARE(chart->bandUnit(1), QStringLiteral("psi"));
        QCOMPARE(chart->bandUnit(2), QStringLiteral("AFR"));
        auto *grid = r.find<QTableView>("DBGrid1");
        const auto tip = [grid](int column) {
            return grid->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
        };
        // The record number has no unit, so its tip is the bare title without brackets.
        QCOMPARE(tip(0), QStringLiteral("Reading"));
        QCOMPARE(tip(3), QStringLiteral("Pressure (psi)"));
        QCOMPARE(tip(9), QStringLiteral("Eng Temp (\u00b0F)"));
        // The titles themselves stay the grid's own.
        QCOMPARE(grid->model()->headerData(3, Qt::Horizontal).toString(),
                 QStringLiteral("Pressure"));
        QCOMPARE(r.window->findChild<QCustomPlot *>("AnalysisScatter")->xAxis->label(),
                 QStringLiteral("RPM (rpm)"));
        QCOMPARE(r.window->findChild<QCustomPlot *>("AnalysisScatter")->yAxis->label(),
                 QStringLiteral("Pressure (psi)"));

        // A filter no row passes: the chart says so beside its grey.
        LogTable &log = *r.dm->DataLog();
        for (int i = 0; i < 3; ++i) {
            const qsizetype row = log.insert();
            log.setInt(row, LogTable::RecordNumber, i + 1);
            log.setFloat(row, LogTable::LogTime, (i + 1) * 0.2);
            log.setInt(row, LogTable::RPM, 1000 * (i + 1));
        }
        log.post();
        auto *summary = chart->findChild<QLabel *>("ChartFilterSummary");
        // isHidden tells whether the label itself was hidden. isVisible would be false in any
        // case, because the window is not shown.
        QVERIFY(summary->isHidden());
        r.find<QLineEdit>("AnalysisFilter")->setText(QStringLiteral("RPM > 5000"));
        QVERIFY(!summary->isHidden());
        QCOMPARE(summary->text(), QStringLiteral("Filter: 0 of 3 rows"));
        r.find<QLineEdit>("AnalysisFilter")->setText(QStringLiteral("RPM > 1500"));
        // The rows hold 1000, 2000 and 3000 rpm, so the last two pass. The change of the text is
        // enough to apply the filter, with no Enter needed.
        QCOMPARE(summary->text(), QStringLiteral("Filter: 2 of 3 rows"));
        r.find<QLineEdit>("AnalysisFilter")->clear();
        QVERIFY(summary->isHidden());
    }

    void aChannelChosenInItsListSetsTheBandsRangeTitleAndField_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("band");
        // The entries are chosen one after the other in the same list, and the expected values are
        // those after the last one.
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<ChannelRange>("range");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("field");
        QTest::newRow("Water Temperature on axis 1 after RPM")
            << QByteArray() << 0 << QList<int>{chRPM, chWaterTemp} << ChannelRange{-20, 180}
            << "Water Temperature" << int(LogTable::WTemp);
        // Going back must bring the air/fuel range with it. A conversion to Kelvin left over from
        // the entry before would show in the limits.
        QTest::newRow("Kelvin, back from Water Temperature to Lamda 1")
            << QByteArray("[APPLICATION]\nTemp=2\n") << 0 << QList<int>{chWaterTemp, chLamda1}
            << ChannelRange{10, 16} << "Lamda 1" << int(LogTable::FR1);
        // The default limits of -20 and 180 with 273 added give 253 and 453.
        QTest::newRow("Kelvin Water Temperature")
            << QByteArray("[APPLICATION]\nTemp=2\n") << 2 << QList<int>{chWaterTemp}
            << ChannelRange{253, 453} << "Water Temperature" << int(LogTable::WTemp);
        QTest::newRow("an entry outside the ten changes nothing")
            << QByteArray() << 3 << QList<int>{chAirTemp, 10} << ChannelRange{0, 100}
            << "Air Temperature" << int(LogTable::ATemp);
        QTest::newRow("no entry changes nothing")
            << QByteArray() << 1 << QList<int>{chInjector, -1} << ChannelRange{0, 40}
            << "Injector Duty" << int(LogTable::InjMS);
    }
    void aChannelChosenInItsListSetsTheBandsRangeTitleAndField()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, band);
        QFETCH(QList<int>, entries);
        QFETCH(ChannelRange, range);
        QFETCH(int, field);
        Rig r(settings);
        // Bands count from 0 and the lists from 1, so band 0 is driven by Axis1Combo.
        auto *list = r.find<QComboBox>(qPrintable(QStringLiteral("Axis%1Combo").arg(band + 1)));
        for (int entry : entries) {
            list->setCurrentIndex(entry); // outside the list's entries: no selection
            emit list->activated(list->currentIndex());
        }
        ChartPage *chart = r.window->chart();
        QCOMPARE(chart->bandRange(band), range);
        // The page's range and the plot's axis are kept in two places, so both are compared.
        QCOMPARE(chart->chart()->valueAxis(band)->range().lower, range.minimum);
        QCOMPARE(chart->chart()->valueAxis(band)->range().upper, range.maximum);
        // QTEST compares with the named column of the current data row, which is why the title is
        // not fetched above.
        QTEST(chart->traceTitle(band), "title");
        QCOMPARE(chart->chart()->trace(band)->field(), field);
    }

    void airFuelShownAsLambdaForEachFuel_data()
    {
        QTest::addColumn<QByteArray>("stoich");
        QTest::addColumn<double>("ratio");
        // The grid cell has three decimals and the readout two, padded to two digits before the
        // point. For E85 14.7 / 9.77 = 1.5046 shows as 1.505 in the grid and as 01.50 in the
        // readout.
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("readout");
        // FR1 14.7 in every row.
        QTest::newRow("petrol") << QByteArray("14.7") << 14.7 << "1.000"
                                << "01.00";
        QTest::newRow("E85") << QByteArray("9.77") << 9.77 << "1.505"
                             << "01.50";
        QTest::newRow("methanol") << QByteArray("6.47") << 6.47 << "2.272"
                                  << "02.27";
    }
    void airFuelShownAsLambdaForEachFuel()
    {
        QFETCH(QByteArray, stoich);
        QFETCH(double, ratio);
        // The ratio goes into the settings as text, while the same number as a double serves to
        // compute the expected values.
        Rig r("[APPLICATION]\nAirFuel=Lambda\nStoich=" + stoich + "\n");
        fillLogger(r, 3);
        r.window->Button4Click();
        auto *grid = r.find<QTableView>("DBGrid1");
        QCOMPARE(grid->model()->headerData(4, Qt::Horizontal).toString(),
                 QStringLiteral("Lambda 1"));
        QTEST(grid->model()->index(0, 4).data().toString(), "cell");
        ChartPage *chart = r.window->chart();
        QCOMPARE(chart->traceTitle(2), QStringLiteral("Lamda 1"));
        // The band's range of 10 to 16 AFR, in lambda.
        const ChannelRange range = chart->bandRange(2);
        // The expected value is multiplied by the reciprocal and not divided by the ratio. The two
        // can differ in the last bit, which an exact comparison would notice.
        TQ_COMPARE_EXACT(range.minimum, 10.0 * (1.0 / ratio));
        TQ_COMPARE_EXACT(range.maximum, 16.0 * (1.0 / ratio));
        chart->selectRow(0);
        QFETCH(QString, readout);
        QVERIFY2(chart->findChild<QLabel *>("CursorReadout")
                     ->text()
                     .contains(QStringLiteral("Lamda 1 ") + readout),
                 qPrintable(chart->findChild<QLabel *>("CursorReadout")->text()));
        chart->placeCursorA(0);
        chart->placeCursorB(1);
        // Both rows between the cursors hold 14.7, so their mean has to be the converted value
        // itself.
        TQ_COMPARE_EXACT(chart->bandStatistics(2).mean, 14.7 * (1.0 / ratio));

        // The analysis page shows lambda too: FR1's name says so, its cells hold lambda, and
        // its default bins run over the band's range in lambda.
        AnalysisPage *analysis = r.window->analysis();
        analysis->setChannels(QStringLiteral("FR1"), QString(), QStringLiteral("FR1"));
        QCOMPARE(r.find<QComboBox>("AnalysisZCombo")->currentText(),
                 QStringLiteral("FR1 (lambda)"));
        const QStringList edges = r.find<QLineEdit>("AnalysisXBins")->text().split(u',');
        QCOMPARE(edges.first().toDouble(), 10.0 * (1.0 / ratio));
        QCOMPARE(edges.last().toDouble(), 16.0 * (1.0 / ratio));
        qsizetype counted = 0;
        for (const TableCell &cell : analysis->table().cells) {
            if (cell.count > 0)
                QCOMPARE(cell.mean, 14.7 * (1.0 / ratio));
            // Adding up the counts shows that the three records all landed in cells. The closing
            // blank record has no value and is not among them.
            counted += cell.count;
        }
        QCOMPARE(counted, qsizetype(3));
        // A filter still reads the ratio the logger recorded.
        r.find<QLineEdit>("AnalysisFilter")->setText(QStringLiteral("FR1 > 14"));
        // All three rows pass because 14.7 is above 14. Lambda lies between 1.0 and 2.3 for these
        // fuels, so a filter reading that would pass none.
        QCOMPARE(analysis->table().rows, qsizetype(3));
    }

    // The counterpart of the lambda test: with no settings file the title, the cell and the band
    // range are all in AFR.
    void airFuelIsShownAsTheLoggerRecordsItByDefault()
    {
        Rig r;
        fillLogger(r, 3);
        r.window->Button4Click();
        auto *grid = r.find<QTableView>("DBGrid1");
        QCOMPARE(grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("A/F 1"));
        QCOMPARE(grid->model()->index(0, 4).data().toString(), QStringLiteral("14.7"));
        QCOMPARE(r.window->chart()->bandRange(2), (ChannelRange{10, 16}));
    }

    // Changes the device in the setup window as a user would, and expects the link to move without
    // a restart.
    void aDeviceSavedInTheSetupWindowReopensTheLinkAtOnce()
    {
        Rig r;
        TfrmAppSetup setup(*r.dm, r.prompts, r.window.get());
        r.window->setSettingsWindows(&setup, nullptr);
        // Forgets the requests made at start, so that any request found afterwards must have
        // followed the change of device.
        r.port->clearRecord();
        // Has to be queued before the command below, which does not return until the setup window
        // is closed.
        QTimer::singleShot(0, r.window.get(), [&] {
            auto *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            auto *device = dialog->findChild<QComboBox *>(QStringLiteral("DeviceCombo"));
            QVERIFY(device);
            device->setCurrentText(QStringLiteral("/dev/ttyTQ7"));
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("OKButton")),
                              Qt::LeftButton);
        });
        r.window->Commssettings1Click();
        QCOMPARE(r.port->openedDevices().last(), QStringLiteral("/dev/ttyTQ7"));
        QVERIFY(!r.port->requests().isEmpty()); // the unit was queried again
        QVERIFY(r.find<QPushButton>("Button4")->isEnabled());
    }

    // Checks the link between the views in both directions, and the third view that follows along
    // with them.
    void gridAndChartFollowEachOther()
    {
        Rig r;
        r.window->openLogFile(writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 20));
        auto *grid = r.find<QTableView>("DBGrid1");
        grid->selectRow(7);
        QCOMPARE(r.window->chart()->cursorRow(), 7);
        // Stands in for a click on the chart at row 12, with no need to work out a pixel position.
        emit r.window->chart()->rowClicked(12);
        QCOMPARE(grid->currentIndex().row(), 12);
        // The scatter rings the same row's point: RPM against LogTime (this log has no load).
        r.window->analysis()->setChannels(QStringLiteral("RPM"), QStringLiteral("LogTime"),
                                          QString());
        QCPItemTracer *ring = r.window->analysis()->currentPoint();
        QVERIFY(ring->visible());
        // Row 12 of the fixture has 1000 + 12 rpm and the time 13 * 0.2 = 2.6 s.
        QCOMPARE(ring->position->coords(), QPointF(1012, 13 * 0.2));
        grid->selectRow(3);
        QCOMPARE(ring->position->coords(), QPointF(1003, 4 * 0.2));

        // The rows of a table cell picked on the analysis page: all shaded on the chart, the
        // grid and the cursor on the first.
        emit r.window->analysis()->rowsChosen({4, 9, 15});
        // The mask has one entry for each of the 20 rows, with 1 for a shaded row. Comparing it
        // whole also shows that no other row is shaded.
        std::vector<std::uint8_t> expected(20, 0);
        expected[4] = expected[9] = expected[15] = 1;
        QCOMPARE(r.window->chart()->chart()->highlightedRows(), expected);
        QCOMPARE(grid->currentIndex().row(), 4);
        QCOMPARE(r.window->chart()->cursorRow(), 4);
    }

    void aFuelCorrectionCellShadesItsRowsOnTheChart()
    {
        Rig r;
        r.window->openLogFile(writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 20));
        QVERIFY(r.find<FuelCorrectionPage>("FuelCorrectionPage"));
        emit r.window->fuelCorrection()->rowsChosen({2, 11});
        std::vector<std::uint8_t> expected(20, 0);
        expected[2] = expected[11] = 1;
        QCOMPARE(r.window->chart()->chart()->highlightedRows(), expected);
        // The first of the chosen rows takes the cursor, as it does for a cell on the analysis
        // page.
        QCOMPARE(r.window->chart()->cursorRow(), 2);
    }

    // Sends the drag and drop events by hand, since a real drag would need a second program to
    // start it.
    void aLogDroppedOnTheWindowOpensAfterTheUnsavedQuestion()
    {
        Rig r;
        const QString log = writeLog(r.folder.filePath(QStringLiteral("dropped.TLG")), 3);
        fillLogger(r, 6);
        r.window->Button4Click();
        r.window->show();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(log)});
        const QPoint at = r.window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The event is marked as ignored before it is sent, so if it comes back accepted the
        // window has accepted it.
        enter.ignore();
        QApplication::sendEvent(r.window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        r.prompts.answers = {true};
        QApplication::sendEvent(r.window.get(), &drop);
        // The drop may be handled after the event has returned, so the comparison is repeated
        // while the event loop runs.
        QTRY_COMPARE(r.dm->DataLog()->recordCount(), 3);
        QCOMPARE(r.prompts.questions,
                 QStringList{QStringLiteral(
                     "This will replace the current log file. Do you want to continue?")});
        QCOMPARE(r.find<QLineEdit>("Edit1")->text(), QStringLiteral("dropped.TLG"));

        // Anything but a log file is refused at the door.
        QMimeData other;
        other.setUrls({QUrl::fromLocalFile(r.folder.filePath(QStringLiteral("x.csv")))});
        QDragEnterEvent refused(at, Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        refused.ignore();
        QApplication::sendEvent(r.window.get(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    // Compares an exported file byte for byte, which fixes the captions, separators, decimals and
    // line ends together.
    void exportWritesTheDownloadedTable()
    {
        Rig r;
        fillLogger(r, 5);
        r.window->Button4Click();
        const QString csv = r.folder.filePath(QStringLiteral("out.csv"));
        QString opened;
        r.window->exportDialogHook = [&](TVExportDialog &dialog) {
            dialog.setKind(ExportKind::CSV);
            dialog.openFile = [&](const QString &name) {
                // Keeps the name that the dialog hands over for opening, to compare it with the
                // path typed in.
                opened = name;
                QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(0); });
            };
            // The path and the start of the export wait until the dialog's own event loop is
            // running. The hook itself is called before that.
            QTimer::singleShot(0, &dialog, [&dialog, csv] {
                dialog.findChild<QLineEdit *>(QStringLiteral("DestinationFileEdit"))->setText(csv);
                dialog.startExportClick();
            });
        };
        r.window->BitBtn2Click();
        QCOMPARE(opened, csv);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every field with the dialog's default formats; RPM 50 per step, load and temperatures
        // v - 100 and v - 20, A/F 14.7, injector 2 ms; the closing blank record has its number
        // and time and no channel value.
        QCOMPARE(
            file.readAll(),
            QByteArray("RecordNumber;LogTime;RPM;Pressure;FR1;FR2;IgnTiming;TPS;InjMS;BatVolts;"
                       "WTemp;ATemp;StagedInj\r\n"
                       "1;0.200;500;0.000;14.700;;0.000;0.000;2.000;0.000;-20.000;-20.000;0\r\n"
                       "2;0.400;550;0.000;14.700;;0.000;0.000;2.000;0.000;-20.000;-20.000;0\r\n"
                       "3;0.600;600;0.000;14.700;;0.000;0.000;2.000;0.000;-20.000;-20.000;0\r\n"
                       "4;0.800;650;0.000;14.700;;0.000;0.000;2.000;0.000;-20.000;-20.000;0\r\n"
                       "5;1.000;700;0.000;14.700;;0.000;0.000;2.000;0.000;-20.000;-20.000;0\r\n"
                       "6;1.200;;;;;;;;;;;\r\n"));
    }

    // The Analysis filter is the data module's: the export offers its rows, unticked, and
    // writes only them when ticked.
    void exportOffersTheRowsThatPassTheAnalysisFilter()
    {
        Rig r;
        fillLogger(r, 5);
        r.window->Button4Click();
        auto *filter =
            r.window->analysis()->findChild<QLineEdit *>(QStringLiteral("AnalysisFilter"));
        QVERIFY(filter);
        filter->setText(QStringLiteral("RPM > 600"));
        // Five records give 500 to 700 rpm in steps of 50. The comparison is strict, so 600 itself
        // fails and 650 and 700 pass.
        QCOMPARE(r.dm->FilterMask().passed, qsizetype(2));
        const QString csv = r.folder.filePath(QStringLiteral("out.csv"));
        // Both begin with the wrong value, so a hook that never ran would fail the test.
        bool offered = false, preset = true;
        r.window->exportDialogHook = [&](TVExportDialog &dialog) {
            dialog.setKind(ExportKind::CSV);
            auto *check = dialog.findChild<QCheckBox *>(QStringLiteral("AnalysisFilterCheck"));
            offered = check && !check->isHidden();
            preset = check && check->isChecked();
            if (check)
                check->setChecked(true);
            dialog.openFile = [&dialog](const QString &) {
                QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(0); });
            };
            QTimer::singleShot(0, &dialog, [&dialog, csv] {
                dialog.findChild<QLineEdit *>(QStringLiteral("DestinationFileEdit"))->setText(csv);
                dialog.startExportClick();
            });
        };
        r.window->BitBtn2Click();
        QVERIFY(offered);
        QVERIFY(!preset);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = file.readAll().split('\n');
        QCOMPARE(rows.size(), 4); // the caption row, two rows and the end of the last line
        // The rows keep the record numbers and times they have in the log and are not numbered
        // anew.
        QVERIFY2(rows[1].startsWith("4;0.800;650;"), rows[1].constData());
        QVERIFY2(rows[2].startsWith("5;1.000;700;"), rows[2].constData());
    }

    void exportsWriteTheRecordedRatioUnlessLambdaIsTicked_data()
    {
        // offered tells whether the lambda box is shown at all, and ticked what the test then sets
        // it to.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QByteArray>("fr1"); // of the first row, 14.7 recorded
        QTest::newRow("AFR shown") << QByteArray() << false << false << QByteArray("14.700");
        QTest::newRow("lambda shown, not ticked")
            << QByteArray("[APPLICATION]\nAirFuel=Lambda\nStoich=9.77\n") << true << false
            << QByteArray("14.700");
        QTest::newRow("lambda shown and ticked")
            << QByteArray("[APPLICATION]\nAirFuel=Lambda\nStoich=9.77\n") << true << true
            << QByteArray("1.505"); // 14.7 / 9.77 = 1.50460...
    }
    // Showing lambda on screen must not change exported data by itself: the file holds the
    // recorded ratio until the box is ticked.
    void exportsWriteTheRecordedRatioUnlessLambdaIsTicked()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, offered);
        QFETCH(bool, ticked);
        Rig r(settings);
        fillLogger(r, 2);
        r.window->Button4Click();
        const QString csv = r.folder.filePath(QStringLiteral("out.csv"));
        bool shown = false;
        r.window->exportDialogHook = [&](TVExportDialog &dialog) {
            dialog.setKind(ExportKind::CSV);
            dialog.openFile = [&](const QString &) {
                QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(0); });
            };
            QTimer::singleShot(0, &dialog, [&] {
                auto *lambda = dialog.findChild<QCheckBox *>(QStringLiteral("LambdaCheck"));
                // isVisible can be used here because the callback runs while the dialog is open on
                // the screen.
                shown = lambda->isVisible();
                QVERIFY(!lambda->isChecked()); // the recorded ratio unless chosen
                lambda->setChecked(ticked);
                dialog.findChild<QLineEdit *>(QStringLiteral("DestinationFileEdit"))->setText(csv);
                dialog.startExportClick();
            });
        };
        r.window->BitBtn2Click();
        QCOMPARE(shown, offered);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> first = file.readAll().split('\n').value(1).split(';');
        QTEST(first.value(LogTable::FR1), "fr1");
    }

    // The second click must neither fail on the existing folder nor reuse it.
    void newFolderTwiceNumbersTheSecond()
    {
        Rig r;
        auto *button = r.find<QPushButton>("SpeedButton6");
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(QFileInfo(r.folder.filePath(QStringLiteral("New Folder"))).isDir());
        QVERIFY(QFileInfo(r.folder.filePath(QStringLiteral("New Folder (2)"))).isDir());
        r.window->browser()->SpeedButton3Click();
        // The button goes up one level, so the expected folder is the one that contains the rig's
        // folder.
        QCOMPARE(r.window->browser()->folder(), QFileInfo(r.folder.path()).absolutePath());
    }
};

// Supplies a main function that creates the QApplication the widgets need and runs the private
// slots as tests. The moc output is included below because the class is declared in this source
// file and not in a header.
QTEST_MAIN(TstFrmDataLog)
#include "tst_FrmDataLog.moc"
