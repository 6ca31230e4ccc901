// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/DBF.h"

#include "common/FormatPattern.h"
#include "export/VExportStream.h"
#include "store/AnsiCodePage.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tq {

TDBF::TDBF(TVExportStream &stream, QDate date) : m_stream(stream), m_date(date) {}

void TDBF::AddDescriptor(QStringView name, char type, int length, int decimals) {
    Descriptor d;
    // Upper-casing can lengthen a name (sharp s, ligatures): cut only the encoded bytes.
    const QByteArray n = toAnsi(name.toString().toUpper()).left(10);
    std::memcpy(d.name, n.constData(), std::size_t(n.size()));
    d.type = type;
    d.position = quint32(recordLength() - 1);
    d.length = quint8(length);
    d.decimals = quint8(decimals);
    m_fields.push_back(d);
}

int TDBF::recordLength() const {
    int len = 1;
    for (const Descriptor &d : m_fields)
        len += d.length;
    return len;
}

void TDBF::WriteHeader(quint32 initialCount) {
    m_headerPos = m_stream.position();
    m_count = 0;
    char h[32] = {};
    h[0] = 0x03;
    h[1] = char((m_date.year() - 1900) & 0xFF);
    h[2] = char(m_date.month());
    h[3] = char(m_date.day());
    for (int i = 0; i < 4; ++i)
        h[4 + i] = char(initialCount >> (8 * i));
    const int hl = headerLength();
    const int rl = recordLength();
    h[8] = char(hl);
    h[9] = char(hl >> 8);
    h[10] = char(rl);
    h[11] = char(rl >> 8);
    QByteArray &b = m_stream.buffer();
    b.append(h, 32);
    for (const Descriptor &d : m_fields) {
        char f[32] = {};
        std::memcpy(f, d.name, 10);
        f[11] = d.type;
        for (int i = 0; i < 4; ++i)
            f[12 + i] = char(d.position >> (8 * i));
        f[16] = char(d.length);
        f[17] = char(d.decimals);
        b.append(f, 32);
    }
    b.append(char(0x0D));
    m_stream.maybeFlush();
}

void TDBF::appendBlankRecords(QByteArray &out, qsizetype count) const {
    out.append(count * recordLength(), ' ');
}

void TDBF::AppendRecord(QByteArrayView record) {
    m_stream.buffer().append(record);
    ++m_count;
}

void TDBF::SetNumber(char *record, int index, const char *text, int n) const {
    if (n <= 0)
        return;
    char num[64];
    n = std::min(n, 60);
    std::memcpy(num, text, std::size_t(n));
    placeNumber(record, index, num, fitNumber(index, num, n));
}

int TDBF::fitNumber(int index, char *text, int n) const {
    return n <= 0 ? 0 : fitNumberText(text, n, m_fields[std::size_t(index)].length);
}

void TDBF::SetValue(char *record, int index, QStringView text) const {
    const Descriptor &d = m_fields[std::size_t(index)];
    if (d.type == 'N') {
        char num[64];
        int n = 0;
        for (QChar c : text.left(60))
            num[n++] = toAnsi(c.unicode());
        SetNumber(record, index, num, n);
        return;
    }
    char *at = field(record, index);
    if (text.isEmpty())
        return;
    switch (d.type) {
    case 'C': {
        const QByteArray bytes = toAnsi(text.left(d.length));
        std::memcpy(at, bytes.constData(), std::size_t(bytes.size()));
        break;
    }
    case 'D': {
        // The writer hands dates over as "yyyymmdd" already; anything else is read as a date.
        QDate date = QDate::fromString(text.toString(), QStringLiteral("yyyyMMdd"));
        if (!date.isValid())
            date = QLocale().toDate(text.toString(), QLocale::ShortFormat);
        if (date.isValid()) {
            const QByteArray s = date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
            if (s.size() == 8)
                std::memcpy(at, s.constData(), 8);
        }
        break;
    }
    case 'L': {
        const QString upper = text.toString().toUpper();
        at[0] = upper.contains(u"TRUE") ? 'T' : upper.contains(u"FALSE") ? 'F' : ' ';
        break;
    }
    default:
        break;
    }
}

void TDBF::WriteEnd() {
    m_stream.WriteBytes(QByteArrayView("\x1A", 1));
}

void TDBF::UpdateRecordCount() {
    const qint64 flushed = m_stream.position() - m_stream.buffer().size();
    if (!m_stream.canRewrite() && flushed > m_headerPos + 4)
        return; // already sent; the header keeps the count it started with
    char c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = char(m_count >> (8 * i));
    m_stream.WriteAt(m_headerPos + 4, QByteArrayView(c, 4));
}

int fitNumberText(char *text, int n, int length) {
    // A text of digits, sign and point needs no reading: it fits, or it is cut at the right;
    // only "nan", "inf" and exponents need the number itself (most numbers take this path).
    bool plain = true;
    const char *point = nullptr;
    for (int i = 0; i < n && plain; ++i) {
        const char c = text[i];
        if (c == '.' && !point)
            point = text + i;
        else
            plain = (c >= '0' && c <= '9') || c == '-' || c == '+';
    }
    if (plain && n <= length)
        return n;
    if (plain && point && point - text <= length) {
        n = length;
        if (text[n - 1] == '.')
            --n;
        return n;
    }
    double v = 0;
    const auto parsed = std::from_chars(text, text + n, v);
    // No dBASE reader takes "nan" or "inf" for a number: such a value is a blank field.
    if (parsed.ec == std::errc() && !std::isfinite(v))
        return 0;
    if (n <= length)
        return n;
    const char *dot = static_cast<const char *>(std::memchr(text, '.', std::size_t(n)));
    const char *e = static_cast<const char *>(std::memchr(text, 'e', std::size_t(n)));
    if (dot && !e && dot - text <= length) {
        n = length;
        if (text[n - 1] == '.')
            --n;
        return n;
    }
    if (parsed.ec == std::errc::result_out_of_range && e && e + 1 < text + n && e[1] != '-') {
        // A 15-digit text can round past the largest double: it stands for the largest.
        v = std::copysign(std::numeric_limits<double>::max(), text[0] == '-' ? -1.0 : 1.0);
    } else if (parsed.ec != std::errc()) {
        std::memset(text, '*', std::size_t(length));
        return length;
    }
    // Exponent form with the mantissa cut, not rounded: the text never grows past the value,
    // so it reads back as a finite number.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char *exp = static_cast<const char *>(std::memchr(buf, 'e', std::size_t(r.ptr - buf)));
    const int expLength = int(r.ptr - exp);
    int mantissa = std::min(int(exp - buf), length - expLength);
    if (mantissa > 0 && buf[mantissa - 1] == '.')
        --mantissa;
    if (mantissa <= 0 || !std::isdigit(static_cast<unsigned char>(buf[mantissa - 1]))) {
        std::memset(text, '*', std::size_t(length));
        return length;
    }
    std::memcpy(text, buf, std::size_t(mantissa));
    std::memcpy(text + mantissa, exp, std::size_t(expLength));
    return mantissa + expLength;
}

} // namespace tq
