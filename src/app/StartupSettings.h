#pragma once

#include <QString>

namespace tq {

inline constexpr auto kSettingsFileBaseName = "TARNQUILLO.INI";

// The values read once at start from the settings file.
struct StartupSettings {
    QString programFolder;    // folder of the executable, no trailing separator
    QString settingsFileName; // the settings file the program reads and the setup window writes
    int comPort = 1;          // COMMS/Comport
    QString device;           // COMMS/Device: a serial device path that overrides the port
    int temperatureUnit = 0;  // APPLICATION/Temp
    int pressureUnit = 0;     // APPLICATION/Press
    QString warning;          // one message to show the user once, empty when all was well
};

// Which settings file the program uses: the per-user one (in the configuration folder) once it
// exists; else the one beside the executable when it exists or its folder can be written; else
// the per-user one.
QString settingsFileNameFor(const QString &programFolder);

// Where a save of that file goes: the file itself when its folder can be written (or does not
// exist yet), else the per-user file - which then wins at the next start.
QString settingsSaveFileName(const QString &settingsFileName);

// Reads the start-up values. A missing file gives every default and creates nothing; a port
// number that is not a whole number gives port 1 and a warning, and the other values are
// still read.
StartupSettings readStartupSettings(const QString &programFolder,
                                    const QString &settingsFileName);

} // namespace tq
