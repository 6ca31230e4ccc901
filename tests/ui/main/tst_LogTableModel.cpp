// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/LogTable.h"
#include "ui/main/LogTableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tq;

// Checks how LogTableModel shows a LogTable as a grid: which fields become columns, how values and
// tooltips are written, and which signals follow a change to the table. Each test builds its table
// first and the model on it second, so the table is destroyed last. Rows go in through addRow and
// show in the model once the table posts them, or as one reset when a suspended table is enabled
// again.
class TstLogTableModel : public QObject {
    Q_OBJECT

    static void addRow(LogTable &t, int number, double time)
    {
        // The row is left unposted, so a caller can add several and post them together. Fields not
        // set here, Pressure among them, stay null.
        const qsizetype row = t.insert();
        t.setInt(row, LogTable::RecordNumber, number);
        t.setFloat(row, LogTable::LogTime, time);
        t.setInt(row, LogTable::RPM, number * 50);
        t.setFloat(row, LogTable::FR1, 14.7);
    }

private slots:
    void columnsLeaveOutLamda2AndFormatLogTime()
    {
        LogTable table;
        LogTableModel model(table);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.columnCount(), 12);
        for (int c = 0; c < model.columnCount(); ++c)
            QVERIFY(model.fieldOfColumn(c) != LogTable::FR2);
        // The three times cover the two ways a time is written: 12.34 shows with one decimal as
        // 12.3, while 3 and 0 show without a decimal part.
        addRow(table, 1, 12.34);
        addRow(table, 2, 3);
        addRow(table, 3, 0);
        table.post();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("12.3"));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("3"));
        QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("0"));
        QCOMPARE(model.index(0, 4).data().toString(), QStringLiteral("14.7"));
        QCOMPARE(model.index(0, 3).data().toString(), QString()); // Pressure is null
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    }

    void columnTooltipsGiveTheUnitBesideTheTitle()
    {
        LogTable table;
        LogTableModel model(table);
        QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
        const auto tip = [&model](int column) {
            return model.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
        };
        const QStringList kPaAndCelsius{"Reading",
                                        "Time Stamp (s)",
                                        "RPM (rpm)",
                                        "Pressure (kPa)",
                                        "A/F 1 (AFR)",
                                        "Ign Timing (\u00b0BTDC)",
                                        "TPS (%)",
                                        "Injector mS (ms)",
                                        "Bat Volts (V)",
                                        "Eng Temp (\u00b0C)",
                                        "Air Temp (\u00b0C)",
                                        "Staged Inj"};
        for (int c = 0; c < model.columnCount(); ++c)
            QCOMPARE(tip(c), kPaAndCelsius.at(c));
        // One call changes the pressure and the temperature unit, yet gives a single
        // headerDataChanged. The units go into the tooltips, while the title of column 3 stays
        // plain Pressure.
        model.setUnits({3, 2, false});
        QCOMPARE(headers.size(), 1);
        QCOMPARE(tip(3), QStringLiteral("Pressure (inHg)"));
        QCOMPARE(tip(9), QStringLiteral("Eng Temp (K)"));
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Pressure"));
        model.setAirFuel({true, 14.7});
        QCOMPARE(tip(4), QStringLiteral("Lambda 1 (\u03bb)"));
        QCOMPARE(model.headerData(0, Qt::Vertical, Qt::ToolTipRole), QVariant());
    }

    void postsInsertRowsAndASuspendedLoadIsOneReset()
    {
        LogTable table;
        LogTableModel model(table);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        addRow(table, 1, 0.2);
        addRow(table, 2, 0.4);
        table.post();
        // Two rows under one post arrive as a single rowsInserted.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model.rowCount(), 2);

        table.disableControls();
        table.empty();
        // The numbers run down from 1000 to 1, so the first row can show 1 at the end only if the
        // sort has taken effect by the time the model resets.
        for (int i = 0; i < 1000; ++i)
            addRow(table, 1000 - i, i);
        table.post();
        QCOMPARE(model.rowCount(), 2); // the view sees nothing of a suspended load
        table.sortByRecordNumber();
        table.enableControls();
        QCOMPARE(reset.size(), 1);
        // Still the one signal from the first post: the 1000 rows were announced by the reset
        // alone.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model.rowCount(), 1000);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("1"));

        table.close();
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TstLogTableModel)
#include "tst_LogTableModel.moc"
