// SPDX-License-Identifier: GPL-3.0-or-later
// Settings file reader: any bytes read as settings or defaults, never a crash. The parsed file
// writes back the same text; a value written is read back as written, with every other line
// kept; the start-up and communication settings read from the bytes as a file give a port
// number or port 1 with its warning.
#include "app/CommsSettings.h"
#include "app/IniFile.h"
#include "app/StartupSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    tq::IniFile ini;
    ini.setText(text);
    const QString written = ini.text();
    tq::IniFile again;
    again.setText(written);
    check(again.text() == written);

    // One-line values from the input itself, and the keys the program reads.
    QString value = text.left(40);
    value.remove(u'\r');
    value.remove(u'\n');
    const QStringList before = written.split(u'\n');
    for (const auto &[section, key] : {std::pair{"COMMS", "Comport"}, std::pair{"comms", "DEVICE"},
                                       std::pair{"APPLICATION", "Temp"}}) {
        const QString s = QString::fromLatin1(section), k = QString::fromLatin1(key);
        (void)ini.readString(s, k, QStringLiteral("def"));
        (void)ini.readInteger(s, k, -1);
        ini.writeString(s, k, value);
        check(ini.contains(s, k));
        check(ini.readString(s, k, QStringLiteral("def")) == value.trimmed() ||
              ini.readString(s, k, QStringLiteral("def")) == value);
    }
    // At most a section header and a key line per written key, never a line lost.
    check(ini.text().split(u'\n').size() <= before.size() + 6);
    check(ini.text().split(u'\n').size() >= before.size());

    // In memory where the system offers it: a disk write per input would set the pace.
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/tq-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/tq-fuzz-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("TARNQUILLO.INI"));
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(f.write(bytes) == bytes.size());
    f.close();
    const tq::StartupSettings s = tq::readStartupSettings(dir.path(), path);
    check(s.warning.isEmpty() || s.comPort == 1);
    (void)tq::readCommsSettings(path);
    return 0;
}
