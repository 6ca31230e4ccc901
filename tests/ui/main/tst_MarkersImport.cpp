// SPDX-License-Identifier: GPL-3.0-or-later
#include "../../common/ExactDouble.h"
#include "UiRig.h"
#include "ui/export/TVExportDialog.h"

#include "analysis/MathChannelList.h"
#include "analysis/MathChannels.h"
#include "store/DataLogData.h"
#include "store/LogNotes.h"
#include "store/LogTable.h"
#include "ui/config/TarnCombo.h"
#include "ui/config/frmLoggerSettings.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FourBandPlot.h"
#include "ui/main/ImportDialog.h"
#include "ui/main/MarkerPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace uitest;

namespace {

// A log of `rows` records a quarter of a second apart (times exact in binary), RPM 1000, 1001...
QString writeLog(const QString &path, int rows)
{
    // Row i gets number i + 1, time (i + 1) * 0.25 and RPM 1000 + i. With 5 rows the times run
    // from 0.25 to 1.25, and row 2 is at 0.75 s; the row and time pairs in the tests below follow
    // from this.
    LogTable table;
    for (int i = 0; i < rows; ++i) {
        const qsizetype row = table.insert();
        table.setInt(row, LogTable::RecordNumber, i + 1);
        table.setFloat(row, LogTable::LogTime, (i + 1) * 0.25);
        table.setInt(row, LogTable::RPM, 1000 + i);
        table.post();
    }
    // A missing fixture would make later checks fail for the wrong reason, so the run stops here.
    if (!DataLogData().saveToFile(table, path))
        qFatal("cannot write a log fixture");
    return path;
}

// A file that cannot be opened gives the same empty array as an empty one. Where a file must be
// absent, the tests ask QFileInfo instead.
QByteArray fileBytes(const QString &path)
{
    // Opened without the Text flag, so carriage returns stay in the bytes; the export test depends
    // on them.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure too. The file is closed when `f` leaves scope, so the
    // program under test can open it right after the call.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write a fixture");
}

void showChart(Rig &r)
{
    // The chart is on the second tab. The window is shown and active before any test sends keys or
    // mouse clicks, since focus and item positions depend on it.
    r.find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    r.window->resize(1000, 700);
    r.window->show();
    QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
}

} // namespace

