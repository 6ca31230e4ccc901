// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnalysisLog.h"

#include "analysis/Expression.h"

#include <QTest>

using namespace tq;
using namespace tq::test;

namespace {

// Times are binary fractions with uneven steps (0.25, 0.125, 0.375, 0.25 s), so that rates are
// exact.
void fillLog(LogTable &t)
{
    // Cells follow the order of the field names, and null leaves a cell empty. The values are
    // picked for their edge cases: TPS 0 and 10 make TPS and TPS - 10 zero divisors, FR1 and WTemp
    // have one null each, and RPM stays at 1500 over two rows so that one rate is 0.
    addRows(t, {"RecordNumber", "LogTime", "RPM", "FR1", "TPS", "WTemp"},
            {{1, 0.25, 1000, 14.7, 0, 80},
             {2, 0.5, 1500, null, 10, 80},
             {3, 0.625, 1500, 12, 26, 80},
             {4, 1.0, 3000, 13.5, 0, null},
             {5, 1.25, 2000, 15, 59, 98}});
}

// The unknown-name messages are compared as whole texts, so the order of these names counts. They
// are the 13 fields of a default LogTable, including those that fillLog leaves empty: a name is
// known by the schema, not by having values.
const QString kKnown = QStringLiteral("Known names: RecordNumber, LogTime, RPM, Pressure, FR1, "
                                      "FR2, IgnTiming, TPS, InjMS, BatVolts, WTemp, ATemp, "
                                      "StagedInj");

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table of cases, and the slot of the same name without that ending runs once for
// each of them.
class TestExpression : public QObject {
    Q_OBJECT
private slots:
    // The expected text has one entry per row of fillLog, separated by single spaces. The test
    // splits it at the spaces to check a range of rows, so an entry must not contain one.
    void formulasGiveTheseColumns_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("values"); // "-" is null
        QTest::newRow("arithmetic") << "RPM / 2 + 1"
                                    << "501 751 751 1501 1001";
        QTest::newRow("exponent numbers") << "1e3 + RPM * 1E-3"
                                          << "1001 1001.5 1001.5 1003 1002";
        // A formula that reads no channel still gives a value for every row of the log.
        QTest::newRow("power, constant") << "2 ^ 3 + 1"
                                         << "9 9 9 9 9";
        QTest::newRow("negation") << "-RPM"
                                  << "-1000 -1500 -1500 -3000 -2000";
        QTest::newRow("functions") << "min(RPM, 2000) + max(TPS, 5)"
                                   << "1005 1510 1526 2005 2059";
        QTest::newRow("abs") << "abs(TPS - 30)"
                             << "30 20 4 30 29";
        QTest::newRow("time") << "LogTime * 4"
                              << "1 2 2.5 4 5";
        QTest::newRow("greater") << "RPM > 1500"
                                 << "0 0 0 1 1";
        QTest::newRow("not equal") << "RPM != 1500"
                                   << "1 0 0 1 1";
        QTest::newRow("and") << "RPM >= 1500 && TPS > 5"
                             << "0 1 1 0 1";
        QTest::newRow("or") << "TPS > 5 || RPM == 1000"
                            << "1 1 1 0 1";
        QTest::newRow("choice") << "RPM > 1500 ? 1 : 2"
                                << "2 2 2 1 1";
        // Row 2 has TPS 10, so the condition divides by zero and is null. The result is then null
        // too, not the branch for false. Row 1 gives 1 / -10 > 0, which is plainly false, hence 2.
        QTest::newRow("choice on a null condition is null") << "1 / (TPS - 10) > 0 ? 1 : 2"
                                                            << "2 - 1 2 1";
        // The second choice belongs to the false branch of the first. RPM 2000 is not above 2000
        // but is above 1200, so the last row gives 2.
        QTest::newRow("nested choices") << "RPM > 2000 ? 3 : RPM > 1200 ? 2 : 1"
                                        << "1 2 2 3 2";
        QTest::newRow("choice inside arithmetic") << "10 * (TPS > 5 ? TPS : -1) + 1"
                                                  << "-9 101 261 -9 591";
        QTest::newRow("many arguments") << "sum(RPM, 1, 2) + sin(0)"
                                        << "1003 1503 1503 3003 2003";
        // The expected text is in the form that valuesText writes: a million reads 1e+06, while
        // 2250000 stays in plain digits.
        QTest::newRow("power of a column") << "RPM ^ 2"
                                           << "1e+06 2250000 2250000 9e+06 4e+06";
        QTest::newRow("null in arithmetic") << "FR1 * 2"
                                            << "29.4 - 24 27 30";
        QTest::newRow("null in a comparison is null, not 0") << "FR1 > 0"
                                                             << "1 - 1 1 1";
        // The constant 1 would make the condition true whatever FR1 holds. Row 2 is null all the
        // same, because a null in a channel that the formula reads makes the whole row null.
        QTest::newRow("null even where logic needs no input") << "FR1 > 0 || 1"
                                                              << "1 - 1 1 1";
        // Two kinds of null meet here: row 2 divides 80 by 10 - 10, and row 4 has no WTemp. The
        // others are plain quotients, such as 98 / 49 = 2.
        QTest::newRow("division by zero, null input") << "WTemp / (TPS - 10)"
                                                      << "-8 - 5 - 2";
        // TPS 0 asks for the root of -10, which is null. TPS 10 asks for the root of 0, which is a
        // valid 0 and must stay apart from null.
        QTest::newRow("no real root") << "sqrt(TPS - 10)"
                                      << "- 0 4 - 7";
        QTest::newRow("previous row") << "RPM[-1]"
                                      << "- 1000 1500 1500 3000";
        // Spaces inside the brackets are allowed. The first two rows have no row two back and are
        // null.
        QTest::newRow("two rows back, spaced") << "RPM[ - 2 ] + 0"
                                               << "- - 1000 1500 1500";
        QTest::newRow("change") << "RPM - RPM[-1]"
                                << "- 500 0 1500 -1000";
        // An offset of 1000 is the largest accepted. It reaches before the start of this five-row
        // log from every row, so the column is all nulls and not an error.
        QTest::newRow("longest offset") << "RPM[-1000]"
                                        << "- - - - -";
        // The change from the previous row is divided by the time between the two: 500 / 0.25 =
        // 2000, 0 / 0.125 = 0, 1500 / 0.375 = 4000, -1000 / 0.25 = -4000. The first row has no
        // previous row and is null.
        QTest::newRow("rate over uneven times") << "ddt(RPM)"
                                                << "- 2000 0 4000 -4000";
        // A rate needs both rows. The null FR1 in row 2 therefore costs two rates, its own and
        // that of row 3, and no older value is used in its place. Row 4 gives (13.5 - 12) / 0.375
        // = 4.
        QTest::newRow("rate next to nulls") << "ddt( FR1 )"
                                            << "- - - 4 6";
        QTest::newRow("rate compared") << "ddt(RPM) > 0"
                                       << "- 1 0 1 0";
        // Row 2 divides by zero. An infinite quotient would pass as != 0 and turn into an ordinary
        // 1 or 0, so the null has to be kept through the comparison. Rows 1 and 4 are null through
        // sqrt(-10).
        QTest::newRow("division by zero inside a comparison")
            << "1 / (TPS - 10) != 0 && sqrt(TPS - 10) < 100"
            << "- - 1 - 1";
        // With TPS 0 the quotient is infinite, and min would hide it by answering 1. Rows 1 and 4
        // must be null instead.
        QTest::newRow("division by zero inside min")
            << "min(1, 2 / TPS)"
            << "- 0.2 0.07692307692307693 - 0.03389830508474576";
        // Repeated rates and offsets of one channel must each get the right input. Row 2 gives
        // 2000 + 2000 + 1000 - 1000 = 4000.
        QTest::newRow("same column twice") << "ddt(RPM) + ddt(RPM) + RPM[-1] - RPM[-1]"
                                           << "- 4000 0 8000 -8000";
    }
    void formulasGiveTheseColumns()
    {
        QFETCH(QString, formula);
        QFETCH(QString, values);
        LogTable t;
        fillLog(t);
        const LogColumns columns(t);
        Expression e;
        ExpressionError error;
        QVERIFY2(e.compile(formula, columns, &error), qPrintable(error.message));
        QCOMPARE(valuesText(e.evaluate(columns)), values);
        // A range of rows gives the same values as the whole column.
        std::vector<double> tail(3);
        // The arguments are the first row, the number of rows and a buffer with room for that many
        // values. Offsets and rates must still see the rows before the range: for RPM[-1] the
        // first value here comes from row 1, which is outside it.
        e.evaluate(columns, 2, 3, tail.data());
        // Rows 2 to 4 are the expected entries left after dropping the first two.
        QCOMPARE(valuesText(tail), values.split(u' ').mid(2).join(u' '));
    }

