// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/config/frmLoggerSettings.h"

#include "app/DMTarn1.h"
#include "app/LoggerConfig.h"
#include "app/Prompts.h"
#include "common/ScopeExit.h"
#include "link/EcuMemoryMap.h"
#include "ui/common/MessageBoxPrompts.h"
#include "ui/config/TarnCheckBox.h"
#include "ui/config/TarnCombo.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace tq {

namespace {
struct Channel {
    const char *name;
    const char *caption;
};
// The channel boxes in channel order, the order of their enable locations.
constexpr std::array<Channel, LogChannelCount> kChannels = {{
    {"cbRPM", "RPM"},
    {"cbLoad", "Load"},
    {"cbAF", "A/F ratio"},
    {"cbTiming", "Timing"},
    {"cbTPS", "TPS"},
    {"cbInjTime", "Injector Time"},
    {"cbBatteryVolts", "Battery Volts"},
    {"cbEngineTemp", "Engine Temp"},
    {"cbAirTemp", "Air Temp"},
    {"cbStaged", "Staged Injection"},
}};

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}
} // namespace

TfrmLoggerSettings::TfrmLoggerSettings(TDMTarn1 &dm, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_prompts(prompts), m_link(*dm.ComPort1())
{
    setObjectName(QStringLiteral("frmLoggerSettings"));
    setWindowTitle(QStringLiteral("Logger Settings"));
    setModal(true);
    buildLayout();

    QStringList rpm;
    for (int n = 0; n <= 255; ++n)
        rpm << QStringLiteral("%1 RPM").arg(n * 50);
    cbStartRpm->SetItems(rpm);
    cbStopRpm->SetItems(rpm);
    TarnCombo1->SetItems({QStringLiteral("Corvel"), QStringLiteral("Brava 1,2 or 3")});
    TarnCombo2->SetItems({QStringLiteral("Normal Boost"), QStringLiteral("High Boost")});
    QStringList rates, values;
    for (int r = 2; r <= 10; ++r) {
        rates << QStringLiteral("%1 reads per second").arg(r);
        values << QString::number(r);
    }
    cbrate->SetItems(rates);
    cbrate->SetValues(values);
    cbrate->SetUseValues(true);

    const std::array<std::pair<TTarnCombo *, int>, 6> combos = {{
        {TarnCombo1, loc::EcuModel},
        {TarnCombo2, loc::BoostRange},
        {cbStartRpm, loc::StartRpm},
        {cbrate, loc::LogRate},
        {cbStopRpm, loc::StopRpm},
        {cbstopcount, loc::StopCount},
    }};
    for (const auto &[combo, location] : combos) {
        combo->SetECU_MemLocation(quint16(location));
        combo->SetECU_MemType(mtOnboard8);
        combo->SetECU_ComPort(dm.ComPort1());
        combo->SetPrompts(&prompts);
    }
    for (std::size_t c = 0; c < m_boxes.size(); ++c) {
        TTarnCheckBox *box = m_boxes[c];
        box->SetECU_MemLocation(quint16(channelEnableLocation(int(c))));
        box->SetECU_MemType(mtOnboard8);
        box->SetECU_ComPort(dm.ComPort1());
        box->SetPrompts(&prompts);
        wireBox(box);
    }

    connect(cbrate, &QComboBox::currentTextChanged, this, &TfrmLoggerSettings::cbrateChange);
    connect(TarnCombo1, &QComboBox::currentTextChanged, this,
            &TfrmLoggerSettings::TarnCombo1Change);
    cbrate->OnConfirmWrite = [this](TTarnCombo *) {
        LoggerLayout wanted = m_heldLayout;
        wanted.set(loc::LogRate, rateValue());
        if (confirmLayout(wanted))
            return true;
        cbrate->SetItemIndex(m_heldRateIndex); // No: the rate the ECU holds is shown again
        return false;
    };
    cbrate->OnBeforeWritetoECU = [this](TTarnCombo *) { m_rateWriteUnconfirmed = true; };
    cbrate->OnAfterWritetoECU = [this](TTarnCombo *) {
        m_rateWriteUnconfirmed = false;
        m_heldLayout.set(loc::LogRate, rateValue());
        m_heldRateIndex = cbrate->ItemIndex();
        // A rate written with Enter counts as a change even when the text stayed (after a
        // failed read the list shows its first entry): the erase it was consented for is due.
        m_settingsChanged = true;
    };
    for (TTarnCombo *combo : {cbStartRpm, cbStopRpm, cbrate, cbstopcount, TarnCombo1, TarnCombo2})
        combo->OnWriteEnded = [this] { writeEnded(); };
    cbrate->OnWriteEnded = [this] {
        if (m_rateWriteUnconfirmed)
            rateWriteFailed();
        writeEnded();
    };
    TarnCombo1Change();
}

TfrmLoggerSettings::~TfrmLoggerSettings() = default;

void TfrmLoggerSettings::buildLayout()
{
    auto *top = new QVBoxLayout(this);
    auto *title = boldLabel(QStringLiteral("Log Settings"), this);
    title->setObjectName(QStringLiteral("TitleLabel"));
    top->addWidget(title);

    auto *columns = new QHBoxLayout;
    top->addLayout(columns);

    m_settingsGroup = new QGroupBox(QStringLiteral("Logger settings"), this);
    m_settingsGroup->setObjectName(QStringLiteral("LoggerSettingsGroup"));
    auto *left = new QVBoxLayout(m_settingsGroup);
    // Creates a label and its list as a pair and returns the list. The label is handed back
    // through labelOut only when the caller must reach it later, as for the boost range, whose
    // label is hidden together with its list.
    const auto addCombo = [&](QLayout *layout, QWidget *owner, const char *name,
                              const QString &label, QLabel **labelOut) {
        auto *l = new QLabel(label, owner);
        auto *combo = new TTarnCombo(owner);
        combo->setObjectName(QLatin1String(name));
        combo->setAccessibleName(label);
        l->setBuddy(combo);
        layout->addWidget(l);
        layout->addWidget(combo);
        if (labelOut)
            *labelOut = l;
        return combo;
    };
    TarnCombo1 =
        addCombo(left, m_settingsGroup, "TarnCombo1", QStringLiteral("Select ECU"), nullptr);
    TarnCombo2 = addCombo(left, m_settingsGroup, "TarnCombo2", QStringLiteral("Corvel Boost Range"),
                          &m_boostLabel);
    m_boostLabel->setObjectName(QStringLiteral("BoostRangeLabel"));
    cbStartRpm = addCombo(left, m_settingsGroup, "cbStartRpm",
                          QStringLiteral("RPM to start logging"), nullptr);
    cbStopRpm = addCombo(left, m_settingsGroup, "cbStopRpm", QStringLiteral("RPM to stop logging"),
                         nullptr);
    cbstopcount = addCombo(left, m_settingsGroup, "cbstopcount",
                           QStringLiteral("Delay before stopping"), nullptr);
    left->addSpacing(8);
    left->addWidget(boldLabel(QStringLiteral("Maximum Logging Time:"), m_settingsGroup));
    m_timeText = boldLabel(QStringLiteral("00.00 Minutes"), m_settingsGroup);
    m_timeText->setObjectName(QStringLiteral("LogTimeText"));
    left->addWidget(m_timeText);
    left->addStretch();
    m_closeButton = new QPushButton(QStringLiteral("Close"), m_settingsGroup);
    m_closeButton->setObjectName(QStringLiteral("CloseButton"));
    // Enter in a list writes its value; it must never close the window.
    m_closeButton->setAutoDefault(false);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    left->addWidget(m_closeButton);
    columns->addWidget(m_settingsGroup);

    m_dataGroup = new QGroupBox(QStringLiteral("Data to log"), this);
    m_dataGroup->setObjectName(QStringLiteral("DataToLogGroup"));
    auto *right = new QVBoxLayout(m_dataGroup);
    cbrate = addCombo(right, m_dataGroup, "cbrate", QStringLiteral("Data log rate"), nullptr);
    // Keeps the order of kChannels in m_boxes, on which the locations, the byte count and
    // kInjectorTimeChannel rely.
    for (std::size_t c = 0; c < kChannels.size(); ++c) {
        auto *box = new TTarnCheckBox(QLatin1String(kChannels[c].caption), m_dataGroup);
        box->setObjectName(QLatin1String(kChannels[c].name));
        right->addWidget(box);
        m_boxes[c] = box;
    }
    right->addStretch();
    auto *warning = new QLabel(
        QStringLiteral("Warning: Changing any of the settings will erase the logger memory"),
        m_dataGroup);
    warning->setObjectName(QStringLiteral("WarningLabel"));
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("color: red"));
    right->addWidget(warning);
    columns->addWidget(m_dataGroup);

    m_readingLine = new QLabel(QString::fromUtf8(kReadingLoggerSettings), this);
    m_readingLine->setObjectName(QStringLiteral("ReadingLine"));
    m_readingLine->hide();
    top->addWidget(m_readingLine);
}

