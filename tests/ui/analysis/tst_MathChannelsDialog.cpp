// SPDX-License-Identifier: GPL-3.0-or-later
// The math channels dialog offscreen: the table edited in place and checked as it is typed, rows
// added, removed and moved, the starter set, and the file kept through load and save.
#include "AnalysisLog.h"

#include "analysis/MathChannels.h"
#include "app/Prompts.h"
#include "common/ExactDouble.h"
#include "ui/analysis/MathChannelTableModel.h"
#include "ui/analysis/MathChannelsDialog.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QColor>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace tq;
using namespace tq::test;

namespace {

class RecordedPrompts : public Prompts {
public:
    QStringList notices;
    void notice(const QString &t) override { notices << t; }
    bool ask(const QString &) override { return false; }
};

void fillLog(LogTable &t)
{
    addRows(t, {"RecordNumber", "LogTime", "RPM", "FR1"},
            {{1, 0.25, 1000, 14.7}, {2, 0.5, 1500, null}, {3, 1.0, 3000, 13.23}});
}

QList<MathChannel> channels(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QList<MathChannel> out;
    for (const auto &[name, formula] : list)
        out << MathChannel{QString::fromUtf8(name), QString::fromUtf8(formula), {}, {}, {}, {}};
    return out;
}

QStringList namesOf(const QList<MathChannel> &list)
{
    QStringList out;
    for (const MathChannel &c : list)
        out << c.name;
    return out;
}

// A log of three rows, its math channels, and the dialog over them.
struct Rig {
    explicit Rig(const QList<MathChannel> &list = {})
    {
        fillLog(table);
        QString error;
        if (!math.setDefinitions(list, &error))
            qFatal("%s", qPrintable(error));
        dialog = std::make_unique<MathChannelsDialog>(math, prompts);
        tester = std::make_unique<QAbstractItemModelTester>(
            view()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    template <typename T> T *find(const char *name) const
    {
        auto *w = dialog->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no %s", name);
        return w;
    }
    QTableView *view() const { return find<QTableView>("MathChannelsTable"); }
    QAbstractItemModel *model() const { return view()->model(); }
    QPushButton *button(const char *name) const { return find<QPushButton>(name); }
    QPushButton *ok() const
    {
        return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    }
    QString error() const { return find<QLabel>("MathChannelsError")->text(); }
    QString preview() const { return find<QLabel>("MathChannelsPreview")->text(); }
    QString cell(int row, int column) const
    {
        return model()->index(row, column).data().toString();
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << cell(r, c);
        return out;
    }
    // The cells shown red, as "row,column".
    QStringList redCells() const
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            for (int c = 0; c < model()->columnCount(); ++c)
                if (model()->index(r, c).data(Qt::BackgroundRole).value<QColor>().isValid())
                    out << QStringLiteral("%1,%2").arg(r).arg(c);
        return out;
    }
    void selectRow(int row) { view()->setCurrentIndex(model()->index(row, 0)); }
    // The editor the view has open on its current cell.
    QLineEdit *editor() const { return view()->findChild<QLineEdit *>(); }

    LogTable table;
    MathChannels math{table};
    RecordedPrompts prompts;
    std::unique_ptr<MathChannelsDialog> dialog;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

class TestMathChannelsDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void theTableShowsTheListInUse()
    {
        Rig r(starterMathChannels());
        QCOMPARE(r.model()->rowCount(), 3);
        QStringList headers;
        for (int c = 0; c < r.model()->columnCount(); ++c)
            headers << r.model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"Name", "Formula", "Unit", "Pattern", "Min", "Max"}));
        QStringList first;
        for (int c = 0; c < r.model()->columnCount(); ++c)
            first << r.cell(0, c);
        QCOMPARE(first, (QStringList{"Lambda", "FR1 / 14.7", "", "0.000", "0.6", "1.4"}));
        QCOMPARE(r.column(1), (QStringList{"FR1 / 14.7", "InjMS * RPM / 1200", "ddt(RPM)"}));
        QCOMPARE(r.column(4), (QStringList{"0.6", "0", "-5000"}));
        QCOMPARE(r.error(), QString());
        QVERIFY(r.redCells().isEmpty());
        QVERIFY(r.ok()->isEnabled());
        // The first channel is current, and its first values are previewed as the grid will
        // show them, in its pattern: 14.7 / 14.7, null, 13.23 / 14.7.
        QCOMPARE(r.view()->currentIndex().row(), 0);
        QCOMPARE(r.preview(), QStringLiteral("Lambda: 1.000, , 0.900"));
        r.selectRow(1);
        // InjMS is null in this log: the values are null, shown empty.
        QCOMPARE(r.preview(), QStringLiteral("Injector duty: , , "));
        r.selectRow(2);
        QCOMPARE(r.preview(), QStringLiteral("RPM rate: , 2000, 3000"));
        r.model()->setData(r.model()->index(2, MathChannelDraft::Pattern), QStringLiteral("0.0"));
        QCOMPARE(r.preview(), QStringLiteral("RPM rate: , 2000.0, 3000.0"));
    }

    void aFormulaThatFailsIsShownAndRefused()
    {
        Rig r(channels({{"Lambda", "FR1 / 14.7"}}));
        r.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(r.dialog.get()));
        QTest::mouseClick(r.button("AddChannelButton"), Qt::LeftButton);
        QCOMPARE(r.model()->rowCount(), 2);
        // The new row's name cell is open for typing, and an unnamed row does not check.
        QTRY_VERIFY(r.editor() && r.editor()->hasFocus());
        QCOMPARE(r.view()->currentIndex(), r.model()->index(1, MathChannelDraft::Name));
        QCOMPARE(r.error(), QStringLiteral("Math channel 2 needs a name"));
        QCOMPARE(r.redCells(), QStringList{"1,0"});
        QVERIFY(!r.ok()->isEnabled());

        // Typed key by key: each keystroke is checked.
        QTest::keyClicks(r.editor(), QStringLiteral("Half"));
        QCOMPARE(r.cell(1, 0), QStringLiteral("Half"));
        QCOMPARE(r.error(), QStringLiteral("Math channel \"Half\": The formula is empty"));
        QCOMPARE(r.redCells(), QStringList{"1,1"});
        // Tab in an open editor goes on to the formula.
        QTest::keyClick(r.editor(), Qt::Key_Tab);
        QTRY_COMPARE(r.view()->currentIndex(), r.model()->index(1, MathChannelDraft::Formula));
        QTRY_VERIFY(r.editor() && r.editor()->hasFocus());
        QTest::keyClicks(r.editor(), QStringLiteral("RPM /"));
        QCOMPARE(r.cell(1, 1), QStringLiteral("RPM /"));
        // The message is the check's own, for the list as typed.
        QString expected;
        QVERIFY(
            !r.math.validate(channels({{"Lambda", "FR1 / 14.7"}, {"Half", "RPM /"}}), &expected));
        QVERIFY(expected.startsWith(u"Math channel \"Half\": "));
        QCOMPARE(r.error(), expected);
        QCOMPARE(r.redCells(), QStringList{"1,1"});
        QCOMPARE(r.model()->index(1, 1).data(Qt::ToolTipRole).toString(), expected);
        QCOMPARE(r.model()->index(1, 1).data(Qt::AccessibleDescriptionRole).toString(), expected);
        QVERIFY(!r.ok()->isEnabled());
        QCOMPARE(r.preview(), QString());
        // accept() called anyway refuses, says why, and changes nothing.
        r.dialog->accept();
        QCOMPARE(r.prompts.notices, QStringList{expected});
        QVERIFY(r.dialog->isVisible());
        QCOMPARE(namesOf(r.math.definitions()), QStringList{"Lambda"});

        // The cursor stays where the user types, though each keystroke is written to the model.
        QTest::keyClick(r.editor(), Qt::Key_Home);
        QTest::keyClicks(r.editor(), QStringLiteral("2 * "));
        QCOMPARE(r.cell(1, 1), QStringLiteral("2 * RPM /"));
        QTest::keyClick(r.editor(), Qt::Key_End);
        QTest::keyClicks(r.editor(), QStringLiteral(" 4"));
        QCOMPARE(r.error(), QString());
        QVERIFY(r.redCells().isEmpty());
        QVERIFY(r.ok()->isEnabled());
        QCOMPARE(r.preview(), QStringLiteral("Half: 500, 750, 1500"));
        // Enter closes the editor and keeps the dialog open.
        QTest::keyClick(r.editor(), Qt::Key_Return);
        QTRY_VERIFY(!r.editor());
        QVERIFY(r.dialog->isVisible());
        QTest::mouseClick(r.ok(), Qt::LeftButton);
        QCOMPARE(r.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(r.math.definitions(),
                 (channels({{"Lambda", "FR1 / 14.7"}, {"Half", "2 * RPM / 4"}})));
        TQ_COMPARE_EXACT(r.math.mathValue(2, 1), 1500.0);
    }

    void escapePutsBackTheCell()
    {
        Rig r(channels({{"Half", "RPM / 2"}}));
        r.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(r.dialog.get()));
        r.view()->setCurrentIndex(r.model()->index(0, MathChannelDraft::Formula));
        r.view()->setFocus();
        QTest::keyClick(r.view(), Qt::Key_F2);
        QTRY_VERIFY(r.editor());
        QTest::keyClick(r.editor(), Qt::Key_End);
        QTest::keyClicks(r.editor(), QStringLiteral(" +"));
        QCOMPARE(r.cell(0, 1), QStringLiteral("RPM / 2 +"));
        QVERIFY(!r.error().isEmpty());
        QTest::keyClick(r.editor(), Qt::Key_Escape);
        QTRY_VERIFY(!r.editor());
        QCOMPARE(r.cell(0, 1), QStringLiteral("RPM / 2"));
        QCOMPARE(r.error(), QString());
        QVERIFY(r.ok()->isEnabled());
    }

    void aBadCellIsMarkedWhereverItIs()
    {
        Rig r(starterMathChannels());
        r.model()->setData(r.model()->index(2, MathChannelDraft::Maximum), QStringLiteral("x"));
        QCOMPARE(r.redCells(), QStringList{"2,5"});
        // Its row number is marked too, and says why.
        QVERIFY(r.model()->headerData(2, Qt::Vertical, Qt::ForegroundRole).isValid());
        QVERIFY(!r.model()->headerData(1, Qt::Vertical, Qt::ForegroundRole).isValid());
        QCOMPARE(r.model()->headerData(2, Qt::Vertical, Qt::ToolTipRole).toString(), r.error());
        QCOMPARE(r.error(), QStringLiteral("Math channel \"RPM rate\": \"max\" must be a number"));
        QVERIFY(!r.ok()->isEnabled());
        // A second fault before it: the first is the one shown, and only it is red.
        r.model()->setData(r.model()->index(0, MathChannelDraft::Name), QStringLiteral("RPM"));
        QCOMPARE(r.redCells(), QStringList{"0,0"});
        QCOMPARE(r.error(),
                 QStringLiteral("Math channel \"RPM\": the log has a field of that name"));
        // Removing that row moves the mark to what is left wrong.
        r.selectRow(0);
        r.button("RemoveChannelButton")->click();
        QCOMPARE(r.redCells(), QStringList{"1,5"});
        r.model()->setData(r.model()->index(1, MathChannelDraft::Maximum), QString());
        QVERIFY(r.redCells().isEmpty());
        QVERIFY(r.ok()->isEnabled());
    }

    void reorderingChangesTheStoredOrder()
    {
        Rig r(starterMathChannels());
        auto *up = r.button("MoveChannelUpButton");
        auto *down = r.button("MoveChannelDownButton");
        QVERIFY(!up->isEnabled()); // the first row is current
        QVERIFY(down->isEnabled());
        r.view()->setCurrentIndex(r.model()->index(2, MathChannelDraft::Formula));
        QVERIFY(!down->isEnabled());
        up->click();
        up->click();
        QCOMPARE(r.column(0), (QStringList{"RPM rate", "Lambda", "Injector duty"}));
        // The moved row stays current, in the same column.
        QCOMPARE(r.view()->currentIndex(), r.model()->index(0, MathChannelDraft::Formula));
        QVERIFY(!up->isEnabled());
        down->click();
        QCOMPARE(r.column(0), (QStringList{"Lambda", "RPM rate", "Injector duty"}));
        QCOMPARE(r.column(1), (QStringList{"FR1 / 14.7", "ddt(RPM)", "InjMS * RPM / 1200"}));
        r.dialog->accept();
        QCOMPARE(r.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(namesOf(r.math.definitions()),
                 (QStringList{"Lambda", "RPM rate", "Injector duty"}));
        // Each channel moved whole, with its unit, pattern and range.
        QCOMPARE(r.math.definitions().at(1), starterMathChannels().at(2));
        QCOMPARE(r.math.definitions().at(2), starterMathChannels().at(1));
    }

    void removeTakesTheCurrentRow()
    {
        Rig r(starterMathChannels());
        auto *remove = r.button("RemoveChannelButton");
        r.selectRow(1);
        remove->click();
        QCOMPARE(r.column(0), (QStringList{"Lambda", "RPM rate"}));
        QCOMPARE(r.view()->currentIndex().row(), 1); // the next row takes its place
        remove->click();
        QCOMPARE(r.column(0), QStringList{"Lambda"});
        QCOMPARE(r.view()->currentIndex().row(), 0);
        remove->click();
        QCOMPARE(r.model()->rowCount(), 0);
        QVERIFY(!remove->isEnabled());
        QCOMPARE(r.preview(), QString());
        // An empty list checks, and puts no channel into use.
        QVERIFY(r.ok()->isEnabled());
        r.dialog->accept();
        QCOMPARE(r.math.mathCount(), 0);
    }

    void cancelLeavesTheListAlone()
    {
        Rig r(starterMathChannels());
        r.selectRow(0);
        r.button("RemoveChannelButton")->click();
        r.model()->setData(r.model()->index(0, 1), QStringLiteral("RPM"));
        r.dialog->reject();
        QCOMPARE(r.math.definitions(), starterMathChannels());
    }

    void theStarterSetIsAddedOnce()
    {
        Rig r(channels({{"Half", "RPM / 2"}}));
        auto *starter = r.button("StarterSetButton");
        QVERIFY(starter->isEnabled());
        starter->click();
        QCOMPARE(r.column(0), (QStringList{"Half", "Lambda", "Injector duty", "RPM rate"}));
        QCOMPARE(r.column(1),
                 (QStringList{"RPM / 2", "FR1 / 14.7", "InjMS * RPM / 1200", "ddt(RPM)"}));
        QCOMPARE(r.column(2), (QStringList{"", "", "%", "rpm/s"}));
        QVERIFY(!starter->isEnabled());
        starter->click(); // a disabled button does nothing, and neither would a second set
        QCOMPARE(r.model()->rowCount(), 4);
        // Removing one makes it available again, and only it comes back, at the end.
        r.selectRow(1);
        r.button("RemoveChannelButton")->click();
        QVERIFY(starter->isEnabled());
        starter->click();
        QCOMPARE(r.column(0), (QStringList{"Half", "Injector duty", "RPM rate", "Lambda"}));
        QVERIFY(r.ok()->isEnabled());
    }

    void loadAndSaveGoThroughTheFileChoosers()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("channels.json"));
        {
            Rig r(channels({{"Half", "RPM / 2"}}));
            r.model()->setData(r.model()->index(0, MathChannelDraft::Unit), QStringLiteral("rpm"));
            r.model()->setData(r.model()->index(0, MathChannelDraft::Minimum),
                               QStringLiteral("0.30000000000000004"));
            r.model()->setData(r.model()->index(0, MathChannelDraft::Maximum),
                               QStringLiteral("5000"));
            r.button("StarterSetButton")->click();
            int asked = 0;
            r.dialog->chooseFileToSave = [&] {
                ++asked;
                return path;
            };
            r.button("SaveChannelsButton")->click();
            QCOMPARE(asked, 1);
            QCOMPARE(r.prompts.notices, QStringList());
        }
        // The file, read with a plain JSON reader: the keys given, in table order.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
        QCOMPARE(array.size(), 4);
        const QJsonObject half = array.at(0).toObject();
        QCOMPARE(half.keys(), (QStringList{"formula", "max", "min", "name", "unit"}));
        QCOMPARE(half.value("formula").toString(), QStringLiteral("RPM / 2"));
        TQ_COMPARE_EXACT(half.value("min").toDouble(), 0.1 + 0.2);
        TQ_COMPARE_EXACT(half.value("max").toDouble(), 5000.0);
        QCOMPARE(array.at(3).toObject().value("name").toString(), QStringLiteral("RPM rate"));

        // Loaded into a dialog over another list, it replaces the table whole.
        Rig r(channels({{"Other", "TPS"}}));
        r.dialog->chooseFileToLoad = [&] { return path; };
        r.button("LoadChannelsButton")->click();
        QCOMPARE(r.column(0), (QStringList{"Half", "Lambda", "Injector duty", "RPM rate"}));
        QStringList first;
        for (int c = 0; c < r.model()->columnCount(); ++c)
            first << r.cell(0, c);
        QCOMPARE(first, (QStringList{"Half", "RPM / 2", "rpm", "", "0.30000000000000004", "5000"}));
        QCOMPARE(r.preview(), QStringLiteral("Half: 500, 750, 1500"));
        r.dialog->accept();
        QCOMPARE(namesOf(r.math.definitions()),
                 (QStringList{"Half", "Lambda", "Injector duty", "RPM rate"}));
        TQ_COMPARE_EXACT(*r.math.definitions().at(0).minimum, 0.1 + 0.2);
    }

    void aBadFileOrNoChoiceChangesNothing()
    {
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("bad.json"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"([{"name": "A"}])");
        file.close();
        Rig r(channels({{"Half", "RPM / 2"}}));
        QString choice;
        r.dialog->chooseFileToLoad = [&] { return choice; };
        r.dialog->chooseFileToSave = [&] { return choice; };
        r.button("LoadChannelsButton")->click(); // the chooser was cancelled
        r.button("SaveChannelsButton")->click();
        QCOMPARE(r.prompts.notices, QStringList());
        choice = bad;
        r.button("LoadChannelsButton")->click();
        QCOMPARE(r.prompts.notices,
                 QStringList{bad + QStringLiteral(": Math channel 1 needs a \"formula\" text")});
        QCOMPARE(r.column(0), QStringList{"Half"});
        // A list that does not check is not saved: the file keeps what it held.
        r.model()->setData(r.model()->index(0, 1), QStringLiteral("RPM /"));
        r.button("SaveChannelsButton")->click();
        QCOMPARE(r.prompts.notices.size(), 2);
        QCOMPARE(r.prompts.notices.at(1), r.error());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(R"([{"name": "A"}])"));
    }

    void everyControlIsNamedAndEveryMnemonicUnique()
    {
        Rig r(starterMathChannels());
        r.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(r.dialog.get()));
        QMultiMap<QChar, QString> mnemonics;
        int controls = 0;
        for (QWidget *w : r.dialog->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(r.dialog.get()) || w->objectName().startsWith(u"qt_"))
                continue;
            QString text;
            if (auto *b = qobject_cast<QAbstractButton *>(w)) {
                if (b->focusPolicy() == Qt::NoFocus)
                    continue; // the table's corner: no keyboard reaches it
                text = b->text();
            } else if (auto *l = qobject_cast<QLabel *>(w))
                text = l->text();
            else if (!qobject_cast<QAbstractItemView *>(w) || qobject_cast<QHeaderView *>(w))
                continue; // a header speaks through its table
            ++controls;
            // Visible text names a button or a label; the error and the preview, often empty,
            // and the table need names of their own.
            const bool named = !w->accessibleName().isEmpty() || !text.isEmpty();
            QVERIFY2(named, qPrintable(w->objectName() + u' ' + w->metaObject()->className()));
            const qsizetype amp = text.indexOf(u'&');
            if (amp >= 0 && amp + 1 < text.size())
                mnemonics.insert(text.at(amp + 1).toLower(), text);
        }
        QVERIFY(controls >= 12); // the table, nine buttons, its label, the error and preview
        for (const QChar key : mnemonics.uniqueKeys())
            QVERIFY2(mnemonics.count(key) == 1, qPrintable(mnemonics.values(key).join(u", ")));
        QCOMPARE(mnemonics.size(), 8); // seven buttons and the table's label

        // A screen reader reads the table cell by cell, headed by its columns.
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(r.view());
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Math channels"));
        QCOMPARE(table->tableInterface()->rowCount(), 3);
        QCOMPARE(table->tableInterface()->columnCount(), 6);
        QAccessibleInterface *cell = table->tableInterface()->cellAt(2, 1);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("ddt(RPM)"));
        QCOMPARE(table->tableInterface()->columnDescription(1), QStringLiteral("Formula"));
    }
};

QTEST_MAIN(TestMathChannelsDialog)
#include "tst_MathChannelsDialog.moc"
