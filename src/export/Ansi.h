#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <string>

namespace tq {

// Text in export files is written in the "ANSI code page", Windows-1252: one byte per
// character, '?' for characters it cannot hold. One byte per character also means the text's
// length in bytes equals its length in characters, which the fixed-width writer relies on.
char toAnsiSlow(char16_t c);
inline char toAnsi(char16_t c) {
    return c < 0x80 ? char(c) : toAnsiSlow(c);
}
void appendAnsi(QByteArray &out, QStringView text);
void appendAnsi(QByteArray &out, const std::u16string &text);
QByteArray toAnsi(QStringView text);

} // namespace tq
