// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportDialogFixture.h"
#include "ExportTestUtil.h"
#include "LogFixture.h"
#include "ScriptedLink.h"

#include "analysis/DerivedLog.h"
#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "app/DMTarn1.h"
#include "export/ExportSettings.h"
#include "export/VMslExport.h"
#include "store/LogTable.h"
#include "ui/export/TVExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <cstring>

using namespace tq;
using tq::testing::ScriptedPrompts;

// Lets the data tables carry an ExportKind column, since addColumn and QFETCH pass values through
// Qt's meta-type system. The macro has to stand outside a namespace and ahead of the first use of
// the type there.
Q_DECLARE_METATYPE(tq::ExportKind)

// The fixture and the helpers that find and work the dialog's controls.
using namespace tq::test;

// Qt Test runs the private slots as tests and feeds a slot from the rows of its `_data` twin. The
// tests work the real dialog by finding controls by object name, clicking or setting them, waiting
// for the worker to finish, then reading the file, the recorded notices or options(). Tables,
// prompts and folders belong to one test run; the last choices remembered by TVExportDialog
// outlive a dialog, so init() clears them.
class TestExportDialog : public QObject {
    Q_OBJECT

private slots:
    // Fixes the default locale, so whatever formats through it gives the same text on each
    // machine. The expected strings below have a comma for thousands and a point for decimals.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Runs before each test function and before each data row. Without it a test would start with
    // the kind and formats that the previous dialog left behind, as
    // aNewDialogStartsFromTheLastChoices shows.
    void init() { TVExportDialog::forgetLastChoices(); }

