/*
 * Converts UTF-16 text to Windows-1252 bytes. The string forms share one loop that calls the
 * inline toAnsi for each code unit, which leaves non-ASCII ones to a table search.
 */
#include "export/Ansi.h"

namespace tq {

namespace {
// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

char toAnsiSlow(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i) {
        // The euro sign U+20AC matches entry 0 and becomes 0x80.
        if (kHigh[i] == c && c != 0)
            return char(0x80 + i);
    }
    return '?';
}

void appendAnsi(QByteArray &out, QStringView text) {
    const qsizetype base = out.size();
    // Grown once, one byte per code unit, so a surrogate pair becomes two question marks.
    out.resize(base + text.size());
    char *p = out.data() + base;
    for (QChar c : text)
        *p++ = toAnsi(c.unicode());
}

void appendAnsi(QByteArray &out, const std::u16string &text) {
    appendAnsi(out, QStringView(text.data(), qsizetype(text.size())));
}

QByteArray toAnsi(QStringView text) {
    QByteArray out;
    appendAnsi(out, text);
    return out;
}

} // namespace tq
