// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/MathChannelList.h"
#include "analysis/RowFilter.h"
#include "app/LogDownload.h"
#include "app/StartupSettings.h"
#include "store/LogNotes.h"

#include <QList>
#include <QObject>

#include <memory>

namespace tq {

class LogTable;
class MathChannels;
class SerialPortLayer;
class TTarnComPort;

inline constexpr auto kApplicationTitle = "Brava 3 Data logger";

// The data module: owns the log table and the ECU link for the whole run and holds the values
// read at start. The one program-wide instance is reached through DMTarn1().
//
// It also owns what derives from the log: its math channels, its markers, the rows the Analysis
// filter lets through and how the air/fuel channels are shown. Windows, exports and the
// command-line tool read them here, and logChanged() tells every view once that the log was
// replaced or its math channels changed.
class TDMTarn1 : public QObject {
    Q_OBJECT
public:
    // Reads the settings file of programFolder (see settingsFileNameFor()).
    explicit TDMTarn1(const QString &programFolder, QObject *parent = nullptr);
    // Uses an explicit settings file (the command-line tool's --settings, tests).
    TDMTarn1(const QString &programFolder, const QString &settingsFileName,
             QObject *parent = nullptr);
    // The link on a given port layer (a fake port in window tests).
    TDMTarn1(const QString &programFolder, const QString &settingsFileName,
             std::unique_ptr<SerialPortLayer> port, QObject *parent = nullptr);
    ~TDMTarn1() override;

    LogTable *DataLog() const { return m_dataLog; }
    // The ECU link, in logger mode on the settings file's port, closed until a window opens it.
    TTarnComPort *ComPort1() const { return m_comPort1; }
    LogState &State() { return m_state; }

    const StartupSettings &Startup() const { return m_startup; }
    const QString &ProgramFolder() const { return m_startup.programFolder; }
    const QString &SettingsFileName() const { return m_startup.settingsFileName; }
    // Where a changed setting is saved (the per-user file when the program folder is
    // read-only).
    const QString &SettingsSaveFileName() const { return m_startup.saveFileName; }
    int TemperatureUnit() const { return m_startup.temperatureUnit; }
    int PressureUnit() const { return m_startup.pressureUnit; }
    // How the air/fuel channels are shown; the setup window changes it.
    const AirFuelDisplay &AirFuel() const { return m_startup.airFuel; }
    void SetAirFuel(const AirFuelDisplay &display) { m_startup.airFuel = display; }

    // The math channels of DataLog: computed again when the log changes.
    MathChannels *Math() const { return m_math; }
    // Replaces their list; false with the reason, and nothing changed, when it does not fit the
    // log. `keep` stores the list in the user's settings, where the next run finds it.
    [[nodiscard]] bool SetMathChannels(const QList<MathChannel> &list, QString *error,
                                       bool keep = false);
    // Stores the list in use in the user's settings (after an editor changed it).
    void KeepMathChannels() const;
    // Takes the list the user left at the last run; false with the reason when it no longer
    // fits (nothing changes then).
    bool RestoreMathChannels(QString *error = nullptr);

    // The markers of the log shown, in time order as the user placed them.
    const QList<LogMarker> &Markers() const { return m_markers; }
    void SetMarkers(QList<LogMarker> markers);

    // The rows the Analysis filter lets through (every row without a filter).
    const RowMask &FilterMask() const { return m_filterMask; }
    void SetFilterMask(RowMask mask);

    // Called when the log was replaced as a whole (a download ended, a file was read, an
    // import was taken): the views refresh from logChanged().
    void LogReplaced();

    // Puts the link on another serial line after the setup window changed it: closes the port,
    // sets the port number and device (empty = use the number) and opens it again. False with
    // the reason when the new line cannot be opened (the link is then closed). The caller runs
    // the status query afterwards.
    [[nodiscard]] bool reopenLink(int port, const QString &device, QString *error = nullptr);

signals:
    // The log was replaced, or its math channels changed (their values are computed by now).
    void logChanged();
    void markersChanged();
    void filterChanged();

private:
    void watchMathChannels();

    LogTable *m_dataLog;
    TTarnComPort *m_comPort1;
    LogState m_state;
    StartupSettings m_startup;
    MathChannels *m_math;
    QList<LogMarker> m_markers;
    RowMask m_filterMask;
    bool m_definitionsChanged = false; // a new list waits for its values
};

// The program-wide data module, or null when none exists.
TDMTarn1 *DMTarn1();

} // namespace tq
