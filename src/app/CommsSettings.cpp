// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommsSettings.h"

#include "app/IniFile.h"

namespace tq {

namespace {
// Moves the communication and display settings between a settings file and a CommsSettings struct.
// Reading starts from the struct's defaults and replaces what the file holds. Writing loads the
// file first, changes its keys in memory and saves the whole, which is how unrelated lines
// survive.
const QString kComms = QStringLiteral("COMMS");
const QString kApplication = QStringLiteral("APPLICATION");
const QString kDevice = QStringLiteral("Device");
const QString kAirFuel = QStringLiteral("AirFuel");
const QString kStoich = QStringLiteral("Stoich");
} // namespace

CommsSettings readCommsSettings(const QString &fileName)
{
    IniFile ini(fileName);
    ini.load();
    CommsSettings s;
    // Each field is passed as its own fallback, so the defaults live only in the struct.
    s.baud = ini.readString(kComms, QStringLiteral("Baud"), s.baud);
    s.comPort = ini.readString(kComms, QStringLiteral("ComPort"), s.comPort);
    s.parity = ini.readString(kComms, QStringLiteral("Parity"), s.parity);
    s.stopBit = ini.readString(kComms, QStringLiteral("Stopbit"), s.stopBit);
    s.dataBits = ini.readString(kComms, QStringLiteral("DataBits"), s.dataBits);
    s.temp = ini.readInteger(kApplication, QStringLiteral("Temp"), s.temp);
    s.press = ini.readInteger(kApplication, QStringLiteral("Press"), s.press);
    // An empty result stands for a key that is absent or blank; the writer tells these two apart
    // with contains().
    s.device = ini.readString(kComms, kDevice, QString());
    s.airFuel = ini.readString(kApplication, kAirFuel, QString());
    s.stoich = ini.readString(kApplication, kStoich, QString());
    return s;
}

bool writeCommsSettings(const QString &fileName, const CommsSettings &settings, QString *error)
{
    IniFile ini(fileName);
    // A file that was there but could not be read is not replaced by one of these keys alone.
    if (QString problem; !ini.load(&problem) && !problem.isEmpty()) {
        // Only a load that fails with a message stops the write; one that fails without a message
        // goes on and the file is written from these keys.
        if (error)
            *error = QStringLiteral("it was not read (%1), so it is not replaced").arg(problem);
        return false;
    }
    ini.writeString(kComms, QStringLiteral("Baud"), settings.baud);
    ini.writeString(kComms, QStringLiteral("Comport"), settings.comPort);
    ini.writeString(kComms, QStringLiteral("Parity"), settings.parity);
    ini.writeString(kComms, QStringLiteral("Stopbit"), settings.stopBit);
    ini.writeString(kComms, QStringLiteral("DataBits"), settings.dataBits);
    ini.writeInteger(kApplication, QStringLiteral("Temp"), settings.temp);
    ini.writeInteger(kApplication, QStringLiteral("Press"), settings.press);
    // An empty device is still written when the key exists, since otherwise a cleared device would
    // keep its old value in the file and return at the next read. The same holds for the two
    // air/fuel keys below.
    if (!settings.device.isEmpty() || ini.contains(kComms, kDevice))
        ini.writeString(kComms, kDevice, settings.device);
    if (!settings.airFuel.isEmpty() || ini.contains(kApplication, kAirFuel))
        ini.writeString(kApplication, kAirFuel, settings.airFuel);
    if (!settings.stoich.isEmpty() || ini.contains(kApplication, kStoich))
        ini.writeString(kApplication, kStoich, settings.stoich);
    // Nothing reaches the disk before this call, and its result is the caller's only sign that the
    // settings were stored.
    return ini.save(error);
}

} // namespace tq
