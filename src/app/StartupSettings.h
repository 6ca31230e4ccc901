// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/AirFuel.h"

#include <QString>

#include <functional>

namespace tq {

inline constexpr auto kSettingsFileBaseName = "TARNQUILLO.INI";

// The values read once at start from the settings file.
struct StartupSettings {
    QString programFolder;    // folder of the executable, no trailing separator
    QString settingsFileName; // the settings file the program reads
    QString saveFileName;     // where the setup window writes (the same unless it is read-only)
    int comPort = 1;          // COMMS/Comport
    QString device;           // COMMS/Device: a serial device path that overrides the port
    int temperatureUnit = 0;  // APPLICATION/Temp
    int pressureUnit = 0;     // APPLICATION/Press
    AirFuelDisplay airFuel;   // APPLICATION/AirFuel and Stoich
    QString warning;          // one message to show the user once, empty when all was well
};

// Where the settings are read from and where a save goes.
struct SettingsFiles {
    QString read;
    QString save;
};

// A per-user file (in userFolder), once it exists, wins for reading and saving. Otherwise the
// file beside the executable is read when it exists, and a save goes beside the executable
// when its folder is writable, else to the per-user folder (an installed program); reading
// then follows the save. `folderWritable` decides writability (injectable for tests).
SettingsFiles settingsFilesFor(const QString &programFolder, const QString &userFolder,
                               const std::function<bool(const QString &folder)> &folderWritable);
// The same with the per-user configuration folder and the folder's real rights.
SettingsFiles settingsFilesFor(const QString &programFolder);
// The file to read.
QString settingsFileNameFor(const QString &programFolder);

// Where a save of that file goes: the file itself when its folder can be written (or does not
// exist yet), else the per-user file - which then wins at the next start.
QString settingsSaveFileName(const QString &settingsFileName);

// Reads the start-up values. A missing file gives every default and creates nothing; a file
// that is there but cannot be read gives every default and a warning that says why; a port
// number that is not a whole number gives port 1 and a warning, and the other values are
// still read.
StartupSettings readStartupSettings(const QString &programFolder, const QString &settingsFileName);

// The warning for a settings file the user named (--settings) that does not exist, or empty.
QString namedSettingsFileWarning(const QString &settingsFileName);

} // namespace tq