// The questions, file choosers and dialogs are reached through hooks on the window and the marker
// panel. A hook that gets a dialog runs before the dialog's own event loop, so it queues the
// closing step with a zero timer.
class TstMarkersImport : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, so no test starts with settings that an earlier one stored.
    void init() { forgetUserSettings(); }

    // Follows one marker through its life: added by key, edited by double click and by F2, then
    // deleted. After each change the list, the chart's tags and the notes file must agree.
    void mAddsAMarkerAtTheCursorAndTheListEditsAndDeletesIt()
    {
        Rig r;
        const QString log = writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 5);
        QVERIFY(r.window->openLogFile(log));
        showChart(r);
        MarkerPanel *markers = r.window->chart()->markers();
        auto *list = r.find<QListWidget>("MarkerList");
        QVERIFY(!list->accessibleName().isEmpty());
        QVERIFY(!list->isVisible()); // no markers yet

        // No record has a negative time, so -1 shows that the question was never asked.
        double askedAt = -1;
        // Stands in for the question's dialog, which would block the test, and records the time it
        // was asked for.
        markers->askMarkerNote = [&](double t) {
            askedAt = t;
            return QStringLiteral("knock here");
        };
        // Row 2 is the third record, at 3 * 0.25 = 0.75 s.
        r.window->chart()->selectRow(2);
        FourBandPlot *plot = r.window->chart()->chart();
        plot->setFocus();
        QTest::keyClick(plot, Qt::Key_M);
        TQ_COMPARE_EXACT(askedAt, 0.75);
        const QList<LogMarker> one{{0.75, QStringLiteral("knock here")}};
        QCOMPARE(markers->markers(), one);
        const QString notes = r.folder.filePath(QStringLiteral("a.TLG.notes"));
        // The notes file carries the log's full name plus ".notes" and is written as soon as the
        // marker is added, without saving the log.
        QCOMPARE(fileBytes(notes), logNotesToJson(one));
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("0.75 s  knock here"));
        QCOMPARE(plot->markerTags().size(), 1);
        QCOMPARE(plot->markerTags().at(0)->text(), QStringLiteral("knock here"));

        // A cancelled question adds nothing.
        markers->askMarkerNote = [](double) { return QString(); };
        // The null string from the hook is what a cancelled question returns.
        QTest::keyClick(plot, Qt::Key_M);
        QCOMPARE(markers->markers(), one);

        // A double click edits the note, stored at once.
        markers->editMarkerNote = [](const LogMarker &m) {
            return m.note + QStringLiteral(", wheelspin");
        };
        // visualItemRect() gives viewport coordinates, which is why the clicks go to the viewport
        // and not to the list.
        const QPoint at = list->visualItemRect(list->item(0)).center();
        // As the platform delivers it: a click, then the double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        const QList<LogMarker> edited{{0.75, QStringLiteral("knock here, wheelspin")}};
        QCOMPARE(markers->markers(), edited);
        QCOMPARE(fileBytes(notes), logNotesToJson(edited));
        // F2 edits from the keyboard.
        markers->editMarkerNote = [](const LogMarker &) { return QStringLiteral("knock"); };
        // F2 and Delete act on the list's current row, so focus and row are set before each key.
        list->setFocus();
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_F2);
        QCOMPARE(markers->markers(), (QList<LogMarker>{{0.75, QStringLiteral("knock")}}));
        QCOMPARE(list->item(0)->text(), QStringLiteral("0.75 s  knock"));

        // Delete on the list removes the marker (not cursors A and B); none left, no notes file.
        r.window->chart()->placeCursorA(0);
        // Both cursors are placed so that a Delete that went on to the chart would show: cursor A
        // must still be at row 0 afterwards.
        r.window->chart()->placeCursorB(4);
        list->setFocus();
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Delete);
        QVERIFY(markers->markers().isEmpty());
        // Removing the last marker removes the file as well, rather than leaving one with an empty
        // list.
        QVERIFY(!QFileInfo::exists(notes));
        QCOMPARE(r.window->chart()->cursorARow(), 0);
        // The list is hidden again, as it was before the first marker.
        QVERIFY(!list->isVisible());
        QVERIFY(plot->markerTags().isEmpty());
        QVERIFY(r.prompts.notices.isEmpty());
    }

    void markersAreReadWhenALogOpensAndACorruptNotesFileIsOneMessage()
    {
        Rig r;
        const QString good = writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 5);
        // The later marker comes first in the file, and the panel must hold them in order of time:
        // 0.5 before 1.25.
        writeFile(good + QStringLiteral(".notes"),
                  R"({"markers": [{"note": "later", "time": 1.25}, {"note": "early", "time": 0.5}],
                      "version": 1})");
        QVERIFY(r.window->openLogFile(good));
        const QList<LogMarker> expected{{0.5, QStringLiteral("early")},
                                        {1.25, QStringLiteral("later")}};
        QCOMPARE(r.window->chart()->markers()->markers(), expected);
        QCOMPARE(r.find<QListWidget>("MarkerList")->count(), 2);

        const QString bad = writeLog(r.folder.filePath(QStringLiteral("b.TLG")), 3);
        // The JSON is cut off after the opening bracket, so it cannot be parsed.
        writeFile(bad + QStringLiteral(".notes"), "{\"markers\": [");
        QList<LogMarker> none;
        QString coreText;
        // Reads the broken file directly to get the error text. The window must then show exactly
        // that text, once.
        QVERIFY(!readLogNotes(bad, none, &coreText));
        QVERIFY(r.window->openLogFile(bad));
        QCOMPARE(r.prompts.notices, QStringList{coreText});
        // The markers of the log opened before must not remain on the new one.
        QVERIFY(r.window->chart()->markers()->markers().isEmpty());
        QCOMPARE(r.find<QListWidget>("MarkerList")->count(), 0);
        // Unreadable notes do not stop the log itself from opening.
        QCOMPARE(r.dm->DataLog()->recordCount(), 3);
        // The unreadable notes file is left as it was.
        QCOMPARE(fileBytes(bad + QStringLiteral(".notes")), QByteArray("{\"markers\": ["));
    }

    // Checks which notes file a marker belongs to at each stage: the opened log's, the new name's
    // after saving, and none after a download until that is saved.
    void savingUnderANewNameTakesTheMarkersAlongAndADownloadStartsWithout()
    {
        Rig r;
        const QString a = writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 5);
        QVERIFY(r.window->openLogFile(a));
        MarkerPanel *markers = r.window->chart()->markers();
        markers->askMarkerNote = [](double) { return QStringLiteral("lift"); };
        // Row 0 is at 0.25 s, the time expected for the marker below.
        r.window->chart()->selectRow(0);
        r.window->chart()->addMarkerAtCursor();
        const QList<LogMarker> lift{{0.25, QStringLiteral("lift")}};
        const QByteArray aNotes = logNotesToJson(lift);
        QCOMPARE(fileBytes(a + QStringLiteral(".notes")), aNotes);

        // The name goes in without an extension; saving adds .TLG and uses the folder of the open
        // log.
        r.find<QLineEdit>("Edit1")->setText(QStringLiteral("b"));
        r.window->BitBtn1Click();
        // takeLast() also removes the notice from the record.
        QCOMPARE(r.prompts.notices.takeLast(),
                 QStringLiteral("Save Complete\n") +
                     QDir::toNativeSeparators(r.folder.filePath(QStringLiteral("b.TLG"))));
        const QString bNotes = r.folder.filePath(QStringLiteral("b.TLG.notes"));
        // The copy is written by the save itself, with no marker changed in between.
        QCOMPARE(fileBytes(bNotes), aNotes);

        // Changes now go to the new name's notes; the old log's stay.
        markers->askMarkerNote = [](double) { return QStringLiteral("shift"); };
        // Row 4 is at 5 * 0.25 = 1.25 s.
        r.window->chart()->selectRow(4);
        r.window->chart()->addMarkerAtCursor();
        const QList<LogMarker> two{{0.25, QStringLiteral("lift")}, {1.25, QStringLiteral("shift")}};
        QCOMPARE(fileBytes(bNotes), logNotesToJson(two));
        QCOMPARE(fileBytes(a + QStringLiteral(".notes")), aNotes);

        // A download has no markers, and its markers are stored only when it is saved.
        r.ecu.records.clear();
        for (int i = 0; i < 3; ++i)
            r.ecu.records << record(10 + i);
        // Returns when the download has finished, so the table can be checked on the next line.
        r.window->Button4Click();
        QCOMPARE(r.dm->DataLog()->recordCount(), 4); // the first blank record is a row too
        QVERIFY(markers->markers().isEmpty());
        r.window->chart()->selectRow(1);
        r.window->chart()->addMarkerAtCursor();
        QCOMPARE(markers->markers().size(), 1);
        // The downloaded log has no file yet, so its marker must not end up in the notes of b, the
        // last log saved.
        QCOMPARE(fileBytes(bNotes), logNotesToJson(two));
        // QDir sorts by name unless told otherwise, so the two names can be compared as an ordered
        // list.
        QCOMPARE(QDir(r.folder.path()).entryList({QStringLiteral("*.notes")}, QDir::Files),
                 (QStringList{"a.TLG.notes", "b.TLG.notes"}));
        r.find<QLineEdit>("Edit1")->setText(QStringLiteral("c"));
        r.window->BitBtn1Click();
        // The first save gives the download its notes file, holding the marker added before the
        // save.
        QCOMPARE(fileBytes(r.folder.filePath(QStringLiteral("c.TLG.notes"))),
                 logNotesToJson(markers->markers()));
    }

    void anExportCarriesTheNotesInAMarkerColumn()
    {
        Rig r;
        const QString a = writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 3);
        QVERIFY(r.window->openLogFile(a));
        MarkerPanel *markers = r.window->chart()->markers();
        markers->askMarkerNote = [](double) { return QStringLiteral("knock here"); };
        r.window->chart()->selectRow(1);
        r.window->chart()->addMarkerAtCursor();
        const QString csv = r.folder.filePath(QStringLiteral("out.csv"));
        // Called with the dialog before it runs. The real work is queued for when its event loop
        // has started.
        r.window->exportDialogHook = [&](TVExportDialog &dialog) {
            dialog.setKind(ExportKind::CSV);
            // Replaces the opening of the finished file, so no outside program starts. It closes
            // the dialog instead.
            dialog.openFile = [&](const QString &) {
                // Deferred, so the export has returned to the event loop before the dialog ends.
                QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(0); });
            };
            // The path is captured by value and the dialog by reference; the dialog is also the
            // timer's context, so the call is dropped if the dialog is gone.
            QTimer::singleShot(0, &dialog, [&dialog, csv] {
                dialog.findChild<QLineEdit *>(QStringLiteral("DestinationFileEdit"))->setText(csv);
                dialog.startExportClick();
            });
        };
        // Blocks until the dialog closes, so the file is complete when it is read below.
        r.window->BitBtn2Click();
        // The lines end in CR LF, so splitting at the line feed leaves a carriage return at the
        // end of each piece.
        const QList<QByteArray> lines = fileBytes(csv).split('\n');
        // value() gives an empty array for a line that is not there, so a short file fails the
        // check instead of reading out of range.
        QVERIFY2(lines.value(0).endsWith(";StagedInj;Marker\r"), lines.value(0).constData());
        QVERIFY2(lines.value(1).endsWith(";\"\"\r"), lines.value(1).constData()); // no note
        QVERIFY2(lines.value(2).endsWith(";\"knock here\"\r"), lines.value(2).constData());
        QVERIFY2(lines.value(3).endsWith(";\"\"\r"), lines.value(3).constData());
    }

    void aClickInTheListMovesTheCursorToTheMarkersRow()
    {
        Rig r;
        const QString log = writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 5);
        QVERIFY(r.window->openLogFile(log));
        // Set directly, without a question, which also prepares the check at the end that nothing
        // was stored.
        r.window->chart()->markers()->setMarkers(
            {{0.5, QStringLiteral("one")}, {1.25, QStringLiteral("two")}});
        showChart(r);
        auto *list = r.find<QListWidget>("MarkerList");
        // -1 stands for no cursor, so the row found below can only come from the click.
        QCOMPARE(r.window->chart()->cursorRow(), -1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        // The marker at 1.25 s belongs to row 4, as 5 * 0.25 = 1.25.
        QCOMPARE(r.window->chart()->cursorRow(), 4);
        // The table on the other tab follows the chart's cursor.
        QCOMPARE(r.find<QTableView>("DBGrid1")->currentIndex().row(), 4);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        // 0.5 s is the second record, row 1.
        QCOMPARE(r.window->chart()->cursorRow(), 1);
        // Setting the markers of a log is no change to store.
        QVERIFY(!QFileInfo::exists(log + QStringLiteral(".notes")));
    }

    void theChartsContextMenuAddsAMarkerWhereItWasAsked()
    {
        Rig r;
        const QString log = writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 5);
        QVERIFY(r.window->openLogFile(log));
        showChart(r);
        FourBandPlot *plot = r.window->chart()->chart();
        // Drawn at once, so the axes have their final geometry before a time is turned into a
        // pixel.
        plot->replot(QCustomPlot::rpImmediateRefresh);
        r.window->chart()->markers()->askMarkerNote = [](double) { return QStringLiteral("x"); };
        // The point is cut to whole pixels and seldom matches 1.0 s exactly. The marker still has
        // to be at exactly 1.0, the time of a record rather than of the pixel.
        const QPoint at(int(plot->timeAxis(1)->coordToPixel(1.0)),
                        plot->band(1)->rect().center().y());
        // Queued before the request, because the menu may hold control until it closes. By the
        // time this runs, the menu is the active popup.
        QTimer::singleShot(0, plot, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            menu->actions().first()->trigger();
            menu->close();
        });
        // Emitted directly instead of a right click, so the position does not depend on how a
        // platform asks for context menus.
        emit plot->customContextMenuRequested(at);
        QCOMPARE(r.window->chart()->markers()->markers(),
                 (QList<LogMarker>{{1.0, QStringLiteral("x")}}));
        // Row 3 is the record at 4 * 0.25 = 1.0 s.
        QCOMPARE(r.window->chart()->cursorRow(), 3);
    }

    void importReadsACsvLikeADownload()
    {
        Rig r;
        const QString csv = r.folder.filePath(QStringLiteral("road.csv"));
        // With a decimal comma, "-12,5" is one value only if the semicolon is taken as the
        // separator. The second row leaves the Engine Load cell empty on purpose.
        writeFile(csv, "Time;RPM;Engine Load;FR1\n"
                       "0,25;1500;-12,5;14,7\n"
                       "0,5;2500;;13,5\n");
        // Replaces the file chooser, which would block the test.
        r.window->chooseImportFile = [&] { return csv; };
        QList<int> guessed;
        QStringList previewFirstRow;
        r.window->importDialogHook = [&](ImportDialog &dialog) {
            // The guesses are recorded before any correction. columnField() counts columns from 0,
            // while the widget names count from 1, so ImportField3 belongs to column 2.
            for (int c = 0; c < 4; ++c)
                guessed << dialog.columnField(c);
            // The guessed layout: semicolons, a decimal comma, captions.
            QCOMPARE(
                dialog.findChild<QComboBox *>(QStringLiteral("ImportSeparator"))->currentText(),
                QStringLiteral("Semicolon"));
            QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("ImportDecimal"))->currentText(),
                     QStringLiteral("Comma"));
            QVERIFY(dialog.findChild<QCheckBox *>(QStringLiteral("ImportHeader"))->isChecked());
            auto *preview = dialog.findChild<QTableWidget *>(QStringLiteral("ImportPreview"));
            for (int c = 0; c < preview->columnCount(); ++c)
                previewFirstRow << preview->item(0, c)->text();
            // The user corrects a guess: the third column is the pressure.
            dialog.findChild<QComboBox *>(QStringLiteral("ImportField3"))
                ->setCurrentIndex(1 + LogTable::Pressure);
            // The hook runs before the dialog's loop, so accepting is left to the first event in
            // it.
            QTimer::singleShot(0, &dialog, &QDialog::accept);
        };
        auto *import = r.find<QAction>("Import1");
        QCOMPARE(import->text(), QStringLiteral("&Import…"));
        import->trigger();
        // The message lists the notices, so a refused import shows its reason in the test output.
        QVERIFY2(r.prompts.notices.isEmpty(), qPrintable(r.prompts.notices.join(u'\n')));
        // The preview shows the cells as written in the file, before the decimal comma is
        // converted.
        QCOMPARE(previewFirstRow, (QStringList{"0,25", "1500", "-12,5", "14,7"}));
        QCOMPARE(guessed.value(0), int(LogTable::LogTime));
        QCOMPARE(guessed.value(1), int(LogTable::RPM));
        QCOMPARE(guessed.value(3), int(LogTable::FR1));

        const LogTable &t = *r.dm->DataLog();
        QCOMPARE(t.recordCount(), 2);
        // The file has no record number column, so the rows are numbered from 1.
        QCOMPARE(t.intValue(0, LogTable::RecordNumber), 1);
        QCOMPARE(t.intValue(1, LogTable::RecordNumber), 2);
        TQ_COMPARE_EXACT(t.floatValue(1, LogTable::LogTime), 0.5);
        QCOMPARE(t.intValue(0, LogTable::RPM), 1500);
        TQ_COMPARE_EXACT(t.floatValue(0, LogTable::Pressure), -12.5);
        // An empty cell becomes null and not 0, which would read as a real pressure.
        QVERIFY(t.isNull(1, LogTable::Pressure));
        TQ_COMPARE_EXACT(t.floatValue(0, LogTable::FR1), 14.7);
        // An import exists only in memory, like a download, so it counts as unsaved.
        QVERIFY(r.dm->State().LogUnsaved);
        // The suggested name is that of the imported file without its extension.
        QCOMPARE(r.find<QLineEdit>("Edit1")->text(), QStringLiteral("road"));
        QCOMPARE(r.find<QTableView>("DBGrid1")->model()->rowCount(), 2);

        // The imported log is guarded like a download: No to the question keeps it.
        r.prompts.answers = {false};
        import->trigger();
        QCOMPARE(r.prompts.questions,
                 QStringList{QStringLiteral(
                     "This will replace the current log file. Do you want to continue?")});
        // `t` refers to the window's live table, so a second import that went ahead would show
        // here.
        QCOMPARE(t.recordCount(), 2);
    }

    void aCorrectedSeparatorReadsTheColumnsAgain()
    {
        Rig r;
        const QString csv = r.folder.filePath(QStringLiteral("two.csv"));
        writeFile(csv, "RPM,TPS\n1000,5.5\n1200,7\n");
        r.window->chooseImportFile = [&] { return csv; };
        QList<int> columns;
        r.window->importDialogHook = [&](ImportDialog &dialog) {
            auto *preview = dialog.findChild<QTableWidget *>(QStringLiteral("ImportPreview"));
            auto *separator = dialog.findChild<QComboBox *>(QStringLiteral("ImportSeparator"));
            // The guess found the comma, so there are two columns before the user touches
            // anything.
            columns << preview->columnCount();
            separator->setCurrentIndex(1); // semicolon: one column
            // setCurrentIndex() does not emit activated(), which Qt sends only for a user's
            // choice. The tests emit it themselves to set off the handler.
            emit separator->activated(1);
            columns << preview->columnCount();
            // With the wrong separator the whole caption line is a single caption, which matches
            // no field.
            QCOMPARE(preview->horizontalHeaderItem(0)->text(), QStringLiteral("RPM,TPS"));
            QCOMPARE(dialog.columnField(0), LogImport::kNoField);
            separator->setCurrentIndex(0); // comma again
            emit separator->activated(0);
            columns << preview->columnCount();
            QTimer::singleShot(0, &dialog, &QDialog::accept);
        };
        r.window->Import1Click();
        // Two columns as guessed, one with the semicolon, two again: the file is split anew each
        // time, and the wrong choice leaves nothing behind.
        QCOMPARE(columns, (QList<int>{2, 1, 2}));
        QVERIFY(r.prompts.notices.isEmpty());
        const LogTable &t = *r.dm->DataLog();
        QCOMPARE(t.recordCount(), 2);
        QCOMPARE(t.intValue(1, LogTable::RPM), 1200);
        TQ_COMPARE_EXACT(t.floatValue(0, LogTable::TPS), 5.5);
        // The record numbers are made here too, since the file has only RPM and TPS.
        QCOMPARE(t.intValue(1, LogTable::RecordNumber), 2);
    }

    // The dialog says what is left out, what is converted and how a missing time is made, and
    // follows the user's choices; a marker column comes back as markers.
    void theImportSaysWhatItLeavesOutAndConverts()
    {
        Rig r;
        QString error;
        // A math channel named Lam must exist first, as it is what makes the file's Lam column a
        // derived one rather than an unknown one.
        QVERIFY2(
            r.window->mathChannels()->setDefinitions({{"Lam", "FR1/14.7", "", "", {}, {}}}, &error),
            qPrintable(error));
        const QString csv = r.folder.filePath(QStringLiteral("other.csv"));
        // The times 0, 250 and 500 are in milliseconds, and only the second row has a note. Oil
        // Press matches no field, so it stands for a column left out.
        writeFile(csv, "Time (ms),Engine Speed,MAP kPa,Oil Press,Lam,Marker\n"
                       "0,850,35,3,1,\n250,900,36,3,1,gear change\n500,950,37,3,1,\n");
        r.window->chooseImportFile = [&] { return csv; };
        QStringList notes;
        r.window->importDialogHook = [&](ImportDialog &dialog) {
            auto *label = dialog.findChild<QLabel *>(QStringLiteral("ImportNotes"));
            auto *rate = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("ImportRate"));
            auto *unit = dialog.findChild<QComboBox *>(QStringLiteral("ImportUnit1"));
            // In a field combo, entry 0 means the column is not imported, so a log field sits at 1
            // plus its number.
            auto *field = dialog.findChild<QComboBox *>(QStringLiteral("ImportField1"));
            QVERIFY(label && rate && unit && field);
            QVERIFY(!rate->accessibleName().isEmpty());
            QVERIFY(!unit->accessibleName().isEmpty());
            QCOMPARE(unit->currentText(), QStringLiteral("ms"));
            // The rate only matters when the time has to be made, so it is disabled while a column
            // supplies LogTime.
            QVERIFY(!rate->isEnabled());
            // Column 2 is the engine speed, which has no unit to choose.
            QVERIFY(!dialog.findChild<QComboBox *>(QStringLiteral("ImportUnit2"))->isEnabled());
            // The text is taken at three stages: as guessed, without a time column, and with the
            // time in seconds. The list is compared as a whole after the import.
            notes << label->text();
            // No time column: the rate makes the time.
            field->setCurrentIndex(0);
            QVERIFY(rate->isEnabled());
            // 10 rows per second is what the dialog offers here; the test below has the logger's
            // settings supply another rate.
            QCOMPARE(rate->value(), 10.0);
            rate->setValue(4);
            notes << label->text();
            // The time again, in seconds, then in milliseconds.
            field->setCurrentIndex(1 + LogTable::LogTime);
            // The unit is milliseconds again once the column is the time, even though it was given
            // up in between.
            QCOMPARE(unit->currentText(), QStringLiteral("ms"));
            // Entry 0 is seconds and entry 1 is milliseconds.
            unit->setCurrentIndex(0);
            emit unit->activated(0);
            // In seconds nothing is converted, so the first line of the notes disappears.
            notes << label->text();
            // Back to milliseconds, so the import proves the conversion: 250 becomes 0.25.
            unit->setCurrentIndex(1);
            emit unit->activated(1);
            QTimer::singleShot(0, &dialog, &QDialog::accept);
        };
        r.window->Import1Click();
        QVERIFY2(r.prompts.notices.isEmpty(), qPrintable(r.prompts.notices.join(u'\n')));
        const QString derived = QStringLiteral(
            "1 math channel column not imported (derived from the log's fields): Lam");
        const QString marker = QStringLiteral("\"Marker\" is read as markers.");
        // The second text counts 2 columns left out, because Time (ms) joins Oil Press once it is
        // no longer the time. Lam and Marker have lines of their own and are not in that count.
        QCOMPARE(
            notes,
            (QStringList{
                QStringList{"\"Time (ms)\" is in milliseconds: converted to seconds.", derived,
                            marker, "1 column not imported: Oil Press"}
                    .join(u'\n'),
                QStringList{"No time column: LogTime is the row number divided by 4 rows/s.",
                            derived, marker, "2 columns not imported: Time (ms), Oil Press"}
                    .join(u'\n'),
                QStringList{derived, marker, "1 column not imported: Oil Press"}.join(u'\n')}));
        const LogTable &t = *r.dm->DataLog();
        QCOMPARE(t.recordCount(), 3);
        TQ_COMPARE_EXACT(t.floatValue(1, LogTable::LogTime), 0.25);
        TQ_COMPARE_EXACT(t.floatValue(2, LogTable::Pressure), 37.0);
        QCOMPARE(t.intValue(2, LogTable::RPM), 950);
        // The marker takes the time of its row after conversion, 0.25 s and not 250. The rows with
        // an empty Marker cell give none.
        QCOMPARE(r.window->chart()->markers()->markers(),
                 (QList<LogMarker>{{0.25, QStringLiteral("gear change")}}));
    }

    // Without a time column the rows are timed at the logger's rate, as its settings window
    // shows it.
    void withoutATimeColumnTheLoggersRateTimesTheRows()
    {
        Rig r;
        TfrmLoggerSettings settings(*r.dm, r.prompts, r.window.get());
        // The window has to know the settings window, since the import takes its rate from there.
        r.window->setSettingsWindows(nullptr, &settings);
        auto *rate = settings.findChild<TTarnCombo *>(QStringLiteral("cbrate"));
        QVERIFY(rate);
        {
            const QSignalBlocker quiet(rate); // shown as read, not written to the ECU
            rate->SetItemIndex(rate->findText(QStringLiteral("5 reads per second")));
        }
        // Value() gives the bare number behind the entry's text.
        QCOMPARE(rate->Value(), QStringLiteral("5"));
        const QString csv = r.folder.filePath(QStringLiteral("untimed.csv"));
        writeFile(csv, "RPM,TPS\n1000,5\n1100,6\n");
        r.window->chooseImportFile = [&] { return csv; };
        double shown = 0;
        r.window->importDialogHook = [&](ImportDialog &dialog) {
            // Read before the dialog runs, so it is the rate as offered and not one the user has
            // typed.
            shown = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("ImportRate"))->value();
            QTimer::singleShot(0, &dialog, &QDialog::accept);
        };
        r.window->Import1Click();
        QCOMPARE(shown, 5.0);
        const LogTable &t = *r.dm->DataLog();
        QCOMPARE(t.recordCount(), 2);
        // Each time is the row number, counted from 1, divided by the rate: 1 / 5 = 0.2 and 2 / 5
        // = 0.4.
        TQ_COMPARE_EXACT(t.floatValue(0, LogTable::LogTime), 0.2);
        TQ_COMPARE_EXACT(t.floatValue(1, LogTable::LogTime), 0.4);
    }

    // The file is read when the dialog opens: rewritten or cut short while the preview shows,
    // it is imported as it was shown, and the program goes on.
    void aFileRewrittenWhileTheDialogIsOpenIsImportedAsShown()
    {
        Rig r;
        const QString csv = r.folder.filePath(QStringLiteral("long.csv"));
        QByteArray text("RecordNumber,LogTime,RPM\n");
        // Row i has RPM 1000 + i. The long file makes a second read during the import plain to
        // see.
        for (int i = 1; i <= 5000; ++i)
            text += QByteArray::number(i) + ",0.25," + QByteArray::number(1000 + i) + '\n';
        writeFile(csv, text);
        r.window->chooseImportFile = [&] { return csv; };
        r.window->importDialogHook = [&](ImportDialog &dialog) {
            // Cuts the file down to one row after the dialog has read it but before the user
            // accepts.
            writeFile(csv, "RPM\n1\n");
            QTimer::singleShot(0, &dialog, &QDialog::accept);
        };
        r.window->Import1Click();
        QVERIFY2(r.prompts.notices.isEmpty(), qPrintable(r.prompts.notices.join(u'\n')));
        QCOMPARE(r.dm->DataLog()->recordCount(), 5000);
        // The last row must still be there: index 4999 is record 5000, with RPM 1000 + 5000 =
        // 6000.
        QCOMPARE(r.dm->DataLog()->intValue(4999, LogTable::RPM), 6000);
    }

    void aBadFileIsOneMessageWithItsPlaceAndTheTableUntouched()
    {
        Rig r;
        const QString log = writeLog(r.folder.filePath(QStringLiteral("a.TLG")), 5);
        QVERIFY(r.window->openLogFile(log));
        const QString csv = r.folder.filePath(QStringLiteral("bad.csv"));
        // The fault is in the second data row, after a good one, so a table filled row by row
        // would already have changed when the error is met.
        writeFile(csv, "RecordNumber,LogTime,RPM\n"
                       "1,0.2,1000\n"
                       "2,0.4,15x0\n");
        r.window->chooseImportFile = [&] { return csv; };
        r.window->importDialogHook = [](ImportDialog &dialog) {
            QTimer::singleShot(0, &dialog, &QDialog::accept);
        };
        r.window->Import1Click();
        QCOMPARE(r.prompts.notices,
                 QStringList{QStringLiteral("Line 3, column 3: \"15x0\" (RPM) is not a number.")});
        const LogTable &t = *r.dm->DataLog();
        QCOMPARE(t.recordCount(), 5);
        // Row 4 of the opened log still has its own RPM, 1000 + 4 = 1004.
        QCOMPARE(t.intValue(4, LogTable::RPM), 1004);
        // A failed import must not mark the open log as changed or rename it.
        QVERIFY(!r.dm->State().LogUnsaved);
        QCOMPARE(r.find<QLineEdit>("Edit1")->text(), QStringLiteral("a.TLG"));

        // An empty file is refused before the dialog shows.
        const QString empty = r.folder.filePath(QStringLiteral("empty.csv"));
        writeFile(empty, "");
        r.window->chooseImportFile = [&] { return empty; };
        bool shown = false;
        // Only notes that the dialog was reached. It queues no accept, as the hook must not be
        // called at all.
        r.window->importDialogHook = [&](ImportDialog &) { shown = true; };
        r.window->Import1Click();
        // One notice from the bad file above and one from this one.
        QCOMPARE(r.prompts.notices.size(), 2);
        QCOMPARE(r.prompts.notices.last(), QStringLiteral("The file is empty."));
        QVERIFY(!shown);
        QCOMPARE(t.recordCount(), 5);
    }
};

// Provides the QApplication for the windows. The moc file follows because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TstMarkersImport)
#include "tst_MarkersImport.moc"
