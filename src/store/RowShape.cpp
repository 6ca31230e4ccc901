// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/RowShape.h"

#include <algorithm>

namespace tq::tlg {

// Tries each offset below `limit` where a list opens with an Int8, Int16 or Int32, and accepts the
// first from which up to kProbeRows rows parse in succession, since those two bytes can also occur
// inside a value. Returns -1 when no offset passes.
qsizetype findRowStart(const QByteArray &bytes, qsizetype limit, bool atFileEnd,
                       const RowShape &shape)
{
    const auto *d = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const std::uint8_t *const e = d + bytes.size();
    for (qsizetype c = 0; c < std::min(limit, bytes.size()); ++c) {
        if (d[c] != ListBegin || c + 1 >= bytes.size() ||
            (d[c + 1] != Int8 && d[c + 1] != Int16 && d[c + 1] != Int32))
            continue;
        const std::uint8_t *p = d + c;
        bool ok = true;
        for (int r = 0; r < kProbeRows && ok; ++r) {
            ok = shape.row(p, e);
            // An end-of-list byte after a row counts only as the last byte of the file; anywhere
            // else it rejects the candidate.
            if (ok && p < e && *p == EndOfList) {
                ok = atFileEnd && p + 1 == e;
                break;
            }
        }
        if (ok)
            return c;
    }
    return -1;
}

// Averages up to 64 rows parsed from `at`, stopping early at one that fails: 3 rows over 120 bytes
// give 40.0. Returns 0.0 if the first fails, so check before dividing by it.
double averageRowBytes(const QByteArray &bytes, qsizetype at, const RowShape &shape)
{
    const auto *d = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const std::uint8_t *p = d + at;
    int rows = 0;
    for (; rows < 64 && shape.row(p, d + bytes.size()); ++rows) {
    }
    return rows > 0 ? double(p - (d + at)) / rows : 0.0;
}

} // namespace tq::tlg
