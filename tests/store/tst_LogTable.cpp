// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/LogTable.h"

#include <QSignalSpy>
#include <QTest>

using tq::LogTable;

// Exercises LogTable through its public calls, with a fresh table in each slot, so no state passes
// from one test to the next. The usual path is that insert() returns a row index, the set calls
// fill cells by row and field, post() ends the entry, and the typed reads check values and null
// marks. Signal behaviour is watched with spies while updates are suspended and resumed. Other
// slots cover sorting, dropping the last row and closing and reopening the table.
class TestLogTable : public QObject {
    Q_OBJECT
private slots:
    void newTableHasTheThirteenLogFieldsAndNoRows()
    {
        LogTable t;
        QVERIFY(t.isOpen());
        QCOMPARE(t.recordCount(), 0);
        const QStringList expected = {"RecordNumber", "LogTime", "RPM",      "Pressure", "FR1",
                                      "FR2",          "IgnTiming", "TPS",    "InjMS",    "BatVolts",
                                      "WTemp",        "ATemp",   "StagedInj"};
        // The size is compared first because a failing QCOMPARE returns from the slot, which keeps
        // expected[i] in range in the loop.
        QCOMPARE(t.fieldCount(), expected.size());
        for (int i = 0; i < t.fieldCount(); ++i)
            QCOMPARE(t.field(i).name, expected[i]);
        QCOMPARE(t.field(LogTable::RPM).type, tq::FieldType::Integer);
        QCOMPARE(t.field(LogTable::StagedInj).type, tq::FieldType::Integer);
        QCOMPARE(t.field(LogTable::FR2).type, tq::FieldType::Float);
        QCOMPARE(t.field(LogTable::LogTime).displayFormat, QString("#####0.#"));
        // The lookup ignores case, since the field is named "IgnTiming", and an unknown name gives
        // -1 rather than some valid index.
        QCOMPARE(t.fieldIndex(u"igntiming"), int(LogTable::IgnTiming));
        QCOMPARE(t.fieldIndex(u"nothing"), -1);
    }

