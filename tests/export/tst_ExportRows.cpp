// SPDX-License-Identifier: GPL-3.0-or-later
// The rows an export writes, read where they are: the log's fields, the math columns and the
// markers' notes beside them, the rows a filter and a time range keep, the air/fuel scaled.
#include "analysis/DerivedLog.h"
#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "common/ExactDouble.h"
#include "export/ExportRows.h"
#include "export/ExportSettings.h"
#include "store/LogTable.h"

#include <QTest>

#include <optional>

using namespace tq;

namespace {

// Rows with these times (nullopt: no time), RecordNumber from 1, FR1 = 10 + row.
void fillTimes(LogTable &t, const QList<std::optional<double>> &times)
{
    t.disableControls();
    t.empty();
    for (int i = 0; i < times.size(); ++i) {
        const qsizetype row = t.insert();
        t.setInt(row, LogTable::RecordNumber, i + 1);
        if (times[i])
            t.setFloat(row, LogTable::LogTime, *times[i]);
        t.setFloat(row, LogTable::FR1, 10.0 + i);
        t.post();
    }
    t.enableControls();
}

// The log rows whose "Marker" cell holds a note, and the notes, in the view's order.
QStringList notedRows(const ExportRows &rows)
{
    const int marker = rows.fieldIndex(u"Marker");
    QStringList out;
    for (qsizetype r = 0; marker >= 0 && r < rows.recordCount(); ++r) {
        if (!rows.isNull(r, marker))
            out << QStringLiteral("%1:%2").arg(rows.logRow(r)).arg(rows.text(r, marker));
    }
    return out;
}

} // namespace

class TestExportRows : public QObject {
    Q_OBJECT
private slots:
    // The row nearest each marker's time, the first of rows equally near: found by halving
    // when the times ascend, row by row when they do not or some are missing.
    void aMarkerSitsOnTheNearestRow_data()
    {
        QTest::addColumn<QList<std::optional<double>>>("times");
        QTest::addColumn<QList<LogMarker>>("markers");
        QTest::addColumn<QStringList>("noted");
        using T = QList<std::optional<double>>;
        const T ascending{1.0, 2.0, 2.0, 4.0};
        QTest::newRow("between two times, nearer the second")
            << ascending << QList<LogMarker>{{3.5, "a"}} << QStringList{"3:a"};
        QTest::newRow("half way: the first of the equally near rows")
            << ascending << QList<LogMarker>{{3.0, "a"}} << QStringList{"1:a"};
        QTest::newRow("before the first and after the last")
            << ascending << QList<LogMarker>{{-5.0, "a"}, {99.0, "b"}} << QStringList{"0:a", "3:b"};
        QTest::newRow("two on one row are joined in the order given")
            << ascending << QList<LogMarker>{{2.1, "x"}, {1.9, "y"}} << QStringList{"1:x; y"};
        QTest::newRow("an empty note leaves the cell null")
            << ascending << QList<LogMarker>{{1.0, ""}, {4.0, "z"}} << QStringList{"3:z"};
        QTest::newRow("times out of order")
            << T{4.0, 1.0, 2.0, 2.0} << QList<LogMarker>{{3.0, "a"}, {3.9, "b"}}
            << QStringList{"0:a; b"};
        QTest::newRow("a row without a time is passed over")
            << T{1.0, std::nullopt, 3.0, 4.0} << QList<LogMarker>{{2.2, "a"}} << QStringList{"2:a"};
    }
    void aMarkerSitsOnTheNearestRow()
    {
        QFETCH(QList<std::optional<double>>, times);
        QFETCH(QList<LogMarker>, markers);
        LogTable log;
        fillTimes(log, times);
        ExportScope scope;
        scope.markers = markers;
        ExportRows rows(log);
        QString error;
        QVERIFY2(rowsToExport(log, scope, ExportSettings(), rows, &error), qPrintable(error));
        QCOMPARE(rows.fieldCount(), log.fieldCount() + 1);
        QCOMPARE(rows.field(rows.fieldCount() - 1).name, QStringLiteral("Marker"));
        QTEST(notedRows(rows), "noted");
    }

    // The filter and the time range choose rows of the log itself; the math column and FR1
    // are read from where they are, FR1 times the scale.
    void theFilterTheRangeAndTheScaleApplyTogether()
    {
        LogTable log;
        fillTimes(log, {0.5, 1.0, 1.5, 2.0, 2.5, 3.0});
        MathChannels math(log);
        QString error;
        QVERIFY2(math.setDefinitions({{"Next", "RecordNumber + 1", "", "0", {}, {}}}, &error),
                 qPrintable(error));
        RowMask mask;
        mask.pass = {1, 1, 0, 1, 1, 1};
        ExportScope scope;
        scope.math = &math;
        scope.mask = &mask;
        ExportSettings s;
        s.timeRange = ExportTimeRange{1.0, 2.5};
        s.airFuelScale = 1.0 / 14.7;
        ExportRows rows(log);
        QVERIFY2(rowsToExport(log, scope, s, rows, &error), qPrintable(error));
        QCOMPARE(&rows.log(), &log);
        QCOMPARE(rows.recordCount(), 3);
        const int next = rows.fieldIndex(u"Next");
        QCOMPARE(next, log.fieldCount());
        QCOMPARE(rows.field(next).kind, FieldKind::Calculated);
        QCOMPARE(rows.field(next).displayFormat, QStringLiteral("0"));
        const qsizetype expected[] = {1, 3, 4};
        for (qsizetype r = 0; r < 3; ++r) {
            const qsizetype row = expected[r];
            QCOMPARE(rows.logRow(r), row);
            QCOMPARE(rows.intValue(r, LogTable::RecordNumber), row + 1);
            TQ_COMPARE_EXACT(rows.floatValue(r, next), double(row + 2));
            TQ_COMPARE_EXACT(rows.floatValue(r, LogTable::FR1), (10.0 + double(row)) * (1 / 14.7));
        }
        // The log keeps its own values.
        TQ_COMPARE_EXACT(log.floatValue(1, LogTable::FR1), 11.0);
    }

    void aRangeOfALogWithoutTimeIsRefused()
    {
        LogTable log(QList<FieldDef>{FieldDef{QStringLiteral("A"), FieldType::Integer}});
        log.open();
        ExportSettings s;
        s.timeRange = ExportTimeRange{0, 1};
        ExportRows rows(log);
        QString error;
        QVERIFY(!rowsToExport(log, ExportScope(), s, rows, &error));
        QCOMPARE(error, QStringLiteral("The log has no LogTime field to take a time range from."));
    }

    // A math channel whose formula no longer fits the log has no values: its cells are null.
    void aMathChannelWithoutValuesIsNull()
    {
        LogTable log;
        fillTimes(log, {1.0, 2.0});
        ExportRows rows(log);
        rows.addValues(FieldDef{QStringLiteral("Gone"), FieldType::Float}, {});
        QVERIFY(rows.isNull(0, log.fieldCount()));
        QVERIFY(rows.isNull(1, log.fieldCount()));
        QCOMPARE(rows.text(1, log.fieldCount()), QString());
    }
};

QTEST_MAIN(TestExportRows)
#include "tst_ExportRows.moc"
