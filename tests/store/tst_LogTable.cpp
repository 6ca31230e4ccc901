// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/LogTable.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using tq::LogTable;

namespace {

// Checks the in-memory log table: its fields, how values are converted and read as null, sorting
// by record number, change signals, and the storage of texts. The tests insert a row, set cells by
// row and field index, and in several cases post before looking at the result. The sort test keeps
// a second list of rows beside the table, orders it with the standard library and uses it to work
// out which inserted row must now stand at each place. Tables are built anew in each test, so no
// rows pass from one to another.
tq::FieldDef fieldOf(const char *name, tq::FieldType type)
{
    tq::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

// One row of the sort fixture as the test keeps it beside the table.
struct SortRow {
    // Empty stands for a row whose RecordNumber is never set and so stays null in the table.
    std::optional<qint32> number;
    std::size_t inserted; // its row before the sort
};

// Lets doubles be compared bit for bit, since QCOMPARE on doubles would accept a value that is
// slightly off.
std::uint64_t bitsOf(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

class TestLogTable : public QObject {
    Q_OBJECT
private slots:
    void newTableHasTheThirteenLogFieldsAndNoRows()
    {
        LogTable t;
        QVERIFY(t.isOpen());
        QCOMPARE(t.recordCount(), 0);
        const QStringList expected = {
            "RecordNumber", "LogTime", "RPM",      "Pressure", "FR1",   "FR2",      "IgnTiming",
            "TPS",          "InjMS",   "BatVolts", "WTemp",    "ATemp", "StagedInj"};
        QCOMPARE(t.fieldCount(), expected.size());
        for (int i = 0; i < t.fieldCount(); ++i)
            QCOMPARE(t.field(i).name, expected[i]);
        QCOMPARE(t.field(LogTable::RPM).type, tq::FieldType::Integer);
        QCOMPARE(t.field(LogTable::StagedInj).type, tq::FieldType::Integer);
        QCOMPARE(t.field(LogTable::FR2).type, tq::FieldType::Float);
        QCOMPARE(t.field(LogTable::LogTime).displayFormat, QString("#####0.#"));
        // The name is given in lower case while the field is IgnTiming, so the lookup must ignore
        // case. An unknown name gives -1.
        QCOMPARE(t.fieldIndex(u"igntiming"), int(LogTable::IgnTiming));
        QCOMPARE(t.fieldIndex(u"nothing"), -1);
    }

    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where rounding away from zero
    // would give 3 and 4. A value beyond the 32-bit range is held at its limit, 2147483647,
    // instead of wrapping.
    void floatIntoIntegerRoundsHalfToEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("2.5") << 2.5 << qint64(2);
        QTest::newRow("3.5") << 3.5 << qint64(4);
        QTest::newRow("-2.5") << -2.5 << qint64(-2);
        QTest::newRow("2.6") << 2.6 << qint64(3);
        QTest::newRow("huge saturates") << 1e12 << qint64(2147483647);
    }
    void floatIntoIntegerRoundsHalfToEven()
    {
        QFETCH(double, value);
        QFETCH(qint64, stored);
        LogTable t;
        const auto r = t.insert();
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
        QCOMPARE(t.text(r, LogTable::FR2), QString());
        t.setNull(r, LogTable::FR1);
        QVERIFY(t.isNull(r, LogTable::FR1));
    }

    void sortOrdersRowsByRecordNumberKeepingEveryRow()
    {
        LogTable t;
        const int numbers[] = {3, 1, 2, 1};
        for (int n : numbers) {
            const auto r = t.insert();
            t.setInt(r, LogTable::RecordNumber, n);
            t.setFloat(r, LogTable::LogTime, n * 10.0);
            // The row numbered 2 gets no RPM, so the sort has to move the null state along with
            // the row. LogTime is ten times the number, which ties the other cells to their row.
            if (n != 2)
                t.setInt(r, LogTable::RPM, 1000 + n);
        }
        t.post();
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

    // Every kind of column follows its row, equal numbers keep their order and rows without a
    // number come first, whether the numbers are few next to the rows (a log written out several
    // times over) or far apart. The expected order comes from std::stable_sort on the numbers.
    void sortMovesEveryColumnWithItsRow_data()
    {
        QTest::addColumn<std::vector<std::optional<qint32>>>("numbers");
        std::vector<std::optional<qint32>> copies;
        for (int copy = 0; copy < 3; ++copy) {
            for (qint32 n = 1; n <= 700; ++n)
                copies.push_back(n);
        }
        QTest::newRow("a log three times over") << copies;
        std::vector<std::optional<qint32>> spread;
        for (int i = 0; i < 2000; ++i)
            spread.push_back(qint32((i * 7919) % 2003) * 1000003 - 1000000000);
        QTest::newRow("numbers far apart") << spread;
        std::vector<std::optional<qint32>> descending;
        // The 43 multiples of three have no number. They must come first after the sort, in the
        // order they were inserted, while the others are turned round.
        for (int i = 130; i > 0; --i)
            descending.push_back(i % 3 == 0 ? std::optional<qint32>() : std::optional<qint32>(i));
        QTest::newRow("descending with rows of no number") << descending;
        // The smallest number is written as a subtraction because 2147483648 does not fit an int.
        // The distance from the smallest to the largest is 4294967295, which would overflow signed
        // 32-bit arithmetic in a sort that subtracts.
        std::vector<std::optional<qint32>> extremes = {2147483647, -2147483647 - 1, 0, std::nullopt,
                                                       2147483647, -2147483647 - 1, 5};
        QTest::newRow("the widest numbers") << extremes;
        // Large tables are moved by several threads, each filling its own stretch of rows.
        std::vector<std::optional<qint32>> largeCopies;
        for (int copy = 0; copy < 10; ++copy) {
            // One row among the 70000 has no number: copy 3 of 4321, inserted as row 3 * 7000 +
            // 4320 = 25320. It has to move to row 0 from the middle of the data.
            for (qint32 n = 1; n <= 7000; ++n)
                largeCopies.push_back(n == 4321 && copy == 3 ? std::nullopt
                                                             : std::optional<qint32>(n));
        }
        QTest::newRow("a large log ten times over") << largeCopies;
        std::vector<std::optional<qint32>> largeSpread;
        for (int i = 0; i < 70000; ++i)
            largeSpread.push_back(qint32((qint64(i) * 48271) % 70001) * 30011 - 1000000000);
        QTest::newRow("a large log of numbers far apart") << largeSpread;
        // With equal numbers throughout, a sort that keeps the order of equals must leave each row
        // where it was.
        QTest::newRow("a large log of one number")
            << std::vector<std::optional<qint32>>(70000, qint32(5));
    }
    void sortMovesEveryColumnWithItsRow()
    {
        QFETCH(std::vector<std::optional<qint32>>, numbers);
        // RecordNumber stands third here, not first as in the usual log fields, so the sort must
        // find its key wherever it is. The indexes 0 to 5 used below follow this list.
        const QList<tq::FieldDef> fields = {
            fieldOf("Value", tq::FieldType::Float),
            fieldOf("Stamp", tq::FieldType::LargeInt),
            fieldOf("RecordNumber", tq::FieldType::Integer),
            fieldOf("Flag", tq::FieldType::Boolean),
            fieldOf("Note", tq::FieldType::String),
            fieldOf("Gear", tq::FieldType::SmallInt),
        };
        LogTable t(fields);
        std::vector<SortRow> rows;
        // Values made from the inserted row, so each row can be told from every other.
        const auto value = [](std::size_t i) { return double(i) * 1.25 - 1e9 / double(i + 3); };
        // The number of the row goes into both the low and the high 32 bits, so losing either half
        // shows. The offset of 2 to the power 60 puts the values beyond what a double holds
        // exactly.
        const auto stamp = [](std::size_t i) {
            return qint64(i) * 0x100000001LL - (qint64(1) << 60);
        };
        // Lengths run from 0 to 4, so texts of different sizes lie side by side. A row such as 0
        // is given an empty text, which must not read as null.
        const auto note = [](std::size_t i) {
            return QString(int(i % 5), QChar(u'a' + int(i % 26)));
        };
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const auto r = t.insert();
            if (numbers[i])
                t.setInt(r, 2, *numbers[i]);
            // Each column leaves out rows by a different divisor, so that null states mixed up
            // between columns are noticed. Row 5, for example, has no Value and no Gear but has
            // the other three cells.
            if (i % 4 != 1)
                t.setFloat(r, 0, value(i));
            if (i % 5 != 2)
                t.setInt(r, 1, stamp(i));
            if (i % 6 != 3)
                t.setBool(r, 3, i % 2 == 0);
            if (i % 7 != 4)
                t.setString(r, 4, note(i));
            // The remainder keeps the value below 32767, the largest a 16-bit integer can hold.
            if (i % 8 != 5)
                t.setInt(r, 5, qint64(i % 30000));
            rows.push_back({numbers[i], i});
        }
        t.post();
        std::stable_sort(rows.begin(), rows.end(), [](const SortRow &a, const SortRow &b) {
            // A row without a number comes before one with a number, and two without count as
            // equal: for those b.number is empty and the result is false. The stable sort then
            // keeps them in the order inserted.
            return !a.number ? bool(b.number) : b.number && *a.number < *b.number;
        });
        t.sortByRecordNumber();
        QCOMPARE(t.recordCount(), qsizetype(numbers.size()));
        for (std::size_t at = 0; at < rows.size(); ++at) {
            const std::size_t i = rows[at].inserted;
            const auto r = qsizetype(at);
            QCOMPARE(t.isNull(r, 2), !rows[at].number);
            if (rows[at].number)
                QCOMPARE(t.intValue(r, 2), qint64(*rows[at].number));
            QCOMPARE(t.isNull(r, 0), i % 4 == 1);
            if (i % 4 != 1)
                QCOMPARE(bitsOf(t.floatValue(r, 0)), bitsOf(value(i)));
            QCOMPARE(t.isNull(r, 1), i % 5 == 2);
            if (i % 5 != 2)
                QCOMPARE(t.intValue(r, 1), stamp(i));
            QCOMPARE(t.isNull(r, 3), i % 6 == 3);
            if (i % 6 != 3)
                QCOMPARE(t.boolValue(r, 3), i % 2 == 0);
            QCOMPARE(t.isNull(r, 4), i % 7 == 4);
            QCOMPARE(t.stringValue(r, 4), i % 7 == 4 ? QString() : note(i));
            QCOMPARE(t.isNull(r, 5), i % 8 == 5);
            if (i % 8 != 5)
                QCOMPARE(t.intValue(r, 5), qint64(i % 30000));
        }
        // The table is usable afterwards: a row appended lands after the sorted ones.
        const auto r = t.insert();
        // The number 1 would belong near the top, but a row added after the sort stays at the end.
        // Its Value must be null, not something left over from the moved rows.
        t.setInt(r, 2, 1);
        QCOMPARE(t.recordCount(), qsizetype(numbers.size() + 1));
        QCOMPARE(t.intValue(qsizetype(numbers.size()), 2), 1);
        QVERIFY(t.isNull(qsizetype(numbers.size()), 0));
    }

    void suspendedTableAnnouncesOneResetOnResume()
    {
        LogTable t;
        QSignalSpy resets(&t, &LogTable::tableReset);
        QSignalSpy appended(&t, &LogTable::rowsAppended);
        t.disableControls();
        for (int i = 0; i < 100; ++i) {
            t.setInt(t.insert(), LogTable::RecordNumber, i);
            t.post();
        }
        // Sorting would itself change the whole table, so it is done while signals are held back,
        // to be covered by the same single reset as the hundred new rows.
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
        // The first argument of the signal is the index of the new row: rows 0 to 99 were there
        // before, so it is 100.
        QCOMPARE(appended.at(0).at(0).value<qsizetype>(), 100);
    }

    void closeAndReopenLeavesAnEmptyTableWithTheSameFields()
    {
        LogTable t;
        t.setInt(t.insert(), LogTable::RecordNumber, 1);
        t.post();
        // The fields are taken before the table is closed, to compare with those it has after
        // reopening.
        const auto fields = t.fields();
        t.close();
        QVERIFY(!t.isOpen());
        t.open();
        QCOMPARE(t.recordCount(), 0);
        QCOMPARE(t.fields(), fields);
        t.setInt(t.insert(), LogTable::RecordNumber, 1);
        // The row just set has not been posted, and emptying must drop it too. Unlike close, this
        // leaves the table open.
        t.empty();
        QVERIFY(t.isOpen());
        QCOMPARE(t.recordCount(), 0);
    }

    void cancelLastDropsTheRowAndItsNullBits()
    {
        LogTable t;
        // With 65 rows the last index is 64, the first past a full group of 64. Its number was
        // set, so if cancelling left that state behind, the next row inserted there would not read
        // as null.
        for (int i = 0; i < 65; ++i)
            t.setInt(t.insert(), LogTable::RecordNumber, i);
        t.cancelLast();
        QCOMPARE(t.recordCount(), 64);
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
        // Cells not assigned below must count as null, which the check on RPM confirms.
        std::vector<LogTable::CellValue> cells(fields.size());
        cells[LogTable::RecordNumber] = {0.0, qint64(1) << 40, false}; // saturates
        cells[LogTable::LogTime] = {0.5, 0, false};
        // The last member marks the cell as null and outweighs the 7 given in both number members.
        cells[LogTable::FR2] = {7.0, 7, true};
        // Index 13 is the text field added after the thirteen log fields. Though the cell is not
        // marked null, the field stays null until setString is called.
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
        LogTable t(QList<tq::FieldDef>{LogTable::dataLogFields().at(0), text});
        const char *const notes[] = {"first", "", "third one", "4"};
        for (int i = 0; i < 4; ++i) {
            const auto r = t.insert();
            t.setInt(r, 0, 4 - i);
            t.setString(r, 1, notes[i]);
        }
        // An empty text grows here and the one before it shrinks on the next line, so the texts
        // after them have to be found at new places.
        t.setString(1, 1, "now second");
        t.setString(0, 1, "1");
        t.setNull(2, 1);
        // An integer set into a text field is stored as its digits, and reading the field as a
        // float turns them back into 42.
        t.setInt(3, 1, 42);
        QCOMPARE(t.stringValue(0, 1), QString("1"));
        QCOMPARE(t.stringValue(1, 1), QString("now second"));
        QVERIFY(t.isNull(2, 1));
        QCOMPARE(t.stringValue(2, 1), QString());
        QCOMPARE(t.stringValue(3, 1), QString("42"));
        QCOMPARE(t.floatValue(3, 1), 42.0);
        // The dropped text must not show up in the row inserted next. That row takes index 4 and
        // number 0, so the sort reverses the whole table.
        t.setString(t.insert(), 1, "dropped");
        t.cancelLast();
        t.setString(t.insert(), 1, "x");
        t.setInt(4, 0, 0);
        t.sortByRecordNumber();
        const QStringList expected = {"x", "42", "", "now second", "1"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(t.intValue(i, 0), qint64(i));
            QCOMPARE(t.stringValue(i, 1), expected[i]);
        }
    }
};

QTEST_GUILESS_MAIN(TestLogTable)
#include "tst_LogTable.moc"
