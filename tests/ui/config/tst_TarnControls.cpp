// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfigRig.h"
#include "../../common/WhenTrue.h"

#include "ui/config/TarnCheckBox.h"
#include "ui/config/TarnCombo.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace configtest;
using tq::testing::ScriptedPrompts;

namespace {
// The caller owns the combo unless it passes a parent. The tests hold it in a unique_ptr declared
// after the Rig, so the widget goes before the link it was given. It has no items yet, so a test
// fills it before it selects or reads.
TTarnCombo *boundCombo(Rig &rig, quint16 location, QWidget *parent = nullptr)
{
    auto *combo = new TTarnCombo(parent);
    combo->SetECU_ComPort(rig.link());
    combo->SetECU_MemLocation(location);
    return combo;
}
TTarnCheckBox *boundBox(Rig &rig, quint16 location, QWidget *parent = nullptr)
{
    auto *box = new TTarnCheckBox(QStringLiteral("box"), parent);
    box->SetECU_ComPort(rig.link());
    box->SetECU_MemLocation(location);
    return box;
}
// Both ends are included: numbers(2, 10) gives nine texts, "2" at index 0 up to "10" at index 8,
// so an index is the number minus from. With from above to the list is empty.
QStringList numbers(int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << QString::number(n);
    return out;
}
} // namespace