void TfrmLoggerSettings::wireBox(TTarnCheckBox *box)
{
    box->OnClick = [this](TTarnCheckBox *sender) { channelClick(sender); };
    box->OnAfterWritetoECU = [this](TTarnCheckBox *sender, bool successful) {
        channelAfterWrite(sender, successful);
    };
    box->OnAfterReadFromECU = [](TTarnCheckBox *, qint32) {};
    // Tries the change on a copy of the held layout, so a refused or failed change leaves no trace
    // in m_heldLayout; channelAfterWrite records it once the write has succeeded.
    box->OnConfirmChange = [this](TTarnCheckBox *sender, bool newChecked) {
        LoggerLayout wanted = m_heldLayout;
        wanted.set(sender->EffectiveLocation(), newChecked ? 1 : 0);
        return confirmLayout(wanted);
    };
    box->OnWriteEnded = [this] { writeEnded(); };
}

void TfrmLoggerSettings::channelClick(TTarnCheckBox *)
{
    m_settingsChanged = true;
}

void TfrmLoggerSettings::channelAfterWrite(TTarnCheckBox *box, bool successful)
{
    if (successful) {
        m_heldLayout.set(box->EffectiveLocation(), box->isChecked() ? 1 : 0);
    } else if (!box->Reading() && !m_reading && m_dm.ComPort1()->UnitAttached() &&
               !m_dm.ComPort1()->Bussy()) {
        // The echo failed, but the ECU may have taken the value: what it holds decides what
        // the close settles. The box's own read shows it without writing again. (A link still
        // busy refused the write, and nothing was sent.)
        if (box->ReadValueFromECU())
            m_heldLayout.set(box->EffectiveLocation(), box->isChecked() ? 1 : 0);
        else
            m_heldLayout.forget(box->EffectiveLocation());
    }
    CalcBytes();
}