    // Qt Test runs this function first, then the slot of the same name once per row. The ties show
    // the rule: 2.5 goes down to 2 and 3.5 up to 4, where rounding half up would give 3 and 4.
    void floatIntoIntegerRoundsHalfToEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("2.5") << 2.5 << qint64(2);
        QTest::newRow("3.5") << 3.5 << qint64(4);
        QTest::newRow("-2.5") << -2.5 << qint64(-2);
        QTest::newRow("2.6") << 2.6 << qint64(3);
        // 1e12 is beyond the 32-bit maximum, so the cell holds that maximum instead of a wrapped
        // value, even though intValue() is compared as a 64-bit number.
        QTest::newRow("huge saturates") << 1e12 << qint64(2147483647);
    }
    void floatIntoIntegerRoundsHalfToEven()
    {
        QFETCH(double, value);
        QFETCH(qint64, stored);
        LogTable t;
        const auto r = t.insert();
        // StagedInj is an Integer field, so the conversion happens inside setFloat().
        t.setFloat(r, LogTable::StagedInj, value);
        QCOMPARE(t.intValue(r, LogTable::StagedInj), stored);
    }

    void insertedRowsAreNullUntilSet()
    {
        LogTable t;
        const auto r = t.insert();
        for (int f = 0; f < t.fieldCount(); ++f)
            QVERIFY(t.isNull(r, f));
        t.setFloat(r, LogTable::FR1, 14.7);
        QVERIFY(!t.isNull(r, LogTable::FR1));
        QCOMPARE(t.floatValue(r, LogTable::FR1), 14.7);
        // FR2 was never set, and a null cell reads as empty text, not as "0".
        QCOMPARE(t.text(r, LogTable::FR2), QString());
        t.setNull(r, LogTable::FR1);
        QVERIFY(t.isNull(r, LogTable::FR1));
    }

    void sortOrdersRowsByRecordNumberKeepingEveryRow()
    {
        LogTable t;
        // Out of order and with a duplicate. LogTime is ten times the number and RPM is null for
        // number 2 alone, so each sorted row can be checked as a whole. The two rows numbered 1
        // are identical, so the result holds in whichever order they land.
        const int numbers[] = {3, 1, 2, 1};
        for (int n : numbers) {
            const auto r = t.insert();
            t.setInt(r, LogTable::RecordNumber, n);
            t.setFloat(r, LogTable::LogTime, n * 10.0);
            if (n != 2)
                t.setInt(r, LogTable::RPM, 1000 + n);
        }
        t.post();
        // Posting does not sort: the first inserted row is still first until sortByRecordNumber()
        // runs.
        QCOMPARE(t.intValue(0, LogTable::RecordNumber), 3);
        t.sortByRecordNumber();
        QCOMPARE(t.recordCount(), 4);
        const int expected[] = {1, 1, 2, 3};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(t.intValue(i, LogTable::RecordNumber), expected[i]);
            QCOMPARE(t.floatValue(i, LogTable::LogTime), expected[i] * 10.0);
            QCOMPARE(t.isNull(i, LogTable::RPM), expected[i] == 2);
        }
    }

    void suspendedTableAnnouncesOneResetOnResume()
    {
        LogTable t;
        QSignalSpy resets(&t, &LogTable::tableReset);
        QSignalSpy appended(&t, &LogTable::rowsAppended);
        // From here until enableControls(), inserts, posts and the sort must emit neither signal;
        // one reset then stands for all of them.
        t.disableControls();
        for (int i = 0; i < 100; ++i) {
            t.setInt(t.insert(), LogTable::RecordNumber, i);
            t.post();
        }
        t.sortByRecordNumber();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(appended.count(), 0);
        t.enableControls();
        QCOMPARE(resets.count(), 1);
        t.enableControls(); // an extra resume is harmless
        QCOMPARE(resets.count(), 1);

        t.setInt(t.insert(), LogTable::RecordNumber, 100);
        t.post();
        QCOMPARE(appended.count(), 1);
        // Rows 0 to 99 came from the loop, so the first argument of the signal is 100, the index
        // of the new row.
        QCOMPARE(appended.at(0).at(0).value<qsizetype>(), 100);
    }

    void closeAndReopenLeavesAnEmptyTableWithTheSameFields()
    {
        LogTable t;
        t.setInt(t.insert(), LogTable::RecordNumber, 1);
        t.post();
        // This is a copy, so it can still be compared after close() and open().
        const auto fields = t.fields();
        t.close();
        QVERIFY(!t.isOpen());
        t.open();
        QCOMPARE(t.recordCount(), 0);
        QCOMPARE(t.fields(), fields);
        // This row is not posted, and empty() must drop it too. Unlike close(), empty() leaves the
        // table open.
        t.setInt(t.insert(), LogTable::RecordNumber, 1);
        t.empty();
        QVERIFY(t.isOpen());
        QCOMPARE(t.recordCount(), 0);
    }

    void cancelLastDropsTheRowAndItsNullBits()
    {
        LogTable t;
        // 65 rows put the last one at index 64, just past a multiple of 64.
        for (int i = 0; i < 65; ++i)
            t.setInt(t.insert(), LogTable::RecordNumber, i);
        t.cancelLast();
        QCOMPARE(t.recordCount(), 64);
        // The new row takes index 64 again, where RecordNumber was set before; a leftover mark
        // from the dropped row would make it read as not null.
        const auto r = t.insert();
        QVERIFY(t.isNull(r, LogTable::RecordNumber));
    }

    void appendedRowsTakeTheirValuesByStorage()
    {
        tq::FieldDef text;
        text.name = "Note";
        text.type = tq::FieldType::String;
        QList<tq::FieldDef> fields = LogTable::dataLogFields();
        fields.append(text);
        LogTable t(fields);
        // One cell per field, fourteen here. Each cell holds a float, an integer and a null flag,
        // and the field's type decides which number is used. Cells not assigned below, such as
        // RPM, keep the default and must arrive as null.
        std::vector<LogTable::CellValue> cells(fields.size());
        cells[LogTable::RecordNumber] = {0.0, qint64(1) << 40, false}; // saturates
        cells[LogTable::LogTime] = {0.5, 0, false};
        // The null flag wins over the numbers beside it: FR2 must read as null despite the 7.
        cells[LogTable::FR2] = {7.0, 7, true};
        cells[13] = {0.0, 0, false}; // strings come through setString
        for (int i = 0; i < 70; ++i)
            t.appendRow(cells);
        QCOMPARE(t.recordCount(), 70);
        QCOMPARE(t.intValue(69, LogTable::RecordNumber), 2147483647);
        QCOMPARE(t.floatValue(69, LogTable::LogTime), 0.5);
        QVERIFY(t.isNull(69, LogTable::FR2));
        QVERIFY(t.isNull(69, LogTable::RPM));
        QVERIFY(t.isNull(69, 13));
        t.setString(69, 13, "x");
        QCOMPARE(t.text(69, 13), QString("x"));
    }

    // Texts are held end to end; changing one in the middle, dropping the last row and sorting
    // keep every other text in place.
    void textsSurviveChangesOutOfOrderAndSorting()
    {
        tq::FieldDef text;
        text.name = "Note";
        text.type = tq::FieldType::String;
        // With two fields, RecordNumber is field 0 and the text is field 1, hence the plain
        // numbers below.
        LogTable t(QList<tq::FieldDef>{LogTable::dataLogFields().at(0), text});
        const char *const notes[] = {"first", "", "third one", "4"};
        for (int i = 0; i < 4; ++i) {
            const auto r = t.insert();
            // Numbers run 4, 3, 2, 1, so sorting has to reverse these rows.
            t.setInt(r, 0, 4 - i);
            t.setString(r, 1, notes[i]);
        }
        // The edits change lengths in earlier rows: an empty text grows, "first" shrinks to "1",
        // and "third one" becomes null. The reads below check that no neighbour was disturbed.
        t.setString(1, 1, "now second");
        t.setString(0, 1, "1");
        t.setNull(2, 1);
        // An integer written to a String field is stored as its text, "42", and floatValue()
        // converts that back to 42.0.
        t.setInt(3, 1, 42);
        QCOMPARE(t.stringValue(0, 1), QString("1"));
        QCOMPARE(t.stringValue(1, 1), QString("now second"));
        QVERIFY(t.isNull(2, 1));
        QCOMPARE(t.stringValue(2, 1), QString());
        QCOMPARE(t.stringValue(3, 1), QString("42"));
        QCOMPARE(t.floatValue(3, 1), 42.0);
        // The next insert takes the same row index, 4, so it must show "x" with nothing left of
        // "dropped".
        t.setString(t.insert(), 1, "dropped");
        t.cancelLast();
        t.setString(t.insert(), 1, "x");
        t.setInt(4, 0, 0);
        t.sortByRecordNumber();
        // By number: 0 is the late row "x", 1 is "42", 2 is the null text, 3 is "now second" and 4
        // is "1".
        const QStringList expected = {"x", "42", "", "now second", "1"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(t.intValue(i, 0), qint64(i));
            QCOMPARE(t.stringValue(i, 1), expected[i]);
        }
    }
};

QTEST_GUILESS_MAIN(TestLogTable)
#include "tst_LogTable.moc"
