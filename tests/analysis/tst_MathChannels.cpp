// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnalysisLog.h"

#include "analysis/DerivedLog.h"
#include "analysis/MathChannelDraft.h"
#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "app/UserSettings.h"
#include "chart/ChartSeries.h"
#include "chart/RangeStatistics.h"
#include "common/ExactDouble.h"
#include "export/ExportSettings.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tq;
using namespace tq::test;

namespace {

// Checks math channels, formulas computed row by row beside a LogTable. Most tests fill a table,
// build a MathChannels on it and set definitions, then compare columns, nulls and messages; the
// object follows its table, so appended rows, a reset or a new schema show in its columns. The
// draft tests hold channels as rows of text and turn them into a list or into a fault naming row
// and field. Others carry lists through JSON, files, user settings and exports. The three-row log
// filled here has a null FR1 in its second row, which several expected results rest on.
void fillLog(LogTable &t)
{
    addRows(t, {"RecordNumber", "LogTime", "RPM", "FR1", "InjMS"},
            {{1, 0.25, 1000, 14.7, 2.5}, {2, 0.5, 1500, null, 3}, {3, 1.0, 3000, 13.23, 4.8}});
}

// Unit, pattern and both range limits stay unset, so a test states just the names and formulas it
// depends on.
QList<MathChannel> channels(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QList<MathChannel> out;
    for (const auto &[name, formula] : list)
        out << MathChannel{QString::fromUtf8(name), QString::fromUtf8(formula), {}, {}, {}, {}};
    return out;
}

// Copies a computed column into a vector for valuesText, which shows a null as a dash.
std::vector<double> columnOf(const MathChannels &m, int i)
{
    const auto c = m.column(i);
    return {c.begin(), c.end()};
}

} // namespace

// Each slot builds its own objects, so no test depends on another having run. The default locale,
// which is shared by the whole process, is put back by the test that changes it.
class TestMathChannels : public QObject {
    Q_OBJECT
private slots:
    // With the rows of fillLog the duty is 2.5 * 1000 / 1200 = 2.0833, 3 * 1500 / 1200 = 3.75 and
    // 4.8 * 3000 / 1200 = 12. The rate has no earlier row to start from in row 0, so it is null
    // there.
    void starterSetComputesBesideTheLog()
    {
        LogTable t;
        fillLog(t);
        MathChannels m(t);
        QString error;
        QVERIFY2(m.setDefinitions(starterMathChannels(), &error), qPrintable(error));
        QCOMPARE(m.mathCount(), 3);
        // Channel numbers run through the table's 13 fields first and then the math channels, so
        // 13 + 1 is the second starter. mathValue and column count the math channels alone, from
        // 0.
        QCOMPARE(m.channelCount(), 13 + 3);
        QCOMPARE(m.displayName(13 + 1), QStringLiteral("Injector duty"));
        // The name as a formula has to write it: the space becomes an underscore.
        QCOMPARE(m.formulaName(13 + 1), QStringLiteral("Injector_duty"));
        // Lambda = FR1 / 14.7, each the division of the two doubles.
        TQ_COMPARE_EXACT(m.mathValue(0, 0), 1.0);
        // FR1 is null in the second record, and a null operand makes the whole result null.
        QVERIFY(isNullValue(m.mathValue(1, 0)));
        TQ_COMPARE_EXACT(m.mathValue(2, 0), 13.23 / 14.7);
        // Injector duty = InjMS * RPM / 1200.
        QCOMPARE(valuesText(columnOf(m, 1)), QStringLiteral("2.0833333333333335 3.75 12"));
        // RPM rate = ddt(RPM): 500 / 0.25 s, 1500 / 0.5 s.
        QCOMPARE(valuesText(columnOf(m, 2)), QStringLiteral("- 2000 3000"));
        // The .TLG's table is untouched.
        QCOMPARE(t.fieldCount(), 13);
        // Eight bytes a row and a channel, and a bitmap word of nulls per 64 rows.
        QCOMPARE(m.memoryBytes(), std::size_t(3 * (3 * 8 + 8)));
    }