void TfrmLoggerSettings::rateWriteFailed()
{
    m_rateWriteUnconfirmed = false;
    // Without a unit, or with the link still busy, the write was refused: nothing was sent.
    if (!m_dm.ComPort1()->UnitAttached() || m_dm.ComPort1()->Bussy())
        return;
    // As for a channel: the rate the ECU holds after a write whose echo failed is read back.
    m_settingsChanged = true;
    if (cbrate->ReadValueFromECU()) {
        m_heldLayout.set(loc::LogRate, rateValue());
        m_heldRateIndex = cbrate->ItemIndex();
    } else {
        m_heldLayout.forget(loc::LogRate);
    }
}

// Returns true at once when consent was already given in this showing, when no unit is attached,
// or when the wanted layout needs no erase compared with the one read. Otherwise the user is
// asked. A No is not remembered, so the next such change asks again; a Yes lasts until the next
// complete read clears it.
bool TfrmLoggerSettings::confirmLayout(const LoggerLayout &wanted)
{
    // Without a unit nothing is written, so nothing will be erased.
    if (m_eraseConsented || !m_dm.ComPort1()->UnitAttached() ||
        !layoutEraseNeeded(m_readLayout, wanted))
        return true;
    if (!m_prompts.ask(QString::fromLatin1(kLayoutChangeQuestion)))
        return false;
    m_eraseConsented = true;
    return true;
}

// Gives -1 when the list's value is not a number, which cbrateChange turns into a rate of 0.
int TfrmLoggerSettings::rateValue() const
{
    bool ok = false;
    const int rate = cbrate->Value().toInt(&ok);
    return ok ? rate : -1;
}

void TfrmLoggerSettings::CalcBytes()
{
    // Counted from the boxes rather than stepped by each write: a write need not change its box
    // (the space bar writes the state it finds at key-down), and the time must follow the boxes.
    int bytes = 0;
    for (std::size_t c = 0; c < m_boxes.size(); ++c) {
        if (m_boxes[c]->isChecked())
            bytes += logChannelBytes(int(c));
    }
    m_recordBytes = bytes;
    CalcLogTime();
}

void TfrmLoggerSettings::CalcLogTime()
{
    // The tq:: prefix is needed: without it the name would find this method, which takes no
    // arguments, instead of the free function.
    m_logMinutes = tq::CalcLogTime(m_recordBytes, m_settingsRate);
    m_timeText->setText(formatLogMinutes(m_logMinutes));
}

void TfrmLoggerSettings::cbrateChange()
{
    const int rate = rateValue();
    if (rate > 0) {
        // Taken before SetItems replaces the entries, so the same sample count can be chosen again
        // afterwards.
        const int delay = cbstopcount->ItemIndex();
        QStringList seconds;
        for (int n = 0; n <= 255; ++n)
            seconds << QStringLiteral("%1 Seconds").arg((1.0 / rate) * n, 0, 'f', 3);
        cbstopcount->SetItems(seconds);
        cbstopcount->SetItemIndex(delay); // the stored samples stay; their seconds follow
    }
    // A rate the list does not offer leaves the delay list as it is and no logging time.
    m_settingsRate = rate > 0 ? rate : 0;
    CalcLogTime();
    m_settingsChanged = true;
}

void TfrmLoggerSettings::TarnCombo1Change()
{
    const bool corvel = TarnCombo1->ItemIndex() == 0;
    TarnCombo2->setVisible(corvel);
    m_boostLabel->setVisible(corvel);
}

