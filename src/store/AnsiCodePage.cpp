// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AnsiCodePage.h"

#include <QStringDecoder>

#include <array>

namespace tq {

namespace {
// Windows-1252 differs from Latin-1 only in 0x80-0x9F; its five unassigned bytes map to the
// C1 controls of the same value, as Windows itself converts them.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

#ifdef Q_OS_WIN

QString fromAnsi(const char *data, qsizetype size)
{
    // The bytes are read in whatever ANSI code page the system is set to, so the same file can
    // decode differently on two machines when it holds bytes of 0x80 and up.
    QStringDecoder decoder(QStringDecoder::System);
    return decoder.decode(QByteArrayView(data, size));
}

#else

QString fromAnsi(const char *data, qsizetype size)
{
    // The loop below writes all the positions, one character per byte, so the text needs no
    // initial fill.
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        // Byte 0x80 takes table entry 0, U+20AC; byte 0xE9 lies above the table and becomes U+00E9
        // unchanged.
        out[i] = (byte >= 0x80 && byte < 0xA0) ? kHighControls[byte - 0x80] : char16_t(byte);
    }
    return text;
}

#endif

char toAnsiSlow(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // Searches the table backwards: U+0178 sits at index 31 and gives 0x9F. The unassigned bytes
    // survive a round trip, U+0081 giving 0x81 again.
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

void appendAnsi(QByteArray &out, QStringView text)
{
    const qsizetype base = out.size();
    // Grows once to the exact size, which holds because toAnsi gives one byte per UTF-16 unit; a
    // surrogate pair becomes two question marks.
    out.resize(base + text.size());
    char *p = out.data() + base;
    for (QChar c : text)
        *p++ = toAnsi(c.unicode());
}

void appendAnsi(QByteArray &out, const std::u16string &text)
{
    appendAnsi(out, QStringView(text.data(), qsizetype(text.size())));
}

void appendAnsi(std::string &out, const std::u16string &text)
{
    const std::size_t base = out.size();
    out.resize(base + text.size());
    char *p = out.data() + base;
    for (char16_t c : text)
        *p++ = toAnsi(c);
}

QByteArray toAnsi(QStringView text)
{
    QByteArray out;
    appendAnsi(out, text);
    return out;
}

} // namespace tq