    void theChartAndTheCursorStatisticsReadAMathChannelAsAField()
    {
        LogTable t;
        addRows(t, {"LogTime", "RPM", "TPS"},
                {{0.5, 1000, 10}, {1.0, 1500, null}, {1.5, 3000, 30}, {2.0, 2000, 40}});
        MathChannels m(t);
        QString error;
        // TPS * 0 adds nothing to the number but carries the null of TPS into the channel, giving
        // 500, null, 1500 and 1000.
        QVERIFY(m.setDefinitions(channels({{"Half", "RPM / 2 + TPS * 0"}}), &error));
        const ChannelColumn column(m.column(0), m.nullBitmap(0));
        QCOMPARE(column.size(), 4);
        QVERIFY(!column.isNull(0) && column.isNull(1) && !column.isNull(3));
        TQ_COMPARE_EXACT(column.value(2), 1500.0);
        const TimeIndex index(t);
        RangeStatistics s = rangeStatistics(index, column, 0, 3);
        // Four rows lie in the range, but the null one is neither counted nor averaged.
        QCOMPARE(s.values, 3);
        TQ_COMPARE_EXACT(s.mean, 1000.0); // (500 + 1500 + 1000) / 3
        // The filter leaves rows out of the cursors' statistics as well.
        RowMask mask;
        // RPM < 2500 passes rows 0, 1 and 3. Row 1 is null in the channel, so 500 and 1000 remain,
        // with a mean of 750.
        QVERIFY(evaluateFilter(QStringLiteral("RPM < 2500"), m, &mask, nullptr));
        s = rangeStatistics(index, column, 0, 3, mask.pass);
        QCOMPARE(s.values, 2);
        TQ_COMPARE_EXACT(s.mean, 750.0);
        TQ_COMPARE_EXACT(s.maximum, 1000.0);
        // A row appended after the filter ran has not passed it.
        addRows(t, {"LogTime", "RPM", "TPS"}, {{2.5, 100, 0}});
        // Index and column are built anew over five rows, while mask.pass still covers four. The
        // new row's RPM of 100 would satisfy the filter, yet a row past the end of the mask counts
        // as left out.
        s = rangeStatistics(TimeIndex(t), ChannelColumn(m.column(0), m.nullBitmap(0)), 0, 4,
                            mask.pass);
        QCOMPARE(s.values, 2);
    }

    // A chain of 3,000 channels listed last first: each is computed after the one it reads,
    // and the same name in another letter case is still found among them all.
    void aLongChainListedBackwardsIsComputedInOrder()
    {
        LogTable t;
        addRows(t, {"RPM"}, {{1000}, {null}});
        MathChannels m(t);
        QList<MathChannel> list;
        constexpr int n = 3000;
        // Runs downwards, so C2999 becomes channel 0 and C0, the one that reads the field RPM,
        // becomes channel n - 1.
        for (int i = n - 1; i >= 0; --i)
            list << MathChannel{QStringLiteral("C%1").arg(i),
                                i == 0 ? QStringLiteral("RPM")
                                       : QStringLiteral("C%1 + 1").arg(i - 1),
                                {},
                                {},
                                {},
                                {}};
        QString error;
        QVERIFY2(m.setDefinitions(list, &error), qPrintable(error));
        // C0 is 1000 and each further link adds 1, so the end of the chain is 1000 + 2999 = 3999.
        TQ_COMPARE_EXACT(m.mathValue(0, 0), 1000.0 + (n - 1)); // C2999, listed first
        TQ_COMPARE_EXACT(m.mathValue(0, n - 1), 1000.0);
        // The null RPM of the second row passes through every addition up to C2999.
        QVERIFY(isNullValue(m.mathValue(1, 0)));
        // The formula itself is valid, so the name alone gets the list refused. The message quotes
        // both names as spelled and gives the formula name of the later one.
        list << MathChannel{QStringLiteral("c2999"), QStringLiteral("1"), {}, {}, {}, {}};
        QVERIFY(!m.validate(list, &error));
        QCOMPARE(error, QStringLiteral("Math channels \"C2999\" and \"c2999\" have the same "
                                       "formula name \"c2999\""));
    }

    void channelsReadEachOtherInAnyOrder()
    {
        LogTable t;
        fillLog(t);
        MathChannels m(t);
        QString error;
        // The reader is listed before the channel it reads. It is computed second but keeps its
        // place in the list, so mathValue still finds it at 0.
        QVERIFY2(m.setDefinitions(
                     channels({{"Twice lambda", "Lambda * 2"}, {"Lambda", "FR1 / 14.7"}}), &error),
                 qPrintable(error));
        TQ_COMPARE_EXACT(m.mathValue(0, 0), 2.0);
        QVERIFY(isNullValue(m.mathValue(1, 0)));
        // Written in the order in which the two channels calculate, a division and then a
        // doubling, so the exact comparison holds.
        TQ_COMPARE_EXACT(m.mathValue(2, 0), 13.23 / 14.7 * 2);
    }