    // Checks the state of a dialog before a control is touched. It relies on init() having cleared
    // the remembered choices, as a carried-over kind or format would replace these defaults.
    void startsWithThePartsChoices()
    {
        ExportDialogFixture f(3);
        LogTable &t = f.table;
        TVExportDialog &dlg = f.dialog();
        QCOMPARE(dlg.windowTitle(), QString("Export data"));
        QVERIFY(child<QRadioButton>(dlg, "ExcelKindRadio")->isChecked());
        QCOMPARE(child<QRadioButton>(dlg, "CsvKindRadio")->text(), QString("CSV file"));
        QCOMPARE(child<QRadioButton>(dlg, "MslKindRadio")->text(),
                 QString("Log viewer text (*.msl)"));
        QVERIFY(child<QCheckBox>(dlg, "OpenFileCheck")->isChecked());
        // isHidden() reads the control's own hidden state, so it works on a dialog that has not
        // been shown. isVisible() would be false here for a control that is on offer too.
        QVERIFY(child<QCheckBox>(dlg, "ZoomedRangeCheck")->isHidden());
        QCOMPARE(child<QLineEdit>(dlg, "IntegerFormatEdit")->text(), QString("#,###,##0"));
        QCOMPARE(child<QLineEdit>(dlg, "FloatFormatEdit")->text(), QString("#,###,##0.000"));
        QCOMPARE(child<QLineEdit>(dlg, "DateFormatEdit")->text(), QString("dd.MM.yyyy"));
        QCOMPARE(child<QLineEdit>(dlg, "TimeFormatEdit")->text(), QString("h:mm"));
        QCOMPARE(child<QLineEdit>(dlg, "DateTimeFormatEdit")->text(), QString("dd.MM.yyyy"));
        QCOMPARE(child<QLineEdit>(dlg, "CurrencyFormatEdit")->text(), QString("00,00$."));
        QCOMPARE(child<QLineEdit>(dlg, "PageFooterEdit")->text(), QString("Page &P of &N"));
        QCOMPARE(texts(child<QListWidget>(dlg, "AvailableFieldsList")).size(), t.fieldCount());
        // An empty list here does not mean an empty file: the log viewer test exports without
        // picking fields and gets all 13 of them.
        QCOMPARE(texts(child<QListWidget>(dlg, "ExportedFieldsList")), QStringList());
        auto *grid = child<QTableWidget>(dlg, "CaptionsGrid");
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QString("Column's caption"));
        // Grid rows follow the table's field order, counted from 0: RecordNumber, LogTime, RPM.
        // Later tests rely on this when they set a caption by position, with row 2 for RPM and row
        // 7 for TPS.
        QCOMPARE(grid->item(2, 0)->text(), QString("RPM"));
        QCOMPARE(grid->item(2, 1)->text(), QString("RPM"));
        // The field name in column 0 is the key that a caption belongs to, so it is read-only; the
        // caption in column 1 is the part that tests edit.
        QVERIFY(!(grid->item(2, 0)->flags() & Qt::ItemIsEditable));
    }

    // Each row gives a typed name, the kind then picked, and the name, file filter and tabs that
    // must result. No row expects the E tab: it belongs to Excel, which the test checks at its
    // end.
    void kindChangeSetsTheExtensionAndPages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ExportKind>("kind");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("pages"); // visible tabs: F, M (formats), H, C, E
        QTest::newRow("text") << "log.xls" << ExportKind::Text << "log.txt"
                              << "Text files (*.txt)"
                              << "FMHC";
        // The folder has a dot as well. Just the file name's own extension may change, so "a.b"
        // has to come through whole.
        QTest::newRow("dbf") << "/tmp/a.b/log.xls" << ExportKind::DBF << "/tmp/a.b/log.dbf"
                             << "DBF files (*.dbf)"
                             << "F";
        QTest::newRow("csv, no extension") << "log" << ExportKind::CSV << "log.csv"
                                           << "CSV files (*.csv)"
                                           << "FMHC";
        // Only the last suffix is replaced: "run.1.csv" becomes "run.1.msl", not "run.msl".
        QTest::newRow("msl") << "run.1.csv" << ExportKind::Msl << "run.1.msl"
                             << "Log viewer text (*.msl)"
                             << "FC";
        // An empty name must not turn into ".txt", which would count as a file name and enable the
        // Start button.
        QTest::newRow("empty stays empty") << "" << ExportKind::Text << ""
                                           << "Text files (*.txt)"
                                           << "FMHC";
    }
    void kindChangeSetsTheExtensionAndPages()
    {
        QFETCH(QString, name);
        QFETCH(ExportKind, kind);
        ExportDialogFixture f;
        TVExportDialog &dlg = f.dialog();
        auto *file = child<QLineEdit>(dlg, "DestinationFileEdit");
        // The name is set before the kind is picked, because it is the change of kind that
        // rewrites the extension.
        file->setText(name);
        selectKind(dlg, kind);
        QCOMPARE(dlg.kind(), kind);
        QTEST(file->text(), "expected");

        QString filter, extension;
        // Stands in for the system's file dialog and notes what it was asked for. It answers with
        // a path built from the extension passed in, without a dot: for DBF, "dbf" gives
        // "/tmp/chosen.dbf", which must then appear in the edit. The two strings are captured by
        // reference, so they have to outlive the click.
        dlg.selectExportFile = [&](const QString &f, const QString &e) {
            filter = f;
            extension = e;
            return QStringLiteral("/tmp/chosen.") + e;
        };
        child<QPushButton>(dlg, "SelectFileButton")->click();
        QTEST(filter, "filter");
        QCOMPARE(extension, exportKindExtension(kind));
        QCOMPARE(file->text(), "/tmp/chosen." + extension);

        auto *pages = child<QTabWidget>(dlg, "ExportPages");
        QString visible;
        // One letter per tab, in tab order, indexed by the tab's position: with tabs 0 and 3
        // visible the result is "FC". A tab added or moved needs the same change here and in the
        // "pages" column.
        const char letters[] = "FMHCE";
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->isTabVisible(i))
                visible += QLatin1Char(letters[i]);
        }
        QTEST(visible, "pages");
        // Going back to Excel must bring back the tab at index 4 that the other kinds hide.
        selectKind(dlg, ExportKind::Excel);
        QVERIFY(pages->isTabVisible(4));
    }

    void startIsEnabledOnlyWithAFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        // Blanks do not count as a name, so the text has to be judged after trimming, not by its
        // length.
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("name") << "x.xls" << true;
    }
    void startIsEnabledOnlyWithAFileName()
    {
        QFETCH(QString, name);
        ExportDialogFixture f;
        TVExportDialog &dlg = f.dialog();
        auto *start = child<QPushButton>(dlg, "StartExportButton");
        QCOMPARE(start->text(), QString("&Start Export"));
        // Checked before the name is set: a new dialog has an empty destination, so the button
        // starts disabled whatever the data row holds.
        QVERIFY(!start->isEnabled());
        child<QLineEdit>(dlg, "DestinationFileEdit")->setText(name);
        QTEST(start->isEnabled(), "enabled");
    }

    // Moves fields by double click, by selection and by the "all" buttons. The exported list keeps
    // the order of adding, while the available list goes back to the table's order.
    void fieldsMoveBetweenTheLists()
    {
        ExportDialogFixture f;
        LogTable &t = f.table;
        TVExportDialog &dlg = f.dialog();
        auto *available = child<QListWidget>(dlg, "AvailableFieldsList");
        auto *exported = child<QListWidget>(dlg, "ExportedFieldsList");

        // Emits the list's signal directly instead of sending mouse events, which would need the
        // item laid out on screen.
        emit available->itemDoubleClicked(itemNamed(available, "TPS"));
        // RPM is selected first and LogTime second, yet they arrive as LogTime, RPM: one click on
        // Add takes the selection in list order, not in the order of selecting, and appends it
        // after TPS.
        itemNamed(available, "RPM")->setSelected(true);
        itemNamed(available, "LogTime")->setSelected(true);
        child<QPushButton>(dlg, "AddFieldButton")->click();
        QCOMPARE(texts(exported), QStringList({"TPS", "LogTime", "RPM"}));
        QVERIFY(!itemNamed(available, "TPS"));
        // options() must give the fields in the order the list shows, as this is what gets saved
        // and loaded.
        QCOMPARE(dlg.options().settings.exportedFields, QStringList({"TPS", "LogTime", "RPM"}));

        // Back to "Available fields:" in the table's order.
        emit exported->itemDoubleClicked(itemNamed(exported, "LogTime"));
        // LogTime returns to its place after RecordNumber instead of to the end. Pressure follows
        // it directly because RPM, which stands between them in the table, is still in the
        // exported list.
        QCOMPARE(texts(available).mid(0, 3), QStringList({"RecordNumber", "LogTime", "Pressure"}));
        itemNamed(exported, "TPS")->setSelected(true);
        child<QPushButton>(dlg, "RemoveFieldButton")->click();
        QCOMPARE(texts(exported), QStringList({"RPM"}));

        child<QPushButton>(dlg, "AddAllFieldsButton")->click();
        QCOMPARE(available->count(), 0);
        QCOMPARE(exported->count(), t.fieldCount());
        // Adding the rest appends to what is already there, so RPM stays first although it is
        // third in the table.
        QCOMPARE(exported->item(0)->text(), QString("RPM"));
        child<QPushButton>(dlg, "RemoveAllFieldsButton")->click();
        QCOMPARE(exported->count(), 0);
        QCOMPARE(texts(available).first(), QString("RecordNumber"));
        QCOMPARE(texts(available).last(), QString("StagedInj"));
    }

    // A drop hands over the item's data through the model's MIME data; the dropped entry must
    // still name its field (the drag's source removal is the view's own).
    void aDroppedFieldKeepsItsName()
    {
        ExportDialogFixture f;
        TVExportDialog &dlg = f.dialog();
        auto *available = child<QListWidget>(dlg, "AvailableFieldsList");
        auto *exported = child<QListWidget>(dlg, "ExportedFieldsList");
        QVERIFY(exported->dragEnabled() && exported->acceptDrops() && available->acceptDrops());
        QCOMPARE(exported->defaultDropAction(), Qt::MoveAction);
        // Walks the path of a drag without a mouse: the source model encodes the item, and the
        // target model decodes it as a drop at row 0 of an empty list. The caller owns the object
        // that mimeData() returns, hence the unique_ptr.
        const QModelIndex rpm =
            available->model()->index(available->row(itemNamed(available, "RPM")), 0);
        std::unique_ptr<QMimeData> mime(available->model()->mimeData({rpm}));
        QVERIFY(exported->model()->dropMimeData(mime.get(), Qt::MoveAction, 0, 0, QModelIndex()));
        QCOMPARE(dlg.options().settings.exportedFields, QStringList({"RPM"}));
    }

    void userFormatsAreAddedEditedAndDeleted()
    {
        ExportDialogFixture f;
        TVExportDialog &dlg = f.dialog();
        auto *field = child<QComboBox>(dlg, "UserFieldCombo");
        auto *pattern = child<QComboBox>(dlg, "UserPatternCombo");
        auto *list = child<QListWidget>(dlg, "UserFormatsList");
        field->setCurrentText("RPM");
        // The patterns on offer depend on the chosen field: RPM, an integer, has two, while TPS, a
        // float, has a longer list whose fourth entry is "0.00".
        QCOMPARE(pattern->count(), 2);
        QCOMPARE(pattern->itemText(0), QString("#,###,##0"));
        field->setCurrentText("TPS");
        QCOMPARE(pattern->itemText(3), QString("0.00"));

        // setEditText() changes the typed text and leaves the list of patterns alone, so this is
        // the case of a user who has cleared the box.
        pattern->setEditText("");
        child<QPushButton>(dlg, "UserAddButton")->click();
        QCOMPARE(list->count(), 0); // nothing without a pattern
        pattern->setEditText("0.0");
        child<QPushButton>(dlg, "UserAddButton")->click();
        QCOMPARE(texts(list), QStringList({"TPS=0.0"}));

        QStringList asked;
        // Answers in place of the input box and records its title, prompt and starting value. That
        // value must be the pattern alone, "0.0", not the whole "TPS=0.0" entry; the reply then
        // replaces just the part after the equals sign.
        dlg.inputBox = [&](const QString &title, const QString &prompt, const QString &value) {
            asked << title << prompt << value;
            return std::optional<QString>("0.000");
        };
        // The row is picked once and serves both Edit and Delete, so editing has to leave the
        // entry picked.
        list->setCurrentRow(0);
        child<QPushButton>(dlg, "UserEditButton")->click();
        QCOMPARE(asked, QStringList({"New format value", "Enter Value:", "0.0"}));
        QCOMPARE(texts(list), QStringList({"TPS=0.000"}));
        child<QPushButton>(dlg, "UserDeleteButton")->click();
        QCOMPARE(list->count(), 0);
    }

    // The dialog's choices reach the file: a small log exported with a caption, a float format,
    // a user format, a header and footer and a page header, checked byte for byte (text kinds)
    // and read back by an independent reader (Excel, dBASE).
    void everyKindExportsTheUsersChoices_data()
    {
        // The rows come from kExportKinds, so a kind added there is tested without a change here.
        // It still needs its own case in the test's switch, or nothing but the notice is checked
        // for it.
        QTest::addColumn<ExportKind>("kind");
        for (ExportKind kind : kExportKinds)
            QTest::newRow(qPrintable(exportKindExtension(kind))) << kind;
    }
    void everyKindExportsTheUsersChoices()
    {
        QFETCH(ExportKind, kind);
        // The fixture runs this filler before it makes the dialog, so the dialog opens on a
        // finished log. The values are chosen to show formatting: RPM above 999 for the thousands
        // separator, FR1 with differing decimals, and a StagedInj of 0 for zero padding.
        ExportDialogFixture f([](LogTable &t) {
            const struct {
                int rpm;
                double time, fr1;
                int staged;
            } rows[] = {{1500, 0.2, 14.7, 3}, {2250, 0.4, 12.25, 12}, {9500, 0.6, 16.0, 0}};
            for (const auto &row : rows) {
                // insert() returns a row index counted from 0, and the record number is one more.
                const auto r = t.insert();
                t.setInt(r, LogTable::RecordNumber, int(r + 1));
                t.setFloat(r, LogTable::LogTime, row.time);
                t.setInt(r, LogTable::RPM, row.rpm);
                t.setFloat(r, LogTable::FR1, row.fr1);
                t.setInt(r, LogTable::StagedInj, row.staged);
            }
            t.post();
        });
        ScriptedPrompts &prompts = f.prompts;
        TVExportDialog &dlg = f.dialog();
        // The kind has to come before the header and footer: the dialog keeps those per kind, so
        // text typed earlier would stay with Excel.
        selectKind(dlg, kind);
        auto *available = child<QListWidget>(dlg, "AvailableFieldsList");
        // RPM is added before LogTime, but in the expected files below LogTime comes first: the
        // columns follow the table's order, not the order of adding.
        for (const char *f : {"RPM", "LogTime", "FR1", "StagedInj"})
            emit available->itemDoubleClicked(itemNamed(available, f));
        child<QTableWidget>(dlg, "CaptionsGrid")->item(2, 1)->setText("Engine speed");
        child<QLineEdit>(dlg, "FloatFormatEdit")->setText("0.00");
        child<QComboBox>(dlg, "UserFieldCombo")->setCurrentText("StagedInj");
        // A user format overrides the general one for its own field: StagedInj 3 becomes "003",
        // while RPM keeps the default integer format and gives "1,500".
        child<QComboBox>(dlg, "UserPatternCombo")->setEditText("000");
        child<QPushButton>(dlg, "UserAddButton")->click();
        child<QPlainTextEdit>(dlg, "HeaderMemo")->setPlainText("Run 1\nDry track");
        child<QPlainTextEdit>(dlg, "FooterMemo")->setPlainText("End");
        child<QLineEdit>(dlg, "PageHeaderEdit")->setText("Track day");
        // exportTo() unticks the box that opens the file. With it ticked the file would be opened
        // instead of the record count being shown, and the next check would find no notice.
        const QString file = f.exportTo("out." + exportKindExtension(kind));
        QCOMPARE(prompts.notices, QStringList({"3 record(s) are exported!"}));
        const QByteArray bytes = fileBytes(file);
        QString error;
        switch (kind) {
        // The caption and the formats reach the file, but the header, footer and page header do
        // not. Fields are parted by semicolons, so the comma in "1,500" needs no quotes.
        case ExportKind::CSV:
            QCOMPARE(bytes, QByteArray("LogTime;Engine speed;FR1;StagedInj\r\n"
                                       "0.20;1,500;14.70;003\r\n"
                                       "0.40;2,250;12.25;012\r\n"
                                       "0.60;9,500;16.00;000\r\n"));
            break;
        // Each column is right-aligned to its widest entry, caption included, with two blanks
        // before it. FR1 is 5 wide because of "14.70", so its caption gets 2 + 2 blanks. Header
        // and footer enclose the table, with an empty line after the captions and one after the
        // last row.
        case ExportKind::Text:
            QCOMPARE(bytes, QByteArray("Run 1\r\nDry track\r\n"
                                       "  LogTime  Engine speed    FR1  StagedInj\r\n\r\n"
                                       "     0.20         1,500  14.70        003\r\n"
                                       "     0.40         2,250  12.25        012\r\n"
                                       "     0.60         9,500  16.00        000\r\n\r\n"
                                       "End\r\n"));
            break;
        // This kind carries raw values: 1500 and 14.7, not "1,500" and "14.70", and 16.0 as "16".
        // The user's caption is kept, LogTime is titled "Time", and a line of units follows the
        // captions. Header and footer are left out.
        case ExportKind::Msl:
            QCOMPARE(bytes, QByteArray("\"Brava 3 Data logger\"\r\n"
                                       "Time\tEngine speed\tFR1\tStagedInj\r\ns\trpm\t\t\r\n"
                                       "0.2\t1500\t14.7\t3\r\n0.4\t2250\t12.25\t12\r\n"
                                       "0.6\t9500\t16\t0\r\n"));
            break;
        case ExportKind::Excel: {
#ifdef TQ_TEST_READERS // Linux programs (see ExportTestUtil.h)
            // The reader runs only where the build defines TQ_TEST_READERS. Elsewhere this case
            // checks just the page header in the raw bytes. The error is looked at first, so that
            // a reader that fails is reported as such and not as a mismatch of cells.
            const QJsonDocument doc = tq::test::runReader("read_xls.py", file, error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(doc.object().value("biff").toInt(), 21);
            // Cells are pairs of a type and a value. The numbers must come back as numbers, with
            // 14.7 and not the text "14.70", since a format changes only how Excel shows them.
            // Header and footer lines fill the first column, leaving three empty cells beside
            // them.
            const QJsonDocument rows = QJsonDocument::fromJson(
                R"([[["s","Run 1"],["e",""],["e",""],["e",""]],
                    [["s","Dry track"],["e",""],["e",""],["e",""]],
                    [["s","LogTime"],["s","Engine speed"],["s","FR1"],["s","StagedInj"]],
                    [["n",0.2],["n",1500],["n",14.7],["n",3]],
                    [["n",0.4],["n",2250],["n",12.25],["n",12]],
                    [["n",0.6],["n",9500],["n",16],["n",0]],
                    [["s","End"],["e",""],["e",""],["e",""]]])");
            QCOMPARE(doc.object().value("rows").toArray(), rows.array());
#endif
            // The page header is not among the rows read back, so it is looked for in the file's
            // bytes.
            QVERIFY(bytes.contains("Track day")); // the page header
            break;
        }
        // dBASE columns take the field's name in capitals, so the caption "Engine speed" is not
        // used and RPM stays "RPM". Floats are stored with 4 decimals and integers with none,
        // whatever formats were typed. Without the readers, only the notice is checked for this
        // kind.
        case ExportKind::DBF: {
#ifdef TQ_TEST_READERS // Linux programs (see ExportTestUtil.h)
            const QJsonDocument doc = tq::test::runReader("read_dbf.py", file, error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const QJsonDocument expected = QJsonDocument::fromJson(
                R"({"fields":[["LOGTIME","N",15,4],["RPM","N",11,0],["FR1","N",15,4],
                              ["STAGEDINJ","N",11,0]],
                    "records":[[0.2,1500,14.7,3],[0.4,2250,12.25,12],[0.6,9500,16,0]]})");
            QCOMPARE(doc.object().value("fields").toArray(),
                     expected.object().value("fields").toArray());
            QCOMPARE(doc.object().value("records").toArray(),
                     expected.object().value("records").toArray());
#endif
            break;
        }
        }
    }

    // Checks the default formats on larger numbers. For i = 2, RPM is 2400000 and gives
    // "2,400,000", and TPS is 5.0 and gives "5.000". TPS is added first but RPM comes first in the
    // file, as in the table.
    void csvCarriesTheChoicesLiterally()
    {
        ExportDialogFixture f([](LogTable &t) {
            for (int i = 1; i <= 2; ++i) {
                const auto r = t.insert();
                t.setInt(r, LogTable::RecordNumber, i);
                t.setFloat(r, LogTable::LogTime, i / 10.0);
                t.setInt(r, LogTable::RPM, 1200000 * i);
                t.setFloat(r, LogTable::TPS, 2.5 * i);
            }
            t.post();
        });
        TVExportDialog &dlg = f.dialog();
        selectKind(dlg, ExportKind::CSV);
        auto *available = child<QListWidget>(dlg, "AvailableFieldsList");
        emit available->itemDoubleClicked(itemNamed(available, "TPS"));
        emit available->itemDoubleClicked(itemNamed(available, "RPM"));
        child<QTableWidget>(dlg, "CaptionsGrid")->item(2, 1)->setText("Engine speed");
        const QString file = f.exportTo("x.csv");
        QCOMPARE(fileBytes(file), QByteArray("Engine speed;TPS\r\n1,200,000;2.500\r\n"
                                             "2,400,000;5.000\r\n"));
    }

    void theFileIsOpenedInsteadOfTheMessage()
    {
        ExportDialogFixture f(5);
        ScriptedPrompts &prompts = f.prompts;
        QTemporaryDir &dir = f.dir;
        TVExportDialog &dlg = f.dialog();
        QStringList opened;
        // Replaces the opening of the file, so the test records the path and starts no program.
        // The box is left ticked as it is by default, which is why this test works the controls
        // itself instead of calling exportTo().
        dlg.openFile = [&](const QString &f) { opened << f; };
        const QString file = dir.filePath("x.xls");
        child<QLineEdit>(dlg, "DestinationFileEdit")->setText(file);
        child<QPushButton>(dlg, "StartExportButton")->click();
        waitIdle(dlg);
        QCOMPARE(opened, QStringList({file}));
        QCOMPARE(prompts.notices, QStringList());
    }

    void cancelAsksAndStopsOnlyOnYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    // Holds the export at record 3 to look at the busy dialog, presses Cancel, then lets it go on.
    // A yes leaves three records in the file, a no all 50.
    void cancelAsksAndStopsOnlyOnYes()
    {
        QFETCH(bool, yes);
        ExportDialogFixture f(50);
        ScriptedPrompts &prompts = f.prompts;
        prompts.answer = yes;
        QTemporaryDir &dir = f.dir;
        TVExportDialog &dlg = f.dialog();
        QSemaphore reached, proceed;
        // A failing check must not leave the export held (the dialog waits for it).
        struct Release {
            // Declared after the fixture and the semaphores, so it is destroyed before them. When
            // a check returns early, the worker gets its permit before the fixture destroys the
            // dialog that waits for it.
            QSemaphore &s;
            ~Release() { s.release(100); }
        } release{proceed};
        // Has to be set before Start is clicked. It blocks the export's own thread, not the
        // test's: `reached` tells the test that record 3 has come, and `proceed` holds the worker
        // until the test has pressed Cancel.
        dlg.workerRecordHook = [&](qsizetype recNo) {
            if (recNo == 3) {
                reached.release();
                proceed.acquire();
            }
        };
        QStringList opened;
        dlg.openFile = [&](const QString &f) { opened << f; };
        selectKind(dlg, ExportKind::CSV);
        child<QCheckBox>(dlg, "OpenFileCheck")->setChecked(false);
        const QString file = dir.filePath("x.csv");
        child<QLineEdit>(dlg, "DestinationFileEdit")->setText(file);
        child<QPushButton>(dlg, "StartExportButton")->click();
        // The timeout makes an export that fails to get this far a failed check instead of a hang.
        // tryAcquire() does not run the event loop, so the worker must reach record 3 without help
        // from this thread.
        QVERIFY(reached.tryAcquire(1, 10000));

        // Busy: the window says so and offers only Cancel.
        QCOMPARE(dlg.windowTitle(), QString("Exporting data..."));
        // One button has two roles: Close when idle and Cancel during an export. The pointer
        // therefore serves the checks on both sides of the run.
        auto *close = child<QPushButton>(dlg, "CloseButton");
        QCOMPARE(close->text(), QString("Cancel"));
        // isVisibleTo() asks whether the label would show if the dialog did, which is what can be
        // tested while the dialog itself has not been shown.
        QVERIFY(child<QLabel>(dlg, "RecordsExportedLabel")->isVisibleTo(&dlg));
        QVERIFY(!child<QPushButton>(dlg, "StartExportButton")->isEnabled());
        QVERIFY(!child<QTabWidget>(dlg, "ExportPages")->isEnabled());
        QVERIFY(!child<QGroupBox>(dlg, "ExportKindGroup")->isEnabled());
        // Polled, since the count arrives through the event loop, which has not run while this
        // thread was waiting on the semaphore.
        QTRY_COMPARE(child<QLabel>(dlg, "RecordsExportedCount")->text(), QString("3"));

        // The scripted answer comes back during the click, so the decision is made while the
        // worker is still held. Releasing it first would let an unknown number of records through
        // before the stop.
        close->click();
        QCOMPARE(prompts.questions, QStringList({"Abort export?"}));
        proceed.release();
        waitIdle(dlg);
        QCOMPARE(close->text(), QString("Close"));
        QCOMPARE(dlg.windowTitle(), QString("Export data"));
        QVERIFY(child<QPushButton>(dlg, "StartExportButton")->isEnabled());
        const auto rows = lines(fileBytes(file));
        if (yes) {
            QCOMPARE(prompts.notices, QStringList({"3 record(s) are exported!"}));
            QCOMPARE(rows.size(), 1 + 3);
            QVERIFY(rows[3].startsWith("3;"));
        } else {
            QCOMPARE(prompts.notices, QStringList({"50 record(s) are exported!"}));
            QCOMPARE(rows.size(), 1 + 50);
            QVERIFY(rows[50].startsWith("50;"));
        }
        QCOMPARE(opened, QStringList());
    }

    // An export that cannot create its file must give one notice naming the file, must not try to
    // open it although the box is ticked by default, and must leave the controls usable again.
    void anErrorIsShownAndTheDialogIsIdleAgain()
    {
        ExportDialogFixture f(5);
        ScriptedPrompts &prompts = f.prompts;
        QTemporaryDir &dir = f.dir;
        TVExportDialog &dlg = f.dialog();
        bool opened = false;
        dlg.openFile = [&](const QString &) { opened = true; };
        // A folder path that is a file: unwritable whatever the user's rights (root included).
        QFile blocker(dir.filePath("locked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        child<QLineEdit>(dlg, "DestinationFileEdit")->setText(dir.filePath("locked/x.xls"));
        child<QPushButton>(dlg, "StartExportButton")->click();
        waitIdle(dlg);
        QCOMPARE(prompts.notices.size(), 1);
        QVERIFY2(prompts.notices.first().contains("x.xls"), qPrintable(prompts.notices.first()));
        QVERIFY(!opened);
        QCOMPARE(dlg.windowTitle(), QString("Export data"));
        QCOMPARE(child<QPushButton>(dlg, "CloseButton")->text(), QString("Close"));
        QVERIFY(child<QPushButton>(dlg, "StartExportButton")->isEnabled());
        QVERIFY(child<QTabWidget>(dlg, "ExportPages")->isEnabled());
        QVERIFY(!QFile::exists(dir.filePath("locked/x.xls")));
    }

    void theZoomedRangeLimitsTheRows_data()
    {
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        // Records are 0.1 s apart, so 1.000 s is record 10 and 2.000 s is record 20. Both ends
        // belong to the range: 20 - 10 + 1 = 11 records. The notice gets a second line just when
        // the range was applied.
        QTest::newRow("zoomed")
            << true << true << QByteArray("10;1.000") << QByteArray("20;2.000") << 11
            << "11 record(s) are exported!\nOnly the records from 1.000 s to 2.000 s.";
        QTest::newRow("zoomed, unticked")
            << true << false << QByteArray("1;0.100") << QByteArray("30;3.000") << 30
            << "30 record(s) are exported!";
        QTest::newRow("not zoomed") << false << false << QByteArray("1;0.100")
                                    << QByteArray("30;3.000") << 30 << "30 record(s) are exported!";
    }
    void theZoomedRangeLimitsTheRows()
    {
        QFETCH(bool, zoomed);
        QFETCH(bool, ticked);
        ExportDialogFixture f(30);
        ScriptedPrompts &prompts = f.prompts;
        TVExportDialog &dlg = f.dialog();
        auto *check = child<QCheckBox>(dlg, "ZoomedRangeCheck");
        if (zoomed) {
            // Giving the dialog a range is what makes the box appear. Without this call it stays
            // hidden and the whole log is exported.
            dlg.setZoomedTimeRange(1.0, 2.0);
            QVERIFY(!check->isHidden());
            QVERIFY(!check->isChecked()); // never preset: a left-over zoom must not cut the file
            QCOMPARE(check->text(), QString("Export only the zoomed time range"));
            check->setChecked(ticked);
        } else {
            QVERIFY(check->isHidden());
        }
        selectKind(dlg, ExportKind::CSV);
        auto *available = child<QListWidget>(dlg, "AvailableFieldsList");
        emit available->itemDoubleClicked(itemNamed(available, "RecordNumber"));
        emit available->itemDoubleClicked(itemNamed(available, "LogTime"));
        const QString file = f.exportTo("x.csv");
        const auto rows = lines(fileBytes(file));
        QFETCH(int, count);
        // The extra line is the caption line, so rows[1] below is the first record.
        QCOMPARE(rows.size(), 1 + count);
        QTEST(rows[1], "first");
        QTEST(rows.last(), "last");
        QFETCH(QString, message);
        QCOMPARE(prompts.notices, QStringList{message});
    }

    void theAnalysisFilterLimitsTheRowsOnlyWhenTicked_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QList<QByteArray>>("rows");
        // A string field is quoted, its null too.
        const QList<QByteArray> all{"1;2;\"\"",     "2;4;\"\"",      "3;6;\"\"",
                                    "4;8;\"here\"", "5;10;\"gone\"", "6;12;\"\""};
        // Records 2, 4 and 6 pass. The marker "gone" sits on record 5 and drops out with it, while
        // "here" on record 4 stays with its row.
        QTest::newRow("filter, ticked")
            << true << true << QList<QByteArray>{"2;4;\"\"", "4;8;\"here\"", "6;12;\"\""};
        QTest::newRow("filter, unticked") << true << false << all;
        QTest::newRow("no filter") << false << false << all;
    }
    // Builds its own table and dialog because the fixture's dialog takes no ExportScope; the steps
    // of exportTo() are repeated by hand. The objects that the dialog works with are declared
    // before it, so they are destroyed after it.
    void theAnalysisFilterLimitsTheRowsOnlyWhenTicked()
    {
        QFETCH(bool, offered);
        QFETCH(bool, ticked);
        QTemporaryDir dir;
        LogTable t;
        fillLog(t, 6); // records 1 to 6, 0.1 s apart
        MathChannels math(t);
        QString error;
        // The channel is defined before the dialog is made, so that "Twice" is among the available
        // fields: record 3 gives 6.
        QVERIFY2(math.setDefinitions({{"Twice", "RecordNumber * 2", "", "0", {}, {}}}, &error),
                 qPrintable(error));
        // The counts have to agree with the flags: six entries, three of them set. Flag 0 belongs
        // to record 1, so the flags at 1, 3 and 5 pass records 2, 4 and 6.
        RowMask even; // the even records pass
        even.pass = {0, 1, 0, 1, 0, 1};
        even.passed = 3;
        even.total = 6;
        ExportScope scope;
        // The scope holds a plain pointer, so `math` has to outlive its use through the scope.
        scope.math = &math;
        scope.markers = {{0.4, "here"}, {0.5, "gone"}}; // on records 4 and 5
        ScriptedPrompts prompts;
        TVExportDialog dlg(t, scope, prompts);
        auto *check = child<QCheckBox>(dlg, "AnalysisFilterCheck");
        if (offered) {
            dlg.offerAnalysisFilter(even);
            QVERIFY(!check->isHidden());
            QVERIFY(!check->isChecked()); // never preset, as the zoomed range
            QCOMPARE(check->text(), QString("Export only the rows that pass the Analysis filter"));
            check->setChecked(ticked);
        } else {
            QVERIFY(check->isHidden());
        }
        selectKind(dlg, ExportKind::CSV);
        auto *available = child<QListWidget>(dlg, "AvailableFieldsList");
        for (const char *field : {"RecordNumber", "Twice", "Marker"}) {
            // itemNamed() returns null for a missing field, so it is checked, with the field's
            // name as the message, before the item is passed on.
            QVERIFY2(itemNamed(available, field), field);
            emit available->itemDoubleClicked(itemNamed(available, field));
        }
        child<QCheckBox>(dlg, "OpenFileCheck")->setChecked(false);
        const QString file = dir.filePath("x.csv");
        child<QLineEdit>(dlg, "DestinationFileEdit")->setText(file);
        child<QPushButton>(dlg, "StartExportButton")->click();
        waitIdle(dlg);
        auto rows = lines(fileBytes(file));
        // value(0) gives an empty array when there are no lines, so a missing file fails this
        // comparison and returns before removeFirst() is reached.
        QCOMPARE(rows.value(0), QByteArray("RecordNumber;Twice;Marker"));
        rows.removeFirst();
        QTEST(rows, "rows");
    }

    // Exports with no fields picked, which writes them all, and compares each cell with the table.
    // A cell must either be empty for a null or give back exactly the same double.
    void theLogViewerTextReadsBackValueByValue()
    {
        ExportDialogFixture f([](LogTable &t) {
            fillLog(t, 25);
            // Overwrites the fourth record's TPS after the fill. The sum is 0.30000000000000004 as
            // a double, so writing fewer digits would read back as another value.
            t.setFloat(3, LogTable::TPS, 0.1 + 0.2); // needs all 17 digits
        });
        LogTable &t = f.table;
        TVExportDialog &dlg = f.dialog();
        selectKind(dlg, ExportKind::Msl);
        child<QTableWidget>(dlg, "CaptionsGrid")->item(2, 1)->setText("Engine speed");
        const QString file = f.exportTo("x.msl");

        const auto rows = lines(fileBytes(file));
        QCOMPARE(rows.size(), 3 + 25);
        QCOMPARE(rows[0], QByteArray("\"Brava 3 Data logger\""));
        QCOMPARE(rows[1], QByteArray("Time\tRecordNumber\tEngine speed\tPressure\tFR1\tFR2\t"
                                     "IgnTiming\tTPS\tInjMS\tBatVolts\tWTemp\tATemp\tStagedInj"));
        QCOMPARE(rows[2], QByteArray("s\t\trpm\t\t\t\tdeg\t\tms\tV\t\t\t"));
        // Maps a column of the file to its field. It is the table's order except that LogTime
        // moves to the front, and it must match the caption line checked above.
        const int order[] = {LogTable::LogTime,   LogTable::RecordNumber, LogTable::RPM,
                             LogTable::Pressure,  LogTable::FR1,          LogTable::FR2,
                             LogTable::IgnTiming, LogTable::TPS,          LogTable::InjMS,
                             LogTable::BatVolts,  LogTable::WTemp,        LogTable::ATemp,
                             LogTable::StagedInj};
        for (int r = 0; r < 25; ++r) {
            const QList<QByteArray> cells = rows[3 + r].split('\t');
            QCOMPARE(cells.size(), 13);
            for (int c = 0; c < 13; ++c) {
                if (t.isNull(r, order[c])) {
                    QVERIFY(cells[c].isEmpty());
                    continue;
                }
                bool ok = false;
                const double v = QByteArray(cells[c]).toDouble(&ok);
                QVERIFY2(ok, cells[c].constData());
                // Compares the bit patterns, because QCOMPARE on doubles allows a small relative
                // difference and would pass a value that had lost its last digits.
                QCOMPARE(std::bit_cast<quint64>(v),
                         std::bit_cast<quint64>(t.floatValue(r, order[c])));
            }
        }
        QCOMPARE(rows[3 + 3].split('\t')[7], QByteArray("0.30000000000000004"));
        // The shortest text that reads back exactly is wanted: "0.1", not 0.1 padded out to 17
        // digits.
        QCOMPARE(rows[3].split('\t')[0], QByteArray("0.1"));
    }

    // Changes the choices in one dialog, saves them to a file, then loads that file into a dialog
    // that has forgotten them and compares the two sets of options.
    void optionsSavedAndLoadedIntoAFreshDialog()
    {
        ExportDialogFixture f;
        ScriptedPrompts &prompts = f.prompts;
        const QString optionsFile = f.dir.filePath("mine.json");
        ExportOptions saved;
        {
            TVExportDialog &dlg = f.dialog();
            selectKind(dlg, ExportKind::Text);
            auto *available = child<QListWidget>(dlg, "AvailableFieldsList");
            for (const char *f : {"TPS", "RPM"})
                emit available->itemDoubleClicked(itemNamed(available, f));
            child<QTableWidget>(dlg, "CaptionsGrid")->item(7, 1)->setText("Throttle");
            child<QLineEdit>(dlg, "IntegerFormatEdit")->setText("0");
            child<QLineEdit>(dlg, "CurrencyFormatEdit")->setText("0.00 EUR");
            child<QComboBox>(dlg, "UserFieldCombo")->setCurrentText("RPM");
            child<QComboBox>(dlg, "UserPatternCombo")->setEditText("#,##0");
            child<QPushButton>(dlg, "UserAddButton")->click();
            child<QPlainTextEdit>(dlg, "HeaderMemo")->setPlainText("H1\nH2");
            child<QPlainTextEdit>(dlg, "FooterMemo")->setPlainText("F1");
            child<QLineEdit>(dlg, "PageHeaderEdit")->setText("Page top");
            child<QLineEdit>(dlg, "PageFooterEdit")->setText("Page &P");
            QStringList fontTitles;
            // Stands in for the font dialog. It starts from the current font and changes only
            // family, size and italic. The size depends on the title, 12 for the default font and
            // 9 for the row header, so that mixing up the two buttons would show.
            dlg.fontDialog = [&](const QFont &current, const QString &title) {
                fontTitles << title;
                QFont f = current;
                f.setFamily("Courier New");
                f.setPointSize(title == "Default font" ? 12 : 9);
                f.setItalic(true);
                return std::optional<QFont>(f);
            };
            child<QPushButton>(dlg, "DefaultFontButton")->click();
            child<QPushButton>(dlg, "RowHeaderFontButton")->click();
            QCOMPARE(fontTitles, QStringList({"Default font", "Row header font"}));
            QVERIFY(child<QLabel>(dlg, "DefaultFontPreview")->text().contains("Courier New"));
            child<QCheckBox>(dlg, "OpenFileCheck")->setChecked(false);
            dlg.selectOptionsFileToSave = [&] { return optionsFile; };
            child<QPushButton>(dlg, "SaveOptionsButton")->click();
            // The options are taken before the fixture destroys the dialog. After close() the
            // `dlg` reference is dead, which is why it lives in this inner block while `saved` is
            // declared outside.
            saved = dlg.options();
            f.close();
        }
        QVERIFY(QFile::exists(optionsFile));
        QCOMPARE(saved.settings.rowHeaderFont.size, 9);
        QVERIFY(saved.settings.rowHeaderFont.bold); // kept from the start: the dialog has none
        QVERIFY(saved.settings.defaultFont.italic);

        // Belongs between the close and the reopen. With remembered choices the new dialog could
        // already match the saved ones, and the load would prove nothing; the check for Excel
        // confirms a clean start.
        TVExportDialog::forgetLastChoices();
        TVExportDialog &fresh = f.reopen();
        QCOMPARE(fresh.kind(), ExportKind::Excel);
        fresh.selectOptionsFileToLoad = [&] { return optionsFile; };
        child<QPushButton>(fresh, "LoadOptionsButton")->click();
        // Loading reports nothing when it succeeds; a notice here would mean that the dialog had
        // something to say about the file.
        QCOMPARE(prompts.notices, QStringList());
        const ExportOptions loaded = fresh.options();
        QCOMPARE(loaded.kind, ExportKind::Text);
        QVERIFY(child<QRadioButton>(fresh, "TextKindRadio")->isChecked());
        const ExportSettings &a = loaded.settings, &b = saved.settings;
        QCOMPARE(a.exportedFields, QStringList({"TPS", "RPM"}));
        QCOMPARE(a.exportedFields, b.exportedFields);
        QCOMPARE(a.captions, b.captions);
        // Captions are kept as "field=caption" entries, the same form as the user formats.
        QVERIFY(a.captions.contains("TPS=Throttle"));
        QCOMPARE(a.integerFormat, QString("0"));
        QCOMPARE(a.floatFormat, b.floatFormat);
        QCOMPARE(a.dateFormat, b.dateFormat);
        QCOMPARE(a.timeFormat, b.timeFormat);
        QCOMPARE(a.dateTimeFormat, b.dateTimeFormat);
        QCOMPARE(a.currencyFormat, QString("0.00 EUR"));
        QCOMPARE(a.userFormats, QStringList({"RPM=#,##0"}));
        QCOMPARE(a.header, QStringList({"H1", "H2"}));
        QCOMPARE(a.footer, QStringList({"F1"}));
        QCOMPARE(a.pageHeader, QString("Page top"));
        QCOMPARE(a.pageFooter, QString("Page &P"));
        QVERIFY(a.defaultFont == b.defaultFont);
        QVERIFY(a.rowHeaderFont == b.rowHeaderFont);
        QCOMPARE(a.showFile, false);
        // options() has been compared already; this checks that the list on screen was refilled
        // too, in the order TPS, RPM and not the table's.
        QCOMPARE(texts(child<QListWidget>(fresh, "ExportedFieldsList")),
                 QStringList({"TPS", "RPM"}));
    }

    // Closes one dialog through its button and opens another without forgetting in between. The
    // kind and the format must carry over.
    void aNewDialogStartsFromTheLastChoices()
    {
        ExportDialogFixture f;
        {
            TVExportDialog &dlg = f.dialog();
            selectKind(dlg, ExportKind::DBF);
            child<QLineEdit>(dlg, "FloatFormatEdit")->setText("0.0");
            child<QPushButton>(dlg, "CloseButton")->click();
            f.close();
        }
        TVExportDialog &again = f.reopen();
        QCOMPARE(again.kind(), ExportKind::DBF);
        QCOMPARE(child<QLineEdit>(again, "FloatFormatEdit")->text(), QString("0.0"));
        // The file name is not carried over, so the new dialog starts with Start disabled until a
        // name is given.
        QCOMPARE(child<QLineEdit>(again, "DestinationFileEdit")->text(), QString());
    }

    // One memo serves all the kinds, so a change of kind must put away the text of the kind being
    // left and bring back that of the new one. "For Excel" has to survive the trip to Text and
    // back.
    void headerAndFooterFollowTheKind()
    {
        ExportDialogFixture f;
        TVExportDialog &dlg = f.dialog();
        auto *header = child<QPlainTextEdit>(dlg, "HeaderMemo");
        header->setPlainText("For Excel");
        selectKind(dlg, ExportKind::Text);
        QCOMPARE(header->toPlainText(), QString()); // each kind starts empty
        header->setPlainText("For text");
        selectKind(dlg, ExportKind::Excel);
        QCOMPARE(header->toPlainText(), QString("For Excel"));
    }
};

// Expands to a main() that creates the application object, which widgets need, and runs the
// class's slots. The .moc include after it is required because the Q_OBJECT class is defined in a
// source file, not in a header.
QTEST_MAIN(TestExportDialog)
#include "tst_ExportDialog.moc"
