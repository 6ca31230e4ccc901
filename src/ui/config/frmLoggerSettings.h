// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/LoggerLayout.h"
#include "app/TarnLoggerLink.h"
#include "link/EcuMemoryMap.h"

#include <QDialog>

#include <array>
#include <optional>

class QLabel;
class QPushButton;
class QGroupBox;

namespace tq {

class Prompts;
class TDMTarn1;
class TTarnCheckBox;
class TTarnCombo;

inline constexpr auto kLayoutChangeQuestion =
    "Changing the logged channels or the log rate erases the logger when this window closes. "
    "Do you want to continue?";
inline constexpr auto kReadingLoggerSettings = "Reading the logger settings\u2026";

// The logger configuration the ECU keeps in its memory: sixteen ECU-bound controls, the longest
// logging time they allow, and the erase of the logger when the window closes after the record
// layout (channels or rate) was changed. Created once, hidden, and shown modally.
//
// Every showing reads all sixteen locations. The first change in a showing that will erase the
// logger asks first, and No undoes it; the erase on closing runs only when what the ECU now
// holds differs from what the showing read.
class TfrmLoggerSettings : public QDialog {
    Q_OBJECT
public:
    TfrmLoggerSettings(TDMTarn1 &dm, Prompts &prompts, QWidget *parent = nullptr);
    ~TfrmLoggerSettings() override;

    // State kept between showings.
    int RecordBytes() const { return m_recordBytes; }
    int SettingsRate() const { return m_settingsRate; }
    double LogMinutes() const { return m_logMinutes; }
    bool SettingsChanged() const { return m_settingsChanged; }
    // The activation reads are running.
    bool Reading() const { return m_reading; }

    // RecordBytes := the bytes per record of the checked boxes; then CalcLogTime.
    void CalcBytes();
    void CalcLogTime();
    void cbrateChange();
    void TarnCombo1Change();
    // The reads of an activation, in the window's order.
    void FormActivate();

    void done(int result) override;

signals:
    // The activation reads have ended (all done, or cut short by closing the window).
    void readingFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void wireBox(TTarnCheckBox *box);
    void FormClose();
    void setControlsEnabled(bool enabled);
    // The shared handlers of the channel boxes.
    void channelClick(TTarnCheckBox *box);
    void channelAfterWrite(TTarnCheckBox *box, bool successful);
    void rateWriteFailed();
    // Whether a change that makes the ECU hold `wanted` may go ahead (asks once per showing).
    bool confirmLayout(const LoggerLayout &wanted);
    int rateValue() const;
    // A write of one of the controls waits for the ECU's echo.
    bool writing() const;
    void writeEnded();

    TDMTarn1 &m_dm;
    Prompts &m_prompts;
    TarnLoggerLink m_link;

    std::array<TTarnCheckBox *, LogChannelCount> m_boxes{};
    TTarnCombo *TarnCombo1 = nullptr;
    TTarnCombo *TarnCombo2 = nullptr;
    QLabel *m_boostLabel = nullptr;
    TTarnCombo *cbStartRpm = nullptr;
    TTarnCombo *cbStopRpm = nullptr;
    TTarnCombo *cbrate = nullptr;
    TTarnCombo *cbstopcount = nullptr;
    QLabel *m_timeText = nullptr;
    QLabel *m_readingLine = nullptr;
    QGroupBox *m_settingsGroup = nullptr;
    QGroupBox *m_dataGroup = nullptr;
    QPushButton *m_closeButton = nullptr;

    int m_recordBytes = 0;
    int m_settingsRate = 0;
    double m_logMinutes = 0;
    bool m_settingsChanged = false;

    bool m_reading = false;
    bool m_stopReading = false;
    bool m_closing = false;
    bool m_eraseConsented = false;
    LoggerLayout m_readLayout; // what the showing read
    LoggerLayout m_heldLayout; // what the ECU holds now: the reads plus the writes that succeeded
    int m_heldRateIndex = -1;  // the rate list entry of m_heldLayout
    bool m_rateWriteUnconfirmed = false;  // a rate write was sent and its echo is not in
    std::optional<int> m_closeAfterWrite; // a close asked for while a write ran
};

} // namespace tq