    void badListsChangeNothing_data()
    {
        QTest::addColumn<QList<MathChannel>>("list");
        QTest::addColumn<QString>("message");
        // The list position that validate reports beside the message, counted from 0.
        QTest::addColumn<int>("index");
        // Ok stands outside the cycle, so the index is 1, that of A. A read of an earlier row,
        // C[-1], and a read inside ddt tie channels together just as a plain name does.
        QTest::newRow("cycle")
            << channels({{"Ok", "RPM"}, {"A", "B + 1"}, {"B", "C[-1]"}, {"C", "ddt(A)"}})
            << "Math channels form a cycle: A -> B -> C -> A" << 1;
        // Even its own previous row is out of reach for a channel, so a running total cannot be
        // written this way.
        QTest::newRow("reads itself")
            << channels({{"A", "A[-1] + RPM"}}) << "Math channels form a cycle: A -> A" << 0;
        // The known names are the log's fields followed by the math channels of the list under
        // test, X itself included. Positions in a formula count from 1.
        QTest::newRow("unknown name lists math channels")
            << channels({{"Lambda", "FR1 / 14.7"}, {"X", "Lamda * 2"}})
            << "Math channel \"X\": Unknown name \"Lamda\" at position 1. Known names: "
               "RecordNumber, LogTime, RPM, Pressure, FR1, FR2, IgnTiming, TPS, InjMS, BatVolts, "
               "WTemp, ATemp, StagedInj, Lambda, X"
            << 1;
        // Names are compared without regard to letter case, so rpm clashes with the field RPM.
        QTest::newRow("field name")
            << channels({{"rpm", "RPM * 2"}})
            << "Math channel \"rpm\": the log has a field of that name" << 0;
        // A space and a hyphen both turn into an underscore, so two different names meet in one
        // formula name. The second of them is the one reported.
        QTest::newRow("same formula name")
            << channels({{"RPM rate", "ddt(RPM)"}, {"RPM-rate", "RPM"}})
            << "Math channels \"RPM rate\" and \"RPM-rate\" have the same formula name "
               "\"RPM_rate\""
            << 1;
        QTest::newRow("no letter") << channels({{"%%", "RPM"}})
                                   << "Math channel \"%%\": a name must start with a letter" << 0;
    }
    // A working channel is set first. validate and setDefinitions must then refuse the bad list
    // with the same message, and the old channel must still be there with its value.
    void badListsChangeNothing()
    {
        QFETCH(QList<MathChannel>, list);
        QFETCH(QString, message);
        QFETCH(int, index);
        LogTable t;
        fillLog(t);
        MathChannels m(t);
        QString error;
        QVERIFY(m.setDefinitions(channels({{"Lambda", "FR1 / 14.7"}}), &error));
        // Attached after the good list is in place, so the change made by that call is not
        // counted.
        QSignalSpy changed(&m, &MathChannels::definitionsChanged);
        // No list index, so a validate that failed without setting the index would show.
        int at = -2;
        QVERIFY(!m.validate(list, &error, &at));
        QCOMPARE(error, message);
        QCOMPARE(at, index);
        QVERIFY(!m.setDefinitions(list, &error));
        QCOMPARE(error, message);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m.mathCount(), 1);
        TQ_COMPARE_EXACT(m.mathValue(0, 0), 1.0);
    }

    void firstValuesPreviewAListNotInUse()
    {
        LogTable t;
        fillLog(t);
        MathChannels m(t);
        // A reads B, defined after it; B looks one row back and takes the rate.
        const QList<MathChannel> list = channels({{"A", "B * 2"}, {"B", "RPM[-1] + ddt(RPM)"}});
        // B: -, 1000 + 500 / 0.25, 1500 + 1500 / 0.5.
        QCOMPARE(valuesText(m.firstValues(list, 1, 3)), QStringLiteral("- 3000 4500"));
        // A is twice B and null where B is null. The last argument is an upper limit: 2 gives two
        // rows, 100 gives the three that the log has.
        QCOMPARE(valuesText(m.firstValues(list, 0, 2)), QStringLiteral("- 6000"));
        QCOMPARE(valuesText(m.firstValues(list, 0, 100)), QStringLiteral("- 6000 9000"));
        // A list that does not check, or no such channel: nothing. The log's own list is kept.
        QVERIFY(m.firstValues(channels({{"A", "RPM /"}}), 0, 3).empty());
        // The list has channels 0 and 1, so 2 is past its end.
        QVERIFY(m.firstValues(list, 2, 3).empty());
        QCOMPARE(m.mathCount(), 0);
    }

    void aDraftKeepsItsRowsInOrder()
    {
        MathChannelDraft d(starterMathChannels());
        QCOMPARE(d.rowCount(), 3);
        // A row holds text alone, in the order name, formula, unit, pattern, minimum, maximum, so
        // the limits appear as they would be typed.
        QCOMPARE(d.row(0),
                 (MathChannelDraft::Row{"Lambda", "FR1 / 14.7", "", "0.000", "0.6", "1.4"}));
        // The second argument is the row's place after the move. From Lambda, Injector duty, RPM
        // rate the first move gives RPM rate, Lambda, Injector duty, and the second swaps the last
        // two.
        QVERIFY(d.moveRow(2, 0));
        QVERIFY(d.moveRow(1, 2));
        // Rows run from 0 to 2, so a target of 3 and a source of -1 are both refused and the order
        // stays as it was.
        QVERIFY(!d.moveRow(0, 3));
        QVERIFY(!d.moveRow(-1, 0));
        QList<MathChannel> list;
        MathChannelDraft::Fault fault;
        QVERIFY(d.toChannels(&list, &fault));
        QVERIFY(fault.ok());
        QStringList names;
        for (const MathChannel &c : list)
            names << c.name;
        QCOMPARE(names, (QStringList{"RPM rate", "Injector duty", "Lambda"}));
        // Lambda went from a channel to text cells and back, with its pattern and its limits 0.6
        // and 1.4, and must equal the starter it came from.
        QCOMPARE(list.at(2), starterMathChannels().at(0));
    }

    void theStarterSetIsAddedOnce()
    {
        // A channel of the user's with a starter's formula name (in other case) is kept, and that
        // starter is not added beside it.
        MathChannelDraft d(channels({{"lambda", "FR2 / 14.7"}}));
        const QList<MathChannel> missing = d.missingStarters();
        QCOMPARE(missing.size(), 2);
        QCOMPARE(missing.at(0).name, QStringLiteral("Injector duty"));
        QCOMPARE(missing.at(0).formula, QStringLiteral("InjMS * RPM / 1200"));
        QCOMPARE(missing.at(1).name, QStringLiteral("RPM rate"));
        QCOMPARE(missing.at(1).formula, QStringLiteral("ddt(RPM)"));
        // Once the two are inserted nothing is missing, so adding the starters a second time would
        // add no duplicates.
        for (const MathChannel &c : missing)
            d.insertRow(d.rowCount(), MathChannelDraft::rowOf(c));
        QVERIFY(d.missingStarters().isEmpty());
    }

    void rangeLimitsReadExactly()
    {
        MathChannelDraft d(channels({{"A", "RPM"}}));
        // The spaces around the number are ignored. The text is the shortest one for the double
        // that 0.1 + 0.2 gives, which is not the double nearest 0.3, so a reader that dropped
        // digits would fail.
        d.setCell(0, MathChannelDraft::Minimum, QStringLiteral(" 0.30000000000000004 "));
        d.setCell(0, MathChannelDraft::Maximum, QStringLiteral("1e3"));
        QList<MathChannel> list;
        MathChannelDraft::Fault fault;
        QVERIFY2(d.toChannels(&list, &fault), qPrintable(fault.message));
        TQ_COMPARE_EXACT(*list.at(0).minimum, 0.1 + 0.2);
        TQ_COMPARE_EXACT(*list.at(0).maximum, 1000.0);
        // Shown again in the same shortest exact form.
        QCOMPARE(MathChannelDraft::rowOf(list.at(0))[MathChannelDraft::Minimum],
                 QStringLiteral("0.30000000000000004"));
        // The user's decimal comma is read too; a group separator never is.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // A failing QVERIFY returns from the slot early, so the locale is restored by a guard and
        // not by a last statement.
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        d.setCell(0, MathChannelDraft::Minimum, QStringLiteral("0,5"));
        QVERIFY2(d.toChannels(&list, &fault), qPrintable(fault.message));
        TQ_COMPARE_EXACT(*list.at(0).minimum, 0.5);
        // Written the German way this is 1000.5, but the whole cell is refused and the fault
        // points at it.
        d.setCell(0, MathChannelDraft::Minimum, QStringLiteral("1.000,5"));
        QVERIFY(!d.toChannels(&list, &fault));
        QCOMPARE(fault.field, MathChannelDraft::Minimum);
    }

    void draftFaultsNameTheirCell_data()
    {
        using D = MathChannelDraft;
        QTest::addColumn<QList<D::Row>>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("whole"); // false: the message starts so
        // A name of spaces counts as no name. The row in the fault counts from 0, the number in
        // the message from 1.
        QTest::newRow("no name") << QList<D::Row>{{"A", "RPM"}, {" ", "RPM"}} << 1 << int(D::Name)
                                 << "Math channel 2 needs a name" << true;
        // Cells left out at the end of a row are empty text, and an empty limit means that there
        // is none.
        QTest::newRow("min not a number")
            << QList<D::Row>{{"A", "RPM", "", "", "low"}} << 0 << int(D::Minimum)
            << "Math channel \"A\": \"min\" must be a number" << true;
        // A limit has to be finite, so inf is refused with the same message as a word.
        QTest::newRow("max not a number")
            << QList<D::Row>{{"A", "RPM", "", "", "", "inf"}} << 0 << int(D::Maximum)
            << "Math channel \"A\": \"max\" must be a number" << true;
        // Equal limits are refused as well. The fault covers two cells and is placed on the
        // minimum.
        QTest::newRow("empty range")
            << QList<D::Row>{{"A", "RPM", "", "", "5", "5"}} << 0 << int(D::Minimum)
            << "Math channel \"A\": \"min\" must be less than \"max\"" << true;
        QTest::newRow("field's name")
            << QList<D::Row>{{"A", "RPM"}, {"TPS", "RPM"}} << 1 << int(D::Name)
            << "Math channel \"TPS\": the log has a field of that name" << true;
        QTest::newRow("formula") << QList<D::Row>{{"A", "RPM"}, {"B", "TPS +"}} << 1
                                 << int(D::Formula) << "Math channel \"B\": " << false;
        // The bad limit in the second row can be found from the text alone, the bad formula in the
        // first only against the log. The earlier row must still be the one reported.
        QTest::newRow("first row first") << QList<D::Row>{{"A", "TPS +"}, {"B", "RPM", "", "", "x"}}
                                         << 0 << int(D::Formula) << "Math channel \"A\": " << false;
        QTest::newRow("empty formula") << QList<D::Row>{{"A", ""}} << 0 << int(D::Formula)
                                       << "Math channel \"A\": The formula is empty" << true;
        // A is sound, so the fault lands on B, the first channel of the cycle, and on its formula
        // cell.
        QTest::newRow("cycle") << QList<D::Row>{{"A", "RPM"}, {"B", "C"}, {"C", "B"}} << 1
                               << int(D::Formula) << "Math channels form a cycle: B -> C -> B"
                               << true;
    }
    void draftFaultsNameTheirCell()
    {
        QFETCH(QList<MathChannelDraft::Row>, rows);
        QFETCH(int, row);
        QFETCH(int, field);
        QFETCH(QString, message);
        QFETCH(bool, whole);
        LogTable t;
        fillLog(t);
        MathChannels m(t);
        MathChannelDraft d;
        for (const auto &r : rows)
            d.insertRow(d.rowCount(), r);
        QList<MathChannel> list = starterMathChannels();
        MathChannelDraft::Fault fault;
        // Unlike toChannels, check is given the log's MathChannels, so it can also find clashes
        // with fields and errors in formulas.
        QVERIFY(!d.check(m, &list, &fault));
        QCOMPARE(fault.row, row);
        QCOMPARE(int(fault.field), field);
        // A formula's own message is the expression's (tested with it); here only its start.
        if (whole)
            QCOMPARE(fault.message, message);
        else
            QVERIFY2(fault.message.startsWith(message), qPrintable(fault.message));
        QCOMPARE(list, starterMathChannels()); // a failed check leaves the list alone
    }

    void appendedRowsAreComputedAsPosted()
    {
        LogTable t;
        fillLog(t);
        MathChannels m(t);
        QString error;
        // Both formulas look one row back, so appended rows need values from the rows already
        // there: row 3 gets (2000 - 3000) / 0.5 = -2000 as its Rate, and the 3000 of row 2 as
        // Prev.
        QVERIFY(m.setDefinitions(channels({{"Rate", "ddt(RPM)"}, {"Prev", "Rate[-1]"}}), &error));
        QSignalSpy computed(&m, &MathChannels::rowsComputed);
        addRows(t, {"LogTime", "RPM"}, {{1.5, 2000}, {2.0, 2500}});
        // The two rows are appended by one call and announced by one signal.
        QCOMPARE(computed.count(), 1);
        QCOMPARE(valuesText(columnOf(m, 0)), QStringLiteral("- 2000 3000 -2000 1000"));
        QCOMPARE(valuesText(columnOf(m, 1)), QStringLiteral("- - 2000 3000 -2000"));
        // A reset (a sort, a read) computes them again from the table as it now is.
        QSignalSpy reset(&m, &MathChannels::valuesReset);
        // Here empty() clears the table; it does not ask whether the table is empty.
        t.empty();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(m.column(0).size(), std::size_t(0));
    }

    void aFieldLostWithANewSchemaGivesNullsAndSaysWhy()
    {
        LogTable t;
        fillLog(t);
        MathChannels m(t);
        QString error;
        QVERIFY(m.setDefinitions(channels({{"Lambda", "FR1 / 14.7"}}), &error));
        // RPM is the only field left, so Lambda can no longer find FR1. The definition is kept all
        // the same: it still stands among the known names, its column is null and columnError
        // holds the reason.
        t.setFields({LogTable::dataLogFields()[LogTable::RPM]});
        t.open();
        addRows(t, {"RPM"}, {{1000}});
        QCOMPARE(m.columnError(0),
                 QStringLiteral("Unknown name \"FR1\" at position 1. Known names: RPM, Lambda"));
        QVERIFY(isNullValue(m.mathValue(0, 0)));
    }

    void theFileFormKeepsEveryKey()
    {
        const QByteArray json = R"js([
            {"name": "Lambda", "formula": "FR1 / 14.7", "unit": "", "pattern": "0.000",
             "min": 0.6, "max": 1.4},
            {"name": "RPM rate", "formula": "ddt(RPM)"}
        ])js";
        QList<MathChannel> list;
        QString error;
        QVERIFY2(parseMathChannels(json, &list, &error), qPrintable(error));
        // A key left out of the file means no unit, no pattern and no limit at all, which differs
        // from a limit of 0.
        const QList<MathChannel> expected = {
            {"Lambda", "FR1 / 14.7", "", "0.000", 0.6, 1.4},
            {"RPM rate", "ddt(RPM)", {}, {}, std::nullopt, std::nullopt}};
        QCOMPARE(list, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("channels.json");
        QVERIFY(saveMathChannelsFile(path, starterMathChannels(), &error));
        QVERIFY(loadMathChannelsFile(path, &list, &error));
        QCOMPARE(list, starterMathChannels());
    }

    void theListIsKeptInTheUserSettings()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("user.ini");
        // The writing object is a temporary that is gone before a second one opens the same file,
        // so the list cannot be handed over within the object.
        UserSettings(file).setMathChannelsJson(mathChannelsToJson(starterMathChannels()));
        QList<MathChannel> list;
        QString error;
        QVERIFY2(parseMathChannels(UserSettings(file).mathChannelsJson(), &list, &error),
                 qPrintable(error));
        QCOMPARE(list, starterMathChannels());
    }

    // A channel with the pattern "0.0000" was written with the float format's 3 decimals: its
    // pattern is its user format in the exports that have formats, unless the user gave one.
    void exportsWriteAMathChannelInItsPatternUnlessTheUserGaveOne_data()
    {
        QTest::addColumn<QStringList>("userFormats");
        QTest::addColumn<QByteArray>("csv");
        // 13.23 / 14.7 comes out as 0.9000 under the pattern 0.0000, while Plain, which has none,
        // gets three decimals. The comma in 1,000 groups thousands and the semicolon separates
        // cells. The null Lambda leaves its cell empty.
        QTest::newRow("its own pattern") << QStringList{}
                                         << QByteArray("RPM;Lambda;Plain\r\n"
                                                       "1,000;0.9000;1.000\r\n"
                                                       "2,000;;2.000\r\n");
        // The format is found by the channel's name although the letter case differs, and it
        // replaces the channel's own pattern.
        QTest::newRow("the user's") << QStringList{"lambda=0.0"}
                                    << QByteArray("RPM;Lambda;Plain\r\n"
                                                  "1,000;0.9;1.000\r\n"
                                                  "2,000;;2.000\r\n");
    }
    void exportsWriteAMathChannelInItsPatternUnlessTheUserGaveOne()
    {
        QFETCH(QStringList, userFormats);
        QFETCH(QByteArray, csv);
        LogTable t;
        addRows(t, {"RPM", "FR1"}, {{1000, 13.23}, {2000, null}});
        MathChannels m(t);
        QString error;
        QVERIFY2(m.setDefinitions({{"Lambda", "FR1 / 14.7", {}, "0.0000", {}, {}},
                                   {"Plain", "RPM / 1000", {}, {}, {}, {}}},
                                  &error),
                 qPrintable(error));
        // Starts without fields. derivedLog fills it from the log and its math channels, so the
        // export can treat a channel like any other field of a table.
        LogTable derived(QList<FieldDef>{});
        derivedLog(t, m, nullptr, derived);
        QTemporaryDir dir;
        // The C locale fixes the decimal point and the grouping comma, whatever the machine is set
        // to.
        ExportSettings s(QLocale::c());
        s.showFile = false;
        s.exportedFields = QStringList{"RPM", "Lambda", "Plain"};
        s.userFormats = userFormats;
        const QString csvFile = dir.filePath("out.csv");
        const ExportOutcome out = runExport(derived, csvFile, s);
        QVERIFY2(out.ok, qPrintable(out.error));
        QFile f(csvFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), csv);
        // The worksheet gets the pattern as a number format of its own.
        const QString xlsFile = dir.filePath("out.xls");
        QVERIFY(runExport(derived, xlsFile, s).ok);
        QFile x(xlsFile);
        QVERIFY(x.open(QIODevice::ReadOnly));
        const QByteArray pattern = userFormats.isEmpty() ? "0.0000" : "0.0";
        // The record is its two-byte type, a two-byte length with the low byte first, and the text
        // behind a length byte of its own. For 0.0000 the text has 6 characters, so the record
        // length is 7. The size 2 is passed because the literal holds a zero byte, at which the
        // constructor would otherwise stop.
        const QByteArray record = QByteArray("\x1e\x00", 2) + char(pattern.size() + 1) + '\0' +
                                  char(pattern.size()) + pattern;
        QVERIFY(x.readAll().contains(record));
    }

    void badFilesSayWhatIsWrong_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("object") << QByteArray(R"({"name": "A"})")
                                << "Math channels are a JSON array of objects";
        QTest::newRow("no formula")
            << QByteArray(R"([{"name": "A"}])") << "Math channel 1 needs a \"formula\" text";
        // An unknown key is refused, not skipped, so the misspelled key is named instead of a
        // missing formula being reported.
        QTest::newRow("typo") << QByteArray(R"([{"name": "A", "formula": "1"}, {"name": "B",
                                  "fromula": "RPM"}])")
                              << "Math channel 2 has an unknown key \"fromula\" (known: name, "
                                 "formula, unit, pattern, min, max)";
        // A number in quotes is text in JSON and is not converted.
        QTest::newRow("text range") << QByteArray(R"([{"name": "A", "formula": "1", "min": "0"}])")
                                    << "Math channel 1: \"min\" must be a number";
        QTest::newRow("empty range")
            << QByteArray(R"([{"name": "A", "formula": "1", "min": 5, "max": 5}])")
            << "Math channel 1: \"min\" must be less than \"max\"";
        // Offsets count from 0, so 2 is the end of this two-character text, where the object
        // should have gone on.
        QTest::newRow("not json") << QByteArray("[{")
                                  << "Not valid JSON at offset 2: unterminated object";
    }
    void badFilesSayWhatIsWrong()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        // Filled beforehand, so a parser that cleared the list or added channels to it before
        // finding the fault would be caught.
        QList<MathChannel> list = starterMathChannels();
        QString error;
        QVERIFY(!parseMathChannels(json, &list, &error));
        QCOMPARE(error, message);
        QCOMPARE(list, starterMathChannels());
    }
};

QTEST_GUILESS_MAIN(TestMathChannels)
#include "tst_MathChannels.moc"
