// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tq {

// The settings the setup window edits, as the settings file holds them. The five COMMS values
// are kept as the file's text (a value no list offers, such as port 16, survives a save); only
// the port number (or the device) is used by the link, the rest is shown and stored.
struct CommsSettings {
    QString baud = QStringLiteral("9600");
    QString comPort = QStringLiteral("1");
    QString parity = QStringLiteral("pNone");
    QString stopBit = QStringLiteral("1");
    QString dataBits = QStringLiteral("8");
    int temp = 0;   // APPLICATION/Temp
    int press = 0;  // APPLICATION/Press
    QString device; // COMMS/Device: a serial device path used instead of the port number
    // APPLICATION/AirFuel and APPLICATION/Stoich: the showing of the air/fuel channels. Empty
    // when the file lacks them; then they are written only once lambda is chosen.
    QString airFuel;
    QString stoich;
};

// Reads the file; a missing file or key gives the default above.
CommsSettings readCommsSettings(const QString &fileName);

// Writes Baud, Comport, Parity, Stopbit, DataBits, Temp and Press in that order, then Device,
// AirFuel and Stoich (each only when set or already in the file), through a temporary file
// renamed over the old one.
// Other lines of the file are kept. On failure error says why and the old file is intact.
[[nodiscard]] bool writeCommsSettings(const QString &fileName, const CommsSettings &settings,
                                      QString *error = nullptr);

} // namespace tq
