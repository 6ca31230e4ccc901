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

// Where the settings file lives: beside the executable, or in the per-user configuration
// folder when the executable's folder cannot be written (an installed program).
QString settingsFileNameFor(const QString &programFolder);

// Reads the start-up values. A missing file gives every default and creates nothing; a port
// number that is not a whole number gives port 1 and a warning, and the other values are
// still read.
StartupSettings readStartupSettings(const QString &programFolder,
                                    const QString &settingsFileName);

} // namespace tq
