// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/LogDownload.h"
#include "app/StartupSettings.h"

#include <QObject>

#include <memory>

namespace tq {

class LogTable;
class SerialPortLayer;
class TTarnComPort;

inline constexpr auto kApplicationTitle = "Brava 3 Data logger";

// The data module: owns the log table and the ECU link for the whole run and holds the values
// read at start. The one program-wide instance is reached through DMTarn1().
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

    // Puts the link on another serial line after the setup window changed it: closes the port,
    // sets the port number and device (empty = use the number) and opens it again. False with
    // the reason when the new line cannot be opened (the link is then closed). The caller runs
    // the status query afterwards.
    [[nodiscard]] bool reopenLink(int port, const QString &device, QString *error = nullptr);

private:
    LogTable *m_dataLog;
    TTarnComPort *m_comPort1;
    LogState m_state;
    StartupSettings m_startup;
};

// The program-wide data module, or null when none exists.
TDMTarn1 *DMTarn1();

} // namespace tq