void TfrmLoggerSettings::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Read once the window is on screen, so the user sees it while the unit answers.
    QTimer::singleShot(0, this, &TfrmLoggerSettings::FormActivate);
}

void TfrmLoggerSettings::FormActivate()
{
    // Turns away a second activation while reads run, and a queued one that arrives after the
    // window was closed again.
    if (m_reading || !isVisible())
        return;
    m_reading = true;
    m_stopReading = false;
    BusyCursor busy;
    m_readingLine->show();
    // A change made while the reads run could not be written (the link is busy), so the
    // controls wait for the reads; Close stays usable.
    setControlsEnabled(false);
    // Runs on every way out, including the early returns, so the controls cannot stay disabled. It
    // is declared after the busy cursor and so runs before that is released.
    const ScopeExit done([this] {
        setControlsEnabled(true);
        m_readingLine->hide();
        m_reading = false;
        emit readingFinished();
    });

    // Collected in a local so that a reading cut short leaves the stored layouts untouched. A
    // location whose read fails is not set in it.
    LoggerLayout read;
    for (TTarnCheckBox *box : m_boxes) {
        if (m_stopReading)
            return;
        if (box->ReadValueFromECU())
            read.set(box->EffectiveLocation(), box->isChecked() ? 1 : 0);
    }
    // The rate comes before the delay, so that a changed rate has rebuilt the delay entries by the
    // time the delay is read.
    for (TTarnCombo *combo : {cbStartRpm, cbStopRpm, cbrate, cbstopcount, TarnCombo1, TarnCombo2}) {
        if (m_stopReading)
            return;
        if (combo->ReadValueFromECU() && combo == cbrate)
            read.set(loc::LogRate, rateValue());
    }
    // Reached only when no read was skipped. Both layouts start out equal, and the rate index is
    // kept for putting the list back after a No.
    m_readLayout = read;
    m_heldLayout = read;
    m_heldRateIndex = cbrate->ItemIndex();
    m_eraseConsented = false;
    // Cleared last, because the reads themselves can change the rate text and so set the flag
    // through cbrateChange.
    m_settingsChanged = false;
}

void TfrmLoggerSettings::setControlsEnabled(bool enabled)
{
    for (TTarnCheckBox *box : m_boxes)
        box->setEnabled(enabled);
    for (TTarnCombo *combo : {cbStartRpm, cbStopRpm, cbrate, cbstopcount, TarnCombo1, TarnCombo2})
        combo->setEnabled(enabled);
}

void TfrmLoggerSettings::done(int result)
{
    // Ignores a second close that arrives while FormClose is still at work on the first.
    if (m_closing)
        return;
    if (m_reading) {
        // Closed while reading: the rest of the reads are dropped, and nothing was changed.
        m_stopReading = true;
        QDialog::done(result);
        return;
    }
    if (writing()) {
        // The erase rule compares what the ECU holds once the write's echo is in: close then.
        m_closeAfterWrite = result;
        return;
    }
    m_closing = true;
    const ScopeExit closed([this] { m_closing = false; });
    // The erase step comes before QDialog::done, so the window is still open while it runs.
    FormClose();
    QDialog::done(result);
}

bool TfrmLoggerSettings::writing() const
{
    for (const TTarnCheckBox *box : m_boxes) {
        if (box->Writing())
            return true;
    }
    for (const TTarnCombo *combo :
         {cbStartRpm, cbStopRpm, cbrate, cbstopcount, TarnCombo1, TarnCombo2}) {
        if (combo->Writing())
            return true;
    }
    return false;
}

void TfrmLoggerSettings::writeEnded()
{
    // Tests whether a close was asked for, not its result: a result of 0, QDialog's Rejected,
    // still counts. While another control is writing, the close waits for that one's end.
    if (!m_closeAfterWrite || writing())
        return;
    const int result = *m_closeAfterWrite;
    // Cleared before the close is queued, so a later write end does not queue it again. The queued
    // done checks for running writes anew.
    m_closeAfterWrite.reset();
    // Out of the control's own handler, which is still on the stack.
    QTimer::singleShot(0, this, [this, result] { done(result); });
}

void TfrmLoggerSettings::FormClose()
{
    if (!m_settingsChanged)
        return;
    std::optional<BusyCursor> busy;
    // Consent was asked before the first change that needed it; without it nothing that
    // changes the layout was written, and a layout changed all the same is set back.
    const LayoutSettlement settled = settleLayoutChange(
        m_link, m_prompts, m_readLayout, m_heldLayout, m_eraseConsented, [&](bool on) {
            if (on)
                busy.emplace();
            else
                busy.reset();
        });
    if (settled == LayoutSettlement::Restored)
        m_prompts.notice(QString::fromLatin1(kLayoutSetBack));
}

} // namespace tq