    // The position field counts from 0 and the message counts from 1, so "RPM +* 2" has position 5
    // and says position 6. An empty formula has no place to point to and gives -1.
    void badFormulasSayWhereAndWhy_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("message");
        using K = ExpressionError::Kind;
        QTest::newRow("empty") << "  " << int(K::Empty) << -1 << ""
                               << "The formula is empty";
        QTest::newRow("operator") << "RPM +* 2" << int(K::Syntax) << 5 << "*"
                                  << "Syntax error at position 6 near \"*\": Unexpected token";
        // The text is 8 characters long, so position 8 is just past its end, and the token is the
        // parenthesis that was expected there, not one that was typed.
        QTest::newRow("unclosed") << "(RPM + 1" << int(K::Syntax) << 8 << ")"
                                  << "Syntax error at position 9 near \")\": Missing parenthesis";
        QTest::newRow("stray character") << "RPM $ 2" << int(K::Syntax) << 4 << "$"
                                         << "Syntax error at position 5 near \"$\": Unexpected "
                                            "token";
        QTest::newRow("unknown") << "RPM + Oil" << int(K::UnknownName) << 6 << "Oil"
                                 << "Unknown name \"Oil\" at position 7. " + kKnown;
        QTest::newRow("names are exact") << "rpm * 2" << int(K::UnknownName) << 0 << "rpm"
                                         << "Unknown name \"rpm\" at position 1. " + kKnown;
        // Positions refer to the text as typed. "ddt(RPM)" takes 8 characters and " + " takes 3,
        // so Oil is at 11, even when the rate before it is replaced by something of another
        // length.
        QTest::newRow("unknown after a rewrite")
            << "ddt(RPM) + Oil" << int(K::UnknownName) << 11 << "Oil"
            << "Unknown name \"Oil\" at position 12. " + kKnown;
        QTest::newRow("unknown offset") << "Oil[-1]" << int(K::UnknownName) << 0 << "Oil"
                                        << "Unknown name \"Oil\" at position 1. " + kKnown;
        // The error points at the name inside the parentheses, not at ddt itself.
        QTest::newRow("unknown rate") << "ddt(Oil)" << int(K::UnknownName) << 4 << "Oil"
                                      << "Unknown name \"Oil\" at position 5. " + kKnown;
        QTest::newRow("unknown function") << "foo(RPM)" << int(K::UnknownName) << 0 << "foo"
                                          << "Unknown name \"foo\" at position 1. " + kKnown;
        // An offset of 0 would be the row itself, and k starts at 1, so it is refused, even when
        // written with a minus.
        QTest::newRow("offset 0") << "RPM[-0]" << int(K::BadOffset) << 0 << "RPM[-0]"
                                  << "Bad row offset at position 1 near \"RPM[-0]\": write "
                                     "NAME[-k] with k from 1 to 1000";
        QTest::newRow("offset too far")
            << "2 * RPM[-1001]" << int(K::BadOffset) << 4 << "RPM[-1001]"
            << "Bad row offset at position 5 near \"RPM[-1001]\": "
               "write NAME[-k] with k from 1 to 1000";
        QTest::newRow("offset ahead") << "RPM[2]" << int(K::BadOffset) << 0 << "RPM[2]"
                                      << "Bad row offset at position 1 near \"RPM[2]\": write "
                                         "NAME[-k] with k from 1 to 1000";
        // With no name before the bracket there is nothing to shift, so the token is the bracket
        // alone.
        QTest::newRow("bracket alone") << "3 + [1]" << int(K::BadOffset) << 4 << "["
                                       << "Bad row offset at position 5 near \"[\": write "
                                          "NAME[-k] with k from 1 to 1000";
        // The token stops at the first thing that does not fit: after the name RPM a closing
        // parenthesis is due, but an operator follows.
        QTest::newRow("rate of a sum") << "ddt(RPM * 2)" << int(K::BadDdt) << 0 << "ddt(RPM *"
                                       << "Bad ddt at position 1 near \"ddt(RPM *\": write "
                                          "ddt(NAME) with one channel name";
        QTest::newRow("assignment") << "RPM = 3" << int(K::Syntax) << 4 << "="
                                    << "Syntax error at position 5 near \"=\": use == to compare";
        QTest::newRow("two values") << "RPM, TPS" << int(K::Syntax) << 3 << ","
                                    << "Syntax error at position 4 near \",\": a formula gives "
                                       "one value";
    }
    void badFormulasSayWhereAndWhy()
    {
        QFETCH(QString, formula);
        QFETCH(int, kind);
        QFETCH(int, position);
        QFETCH(QString, token);
        QFETCH(QString, message);
        LogTable t;
        fillLog(t);
        const LogColumns columns(t);
        Expression e;
        // A working formula comes first, so that there is something for the failed compile to
        // leave intact. The error pointer may be null when the caller does not want the reason.
        QVERIFY(e.compile(QStringLiteral("RPM + 1"), columns, nullptr));
        ExpressionError error;
        QVERIFY(!e.compile(formula, columns, &error));
        QCOMPARE(error.message, message);
        QCOMPARE(int(error.kind), kind);
        QCOMPARE(error.position, position);
        QCOMPARE(error.token, token);
        // Bad input changes nothing: the expression keeps its formula and its values.
        QCOMPARE(e.formula(), QStringLiteral("RPM + 1"));
        QCOMPARE(valuesText(e.evaluate(columns)), QStringLiteral("1001 1501 1501 3001 2001"));
    }

    void rateNeedsATimeChannel()
    {
        // The table gets RPM as its single field, so ddt has no time to divide by. The name RPM
        // itself is known, which leaves the missing channel as the sole reason to fail.
        LogTable t(QList<FieldDef>{LogTable::dataLogFields()[LogTable::RPM]});
        t.open();
        const LogColumns columns(t);
        Expression e;
        ExpressionError error;
        QVERIFY(!e.compile(QStringLiteral("ddt(RPM)"), columns, &error));
        QCOMPARE(error.message,
                 QStringLiteral("ddt at position 1 needs the LogTime channel, which this log "
                                "lacks"));
    }

    void channelsListsWhatTheFormulaReadsOnce()
    {
        LogTable t;
        // Compiling needs the field names and no rows, so the table is left empty.
        const LogColumns columns(t);
        Expression e;
        QVERIFY(
            e.compile(QStringLiteral("TPS + ddt(RPM) + RPM[-3] + TPS * FR1"), columns, nullptr));
        // TPS and RPM are read twice and listed once. Channels read directly come first, in the
        // order of the formula, and those read through ddt or an offset follow, which puts RPM
        // last. The LogTime that ddt needs is not listed.
        QCOMPARE(e.channels(), (QList<int>{LogTable::TPS, LogTable::FR1, LogTable::RPM}));
    }

    void bulkEvaluationCrossesChunkBoundaries()
    {
        // More rows than one bulk call takes: offsets and rates reach into the previous chunk.
        LogTable t;
        const int rows = 40000;
        for (int i = 0; i < rows; ++i) {
            const auto r = t.insert();
            t.setFloat(r, LogTable::LogTime, i * 0.5);
            // A zero in every seventh row makes the rate jump. With RPM = i alone the rate would
            // be a constant 2, and a value taken from the wrong row would not show.
            t.setInt(r, LogTable::RPM, i % 7 == 0 ? 0 : i);
            // TPS is left null in rows 999, 1999 and so on.
            if (i % 1000 != 999)
                t.setFloat(r, LogTable::TPS, i % 100);
        }
        t.post();
        const LogColumns columns(t);
        Expression e;
        QVERIFY(e.compile(QStringLiteral("ddt(RPM) + RPM[-3] * TPS"), columns, nullptr));
        const std::vector<double> v = e.evaluate(columns);
        for (int i = 0; i < rows; ++i) {
            const auto rpm = [](int k) { return k % 7 == 0 ? 0.0 : double(k); };
            // Rows 0 to 2 have no row three back, and the others lack TPS. The rate alone would be
            // null in row 0 only.
            const bool null = i < 3 || i % 1000 == 999;
            if (null) {
                QVERIFY2(isNullValue(v[std::size_t(i)]), qPrintable(QString::number(i)));
                continue;
            }
            // Row 8, for example: (8 - 0) / 0.5 + 5 * 8 = 56. The terms are whole numbers far
            // below 2^53, so the doubles hold them exactly.
            const double expected = (rpm(i) - rpm(i - 1)) / 0.5 + rpm(i - 3) * (i % 100);
            QCOMPARE(v[std::size_t(i)], expected);
        }
    }
};

// The guiless main starts a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestExpression)
#include "tst_Expression.moc"
