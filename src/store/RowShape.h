// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The search for a row boundary in a .TLG row list, for a reader that starts in the middle of
// one (the log read in pieces).
#include "store/DataLogTags.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <vector>

namespace tq::tlg {

// Checks that bytes are rows, strictly: the forms a writer uses and nothing else (a null flag
// other than true or false is refused here, though a read takes it as false). Only the search
// for a row boundary uses it; what it accepts is read again in earnest and checked to join.
class RowShape {
public:
    RowShape(const std::vector<ValueKind> &kinds, bool nullFlags)
        : m_kinds(kinds), m_nullFlags(nullFlags)
    {
    }

    // Moves p past one row (list, status, values, older versions, end); false when the bytes
    // up to e are not one.
    bool row(const std::uint8_t *&p, const std::uint8_t *e) const
    {
        if (p >= e || *p != ListBegin)
            return false;
        ++p;
        if (!integer(p, e) || !values(p, e))
            return false;
        for (;;) {
            if (p >= e)
                return false;
            if (*p == EndOfList) {
                ++p;
                return true;
            }
            if (!integer(p, e) || !values(p, e))
                return false;
        }
    }

private:
    static bool skip(const std::uint8_t *&p, const std::uint8_t *e, std::ptrdiff_t n)
    {
        if (e - p < n)
            return false;
        p += n;
        return true;
    }
    static bool integer(const std::uint8_t *&p, const std::uint8_t *e)
    {
        if (p >= e)
            return false;
        switch (*p) {
        case Int8:
            return skip(p, e, 2);
        case Int16:
            return skip(p, e, 3);
        case Int32:
            return skip(p, e, 5);
        default:
            return false;
        }
    }
    static bool number(const std::uint8_t *&p, const std::uint8_t *e)
    {
        if (p >= e)
            return false;
        switch (*p) {
        case Extended:
            return skip(p, e, 11);
        case Int64:
            return skip(p, e, 9);
        default:
            return false;
        }
    }
    static bool text(const std::uint8_t *&p, const std::uint8_t *e)
    {
        if (e - p < 2)
            return false;
        switch (*p) {
        case ShortString:
            return skip(p, e, 2 + std::ptrdiff_t(p[1]));
        case LongString:
        case Utf8String:
        case WideString: {
            if (e - p < 5)
                return false;
            const quint64 n = qFromLittleEndian<quint32>(p + 1) * (*p == WideString ? 2u : 1u);
            if (n > quint64(e - p - 5))
                return false;
            return skip(p, e, 5 + std::ptrdiff_t(n));
        }
        default:
            return false;
        }
    }
    bool values(const std::uint8_t *&p, const std::uint8_t *e) const
    {
        for (ValueKind kind : m_kinds) {
            if (m_nullFlags) {
                if (p >= e || (*p != True && *p != False))
                    return false;
                if (*p++ == True)
                    continue;
            }
            bool ok = false;
            switch (kind) {
            case ValueKind::Integer:
                ok = integer(p, e);
                break;
            case ValueKind::Boolean:
                ok = p < e && (*p == True || *p == False) && skip(p, e, 1);
                break;
            case ValueKind::Float:
            case ValueKind::LargeInt:
            case ValueKind::Currency:
            case ValueKind::DateTime:
                ok = number(p, e);
                break;
            case ValueKind::Text:
                ok = text(p, e);
                break;
            }
            if (!ok)
                return false;
        }
        return true;
    }

    const std::vector<ValueKind> &m_kinds;
    const bool m_nullFlags;
};

// Rows that must read strictly from a place for it to count as a row boundary; a false start
// inside the values fails within a row or two.
constexpr int kProbeRows = 8;
// Bytes read at a cut to search for the first boundary after it.
constexpr qint64 kProbeWindow = 64 << 10;

// The first row boundary in bytes[0, limit) that kProbeRows rows follow strictly, or after
// which fewer rows end the list as the file's last byte (`atFileEnd`: the bytes end with the
// file); -1 when there is none.
qsizetype findRowStart(const QByteArray &bytes, qsizetype limit, bool atFileEnd,
                       const RowShape &shape);

// The average bytes of the rows that read strictly from `at` in the window; 0 when none does.
double averageRowBytes(const QByteArray &bytes, qsizetype at, const RowShape &shape);

} // namespace tq::tlg