// Each test builds its own Rig, so no ECU memory or request log passes from one to the next.
// rig.ecu.memory supplies what a read finds, rig.reads() and rig.writes() list the locations used,
// and rig.port->requests() shows whether anything was sent at all. The controls' callbacks are set
// to lambdas that record what they get, which lets a test check order and count as well as the end
// state.
class TestTarnControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { pinEnvironment(); }

    // With values in use, the stored number is looked up as text among 2 to 10: 7 sits at index 7
    // - 2 = 5, and 11 is absent, which gives -1. Without them the number is itself the index into
    // 256 items; 300 is past the last one, 255, and item 0 is expected. The unanswered row also
    // ends on item 0, whose text here is "2".
    void comboReadSelectsTheItemOfTheValue_data()
    {
        QTest::addColumn<bool>("useValues");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("colour");
        QTest::newRow("value text 7") << true << 7 << true << 5 << "7" << int(Shown::Plain);
        QTest::newRow("value text 11 is none")
            << true << 11 << true << -1 << "" << int(Shown::Plain);
        QTest::newRow("index 300 keeps item 0")
            << false << 300 << true << 0 << "0" << int(Shown::Plain);
        QTest::newRow("index 255 is the last")
            << false << 255 << true << 255 << "255" << int(Shown::Plain);
        QTest::newRow("no answer shows item 0 in red")
            << true << 7 << false << 0 << "2" << int(Shown::Red);
    }
    void comboReadSelectsTheItemOfTheValue()
    {
        QFETCH(bool, useValues);
        QFETCH(int, stored);
        QFETCH(bool, answers);
        Rig rig;
        rig.ecu.memory[4036] = quint16(stored);
        if (!answers)
            rig.silent << 4036;
        std::unique_ptr<TTarnCombo> combo(boundCombo(rig, 4036));
        if (useValues) {
            combo->SetItems(numbers(2, 10));
            combo->SetValues(numbers(2, 10));
            combo->SetUseValues(true);
        } else {
            combo->SetItems(numbers(0, 255));
        }
        // Index 3 is the result of no row, so a read that left the selection alone would fail in
        // each of them.
        combo->SetItemIndex(3);
        QList<int> reported;
        combo->OnAfterReadFromECU = [&](TTarnCombo *, qint32 index) { reported << index; };

        QCOMPARE(combo->ReadValueFromECU(), answers);
        QTEST(combo->ItemIndex(), "index");
        QTEST(combo->Value(), "text");
        QTEST(int(shown(combo.get())), "colour");
        QCOMPARE(combo->currentText().isEmpty(), combo->ItemIndex() < 0);
        // The callback comes once, even when the unit did not answer, and by then the selection is
        // final: the index it reports equals ItemIndex().
        QCOMPARE(reported, QList<int>{combo->ItemIndex()});
    }

    // In the first two rows the box starts in the opposite state, so a read without effect fails.
    // The last row stores 0 under a ticked box: the tick survives because no answer came, yet the
    // callback still reports 0.
    void checkBoxReadSetsTheState_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("value");
        QTest::newRow("2 checks") << false << 2 << true << true << int(Shown::Plain) << 2;
        QTest::newRow("0 unchecks") << true << 0 << true << false << int(Shown::Plain) << 0;
        QTest::newRow("no answer keeps the state")
            << true << 0 << false << true << int(Shown::Red) << 0;
    }
    void checkBoxReadSetsTheState()
    {
        QFETCH(bool, before);
        QFETCH(int, stored);
        QFETCH(bool, answers);
        Rig rig;
        std::unique_ptr<TTarnCheckBox> box(boundBox(rig, 4048));
        box->setChecked(before); // written at once, so the stored value is set afterwards
        rig.ecu.memory[4048] = quint16(stored);
        if (!answers)
            rig.silent << 4048;
        QList<int> reported;
        box->OnAfterReadFromECU = [&](TTarnCheckBox *, qint32 v) { reported << v; };
        QFETCH(int, value);
        QCOMPARE(box->ReadValueFromECU(), answers);
        QTEST(box->isChecked(), "checked");
        QTEST(int(shown(box.get())), "colour");
        // The raw number is reported, not the state: a stored 2 ticks the box and arrives as 2,
        // not as 1.
        QCOMPARE(reported, QList<int>{value});
        QVERIFY(!box->Reading());
    }

    // The change made by the read runs through the same events as a user's click, nested inside
    // the read. Reading() is still true at that point, and this is the mark of a change that must
    // not go back to the ECU: the write ends with ok false and no request.
    void aReadThatChangesTheBoxClicksItButSendsNothing()
    {
        Rig rig;
        rig.ecu.memory[4050] = 1;
        std::unique_ptr<TTarnCheckBox> box(boundBox(rig, 4050));
        QStringList events;
        box->OnClick = [&](TTarnCheckBox *) { events << "click"; };
        box->OnBeforeWritetoECU = [&](TTarnCheckBox *) { events << "before"; };
        box->OnAfterWritetoECU = [&](TTarnCheckBox *b, bool ok) {
            // arg() prints the bools as numbers, hence "after 0 reading 1" for a write not done
            // during a read.
            events << QStringLiteral("after %1 reading %2").arg(ok).arg(b->Reading());
        };
        QVERIFY(box->ReadValueFromECU());
        QCOMPARE(events, (QStringList{"click", "before", "after 0 reading 1"}));
        QCOMPARE(rig.reads(), QList<int>{4050});
        QVERIFY(rig.writes().isEmpty());
    }

    // The box starts unticked, so the click ticks it first and then writes the new state, 1, over
    // the 0 in memory.
    void aClickWritesTheNewState()
    {
        Rig rig;
        rig.ecu.memory[4049] = 0;
        std::unique_ptr<TTarnCheckBox> box(boundBox(rig, 4049));
        QList<bool> outcomes;
        box->OnAfterWritetoECU = [&](TTarnCheckBox *, bool ok) { outcomes << ok; };
        box->click();
        QCOMPARE(rig.writes(), (QList<std::pair<int, int>>{{4049, 1}}));
        QCOMPARE(rig.ecu.memory[4049], 1);
        QCOMPARE(outcomes, QList<bool>{true});
        QCOMPARE(shown(box.get()), Shown::Plain);
    }

    void aFailedWriteKeepsTheStateAndColour()
    {
        Rig rig;
        // The write goes out but its echo never comes back.
        rig.port->setResponder([](const QByteArray &) { return FakeReply{}; });
        std::unique_ptr<TTarnCheckBox> box(boundBox(rig, 4049));
        QList<bool> outcomes;
        box->OnAfterWritetoECU = [&](TTarnCheckBox *, bool ok) { outcomes << ok; };
        box->click();
        // The tick is not rolled back and the colour stays plain, unlike after an unanswered read,
        // which turns the box red. The false passed to the callback is what reports the failure
        // here.
        QVERIFY(box->isChecked());
        QCOMPARE(outcomes, QList<bool>{false});
        QCOMPARE(shown(box.get()), Shown::Plain);
    }

    // Key down writes the state as it is, 0. QAbstractButton clicks on the release of a key that
    // had pressed it down, so the toggle comes second and writes 1. Both writes, in this order,
    // are expected.
    void spaceWritesTheStateAtKeyDownThenTheToggledState()
    {
        Rig rig;
        rig.ecu.memory[4052] = 0;
        std::unique_ptr<TTarnCheckBox> box(boundBox(rig, 4052));
        box->show();
        box->setFocus();
        QTest::keyPress(box.get(), Qt::Key_Space);
        QTest::keyRelease(box.get(), Qt::Key_Space);
        QCOMPARE(rig.writes(), (QList<std::pair<int, int>>{{4052, 0}, {4052, 1}}));
    }

    void aRefusedChangeLeavesTheBoxAndWritesNothing()
    {
        Rig rig;
        std::unique_ptr<TTarnCheckBox> box(boundBox(rig, 4048));
        bool asked = false;
        box->OnConfirmChange = [&](TTarnCheckBox *, bool newChecked) {
            // Keeping the argument proves two things at once: the question was asked, and it
            // carried the proposed state (true for an unticked box) rather than the present one.
            asked = newChecked;
            return false;
        };
        box->click();
        QVERIFY(asked);
        QVERIFY(!box->isChecked());
        QVERIFY(rig.port->requests().isEmpty());
    }

    // The offset is added to the base for both directions: 4048 + 2 = 4050. The read ticks the box
    // without sending, so the one write listed belongs to the click.
    void offsetMovesTheLocation()
    {
        Rig rig;
        rig.ecu.memory[4050] = 1;
        std::unique_ptr<TTarnCheckBox> box(boundBox(rig, 4048));
        box->SetECU_MemOffset(2);
        QVERIFY(box->ReadValueFromECU());
        box->click();
        QCOMPARE(rig.reads(), QList<int>{4050});
        QCOMPARE(rig.writtenLocations(), QList<int>{4050});
    }

    // Index 3 of the texts 2 to 10 is "5", and offset 0 leaves it so. In the second row 65535 + 1
    // = 65536 does not fit 16 bits and is written as 0.
    void enterWritesTheSelectedValuePlusTheOffset_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("select");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("written");
        QTest::newRow("value text") << numbers(2, 10) << 3 << 0 << 5;
        QTest::newRow("65535 + 1 wraps to 0") << QStringList{"65535"} << 0 << 1 << 0;
    }
    void enterWritesTheSelectedValuePlusTheOffset()
    {
        QFETCH(QStringList, values);
        QFETCH(int, select);
        QFETCH(int, offset);
        Rig rig;
        std::unique_ptr<TTarnCombo> combo(boundCombo(rig, 4036));
        combo->SetItems(values);
        combo->SetValues(values);
        combo->SetUseValues(true);
        combo->SetECU_ValueOffset(offset);
        combo->SetItemIndex(select);
        QStringList events;
        combo->OnBeforeWritetoECU = [&](TTarnCombo *) { events << "before"; };
        combo->OnAfterWritetoECU = [&](TTarnCombo *) { events << "after"; };
        combo->show();
        combo->showPopup();
        // Opening the list is enough to turn the combo red, though the selection has not changed.
        // The write that follows the Return key sets it back to plain.
        QCOMPARE(shown(combo.get()), Shown::Red); // shown, not yet written
        combo->hidePopup();
        QTest::keyClick(combo.get(), Qt::Key_Return);
        QFETCH(int, written);
        QCOMPARE(rig.writes(), (QList<std::pair<int, int>>{{4036, written}}));
        QCOMPARE(events, (QStringList{"before", "after"}));
        QCOMPARE(shown(combo.get()), Shown::Plain);
    }

    // Return with index -1 has to stop before OnBeforeWritetoECU, not just before the request, so
    // both are checked.
    void enterWithoutASelectionDoesNothing()
    {
        Rig rig;
        std::unique_ptr<TTarnCombo> combo(boundCombo(rig, 4035));
        combo->SetItems(numbers(0, 3));
        combo->SetItemIndex(-1);
        bool before = false;
        combo->OnBeforeWritetoECU = [&](TTarnCombo *) { before = true; };
        QTest::keyClick(combo.get(), Qt::Key_Return);
        QVERIFY(!before);
        QVERIFY(rig.port->requests().isEmpty());
    }

    void aKeyDuringTheWriteIsSwallowed()
    {
        Rig rig;
        // The delay keeps the link busy long enough for the second key to arrive while the first
        // one's write is still waiting.
        rig.ecu.latencyMs = 40;
        std::unique_ptr<TTarnCombo> combo(boundCombo(rig, 4035));
        combo->SetItems(numbers(0, 9));
        combo->SetItemIndex(4);
        combo->show();
        bool handling = false;
        // This must be set up before the Return key is sent: by the time that keyClick comes back,
        // the write is over and HandlingKey() is false again.
        tq::test::whenTrue(
            combo.get(), [&] { return rig.link()->Bussy(); },
            [&] {
                handling = combo->HandlingKey();
                QTest::keyClick(combo.get(), Qt::Key_Down);
            });
        QTest::keyClick(combo.get(), Qt::Key_Return);
        QVERIFY(handling);
        // A Down key that got through would have moved the selection from 4 to 5.
        QCOMPARE(combo->ItemIndex(), 4);
        QCOMPARE(rig.writes(), (QList<std::pair<int, int>>{{4035, 4}}));
        QVERIFY(!combo->HandlingKey());
    }

    // The combo's own read holds the link, and from inside it both controls are asked to read and
    // write again, including the combo that is reading. Each of the four calls must return false
    // without waiting, without a callback and without a request.
    void aBusyLinkMakesReadsAndWritesGiveUpAtOnce()
    {
        Rig rig;
        rig.ecu.latencyMs = 40;
        std::unique_ptr<TTarnCombo> combo(boundCombo(rig, 4035));
        combo->SetItems(numbers(0, 9));
        combo->SetItemIndex(2);
        std::unique_ptr<TTarnCheckBox> box(boundBox(rig, 4048));
        int events = 0;
        box->OnAfterReadFromECU = [&](TTarnCheckBox *, qint32) { ++events; };
        box->OnAfterWritetoECU = [&](TTarnCheckBox *, bool) { ++events; };
        combo->OnAfterReadFromECU = [&](TTarnCombo *, qint32) { ++events; };
        combo->OnAfterWritetoECU = [&](TTarnCombo *) { ++events; };
        bool busy = false;
        QList<bool> results;
        tq::test::whenTrue(
            box.get(), [&] { return rig.link()->Bussy(); },
            [&] {
                busy = rig.link()->Bussy();
                results << box->ReadValueFromECU() << box->WriteValueToECU()
                        << combo->ReadValueFromECU() << combo->WriteValueToECU();
            });
        QVERIFY(combo->ReadValueFromECU()); // the one exchange that holds the link
        QVERIFY(busy);
        QCOMPARE(results, (QList<bool>{false, false, false, false}));
        QCOMPARE(events, 1); // only the outer read's
        QCOMPARE(rig.port->requests().size(), 1);
        QVERIFY(!box->Reading());
        // Giving up on a busy link is not the same as getting no answer: the box does not turn
        // red.
        QCOMPARE(shown(box.get()), Shown::Plain);
    }

    // Without a unit the combo keeps its index 3, whereas a unit that stays silent moves it to
    // item 0. The read callbacks still come, with 3 for the combo and 0 for the box, and the click
    // still ticks the box although its write reports false.
    void withoutAUnitReadsChangeNothingAndWritesSendNothing()
    {
        Rig rig(false);
        std::unique_ptr<TTarnCombo> combo(boundCombo(rig, 4035));
        combo->SetItems(numbers(0, 9));
        combo->SetItemIndex(3);
        std::unique_ptr<TTarnCheckBox> box(boundBox(rig, 4048));
        QList<int> comboRead, boxRead;
        QList<bool> boxWrite;
        combo->OnAfterReadFromECU = [&](TTarnCombo *, qint32 i) { comboRead << i; };
        box->OnAfterReadFromECU = [&](TTarnCheckBox *, qint32 v) { boxRead << v; };
        box->OnAfterWritetoECU = [&](TTarnCheckBox *, bool ok) { boxWrite << ok; };
        QVERIFY(!combo->ReadValueFromECU());
        QVERIFY(!box->ReadValueFromECU());
        box->click();
        QTest::keyClick(combo.get(), Qt::Key_Return);
        QCOMPARE(combo->ItemIndex(), 3);
        QCOMPARE(comboRead, QList<int>{3});
        QCOMPARE(boxRead, QList<int>{0});
        QCOMPARE(boxWrite, QList<bool>{false});
        QVERIFY(box->isChecked());
        QVERIFY(rig.port->requests().isEmpty());
    }

    // A read that ends in an exception returns false and shows the text through the prompts.
    // Unlike an unanswered read it skips OnAfterReadFromECU, but Reading() must be false again in
    // this case too.
    void anExceptionIsShownAsAPlainMessage()
    {
        Rig rig;
        ScriptedPrompts prompts;
        std::unique_ptr<TTarnCheckBox> box(boundBox(rig, 4048));
        box->SetPrompts(&prompts);
        box->SetECU_MemType(TECU_MemoryType(7)); // no memory-type text
        int events = 0;
        box->OnAfterReadFromECU = [&](TTarnCheckBox *, qint32) { ++events; };
        QVERIFY(!box->ReadValueFromECU());
        QCOMPARE(prompts.notices, QStringList{"Invalid Command issued to ECU"});
        QCOMPARE(events, 0);
        QVERIFY(!box->Reading());
    }
};

// The macro supplies main() with an application object, which widgets need. The .moc include below
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTarnControls)
#include "tst_TarnControls.moc"
