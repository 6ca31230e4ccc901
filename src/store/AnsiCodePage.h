// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <string>

namespace tq {

// Text in the "ANSI code page" of log files and export files: Windows-1252, one byte per
// character (on Windows, log files are read in the system's ANSI code page).

// Decodes log-file text.
QString fromAnsi(const char *data, qsizetype size);

// Encodes a character, '?' for one the code page cannot hold. One byte per character also
// means a text's length in bytes equals its length in characters, which the fixed-width
// export relies on.
char toAnsiSlow(char16_t c);
inline char toAnsi(char16_t c)
{
    return c < 0x80 ? char(c) : toAnsiSlow(c);
}
void appendAnsi(QByteArray &out, QStringView text);
void appendAnsi(QByteArray &out, const std::u16string &text);
void appendAnsi(std::string &out, const std::u16string &text);
QByteArray toAnsi(QStringView text);

} // namespace tq
