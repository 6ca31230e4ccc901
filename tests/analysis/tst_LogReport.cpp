// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool's summary of a log: integers as integers, floats in their shortest
// round-trip form.
#include "analysis/LogReport.h"
#include "store/LogTable.h"

#include <QTest>
#include <QTextStream>

#include <bit>
#include <vector>

using namespace tq;

namespace {

// The " min ... max ... mean ..." part of a field's line in the info report.
QString statistics(const QString &report, const QString &field) {
    for (const QString &line : report.split(u'\n')) {
        // The added space makes the whole name match, so a field whose name merely begins with the
        // same letters is passed over. Trimming removes the indentation before the test.
        if (line.trimmed().startsWith(field + u' '))
            return line.mid(line.indexOf(QStringLiteral(" min ")));
    }
    // A field absent from the report gives an empty text, which fails the comparison in the
    // caller.
    return {};
}

} // namespace

// The cases fill a LogTable in memory and check the two text outputs, the summary and the dump, as
// well as the computed statistics themselves.
class TestLogReport : public QObject {
    Q_OBJECT
private slots:
    void statisticsKeepIntegersWholeAndFloatsShortest_data() {
        QTest::addColumn<QList<int>>("rpm");
        QTest::addColumn<QList<double>>("pressure");
        QTest::addColumn<QString>("rpmText");
        QTest::addColumn<QString>("pressureText");
        // A general float format with six digits would print this as 1e+06.
        QTest::newRow("a million")
            << QList<int>{1000000, 1000000} << QList<double>{1000000.0, 1000000.0}
            << " min 1000000  max 1000000  mean 1000000"
            << " min 1000000  max 1000000  mean 1000000";
        // The two RPM values add up to 2148483646, more than a 32-bit int can hold, so the sum
        // needs a wider type. Half of it is 1074241823.
        QTest::newRow("beyond a million")
            << QList<int>{999999, 2147483647} << QList<double>{1234567.25, 0.1}
            << " min 999999  max 2147483647  mean 1074241823"
            << " min 0.1  max 1234567.25  mean 617283.675";
        QTest::newRow("negative and small")
            << QList<int>{-3, -1} << QList<double>{-0.000125, 60.0 / 255}
            << " min -3  max -1  mean -2"
            << " min -0.000125  max 0.23529411764705882  mean 0.11758455882352942";
    }
    void statisticsKeepIntegersWholeAndFloatsShortest() {
        QFETCH(QList<int>, rpm);
        QFETCH(QList<double>, pressure);
        QFETCH(QString, rpmText);
        QFETCH(QString, pressureText);
        LogTable t;
        for (int i = 0; i < rpm.size(); ++i) {
            const qsizetype r = t.insert();
            t.setInt(r, LogTable::RecordNumber, i + 1);
            t.setInt(r, LogTable::RPM, rpm[i]);
            t.setFloat(r, LogTable::Pressure, pressure[i]);
            t.post();
        }
        const QString text = describe(summarize(t));
        QCOMPARE(statistics(text, "RPM"), rpmText);
        QCOMPARE(statistics(text, "Pressure"), pressureText);
    }

    // The columns of a large log are summed on several threads: each sum must still be the one
    // of a walk in row order, whose rounding the order of the additions decides.
    void aLargeLogsMeansAreThoseOfSumsInRowOrder() {
        LogTable t;
        constexpr int rows = 200000;
        std::vector<double> pressure(rows), fr1(rows);
        for (int i = 0; i < rows; ++i) {
            // Every third value is about 1e12 times larger than its neighbours. Adding such values
            // in another order changes the last bits of the sum, so a regrouped sum would be
            // noticed.
            pressure[std::size_t(i)] = (i % 3 ? 1e-3 : 1e9) * (i % 7 + 0.1);
            fr1[std::size_t(i)] = 1.0 / (i + 1);
            const qsizetype r = t.insert();
            t.setInt(r, LogTable::RecordNumber, i + 1);
            t.setFloat(r, LogTable::Pressure, pressure[std::size_t(i)]);
            // Every fifth row leaves FR1 null. Nulls must be left out of both sum and divisor:
            // 160000 values, not 200000.
            if (i % 5)
                t.setFloat(r, LogTable::FR1, fr1[std::size_t(i)]);
        }
        t.post();
        double pressureSum = 0, fr1Sum = 0;
        int fr1Values = 0;
        for (int i = 0; i < rows; ++i) {
            pressureSum += pressure[std::size_t(i)];
            if (i % 5) {
                fr1Sum += fr1[std::size_t(i)];
                ++fr1Values;
            }
        }
        const LogSummary s = summarize(t);
        QCOMPARE(s.fields[LogTable::Pressure].values, qsizetype(rows));
        // The bits are compared because QCOMPARE on doubles tolerates small differences, the very
        // ones this case looks for.
        QCOMPARE(std::bit_cast<quint64>(s.fields[LogTable::Pressure].mean),
                 std::bit_cast<quint64>(pressureSum / rows));
        QCOMPARE(s.fields[LogTable::FR1].values, qsizetype(fr1Values));
        QCOMPARE(std::bit_cast<quint64>(s.fields[LogTable::FR1].mean),
                 std::bit_cast<quint64>(fr1Sum / fr1Values));
        QCOMPARE(s.fields[LogTable::RecordNumber].intMax, qint64(rows));
        QCOMPARE(s.fields[LogTable::FR2].values, qsizetype(0));
    }

    void dumpWritesFloatsThatReadBackBitForBit() {
        LogTable t;
        // Very large and very small values, which a fixed number of decimals would cut short or
        // lose.
        const double values[] = {1e6, 100.0 * 153 / 255, 1e-7, 1.5e300};
        for (double v : values) {
            const qsizetype r = t.insert();
            t.setInt(r, LogTable::RecordNumber, 1);
            t.setFloat(r, LogTable::Pressure, v);
            t.post();
        }
        QString out;
        QTextStream ts(&out);
        dumpLog(t, ts);
        // The stream buffers its output, so the string may be incomplete until it is flushed.
        ts.flush();
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        // One header line and four rows.
        QCOMPARE(lines.size(), 5);
        const int column = int(lines[0].split(u'\t').indexOf("Pressure"));
        // The text itself is checked too, since 1e+06 would read back to the same bits.
        QCOMPARE(lines[1].split(u'\t')[column], QString("1000000"));
        for (int i = 0; i < 4; ++i) {
            const QString cell = lines[i + 1].split(u'\t')[column];
            bool ok = false;
            QCOMPARE(std::bit_cast<quint64>(cell.toDouble(&ok)), std::bit_cast<quint64>(values[i]));
            // A failed conversion returns 0, so ok confirms that the cell really held a number.
            QVERIFY(ok);
        }
    }
};

QTEST_GUILESS_MAIN(TestLogReport)
#include "tst_LogReport.moc"
