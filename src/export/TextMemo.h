// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace tq {

// The texts of a column's recent values, by the bits of the value. A log's channels come from
// the ECU's bytes through fixed scales, so a few hundred values make up most of a column: a
// writer makes each value's text once instead of on every row. Direct-mapped: a value whose slot
// is taken by another is simply made again.
class TextMemo {
public:
    static constexpr std::size_t MaxText = 22;

    // The text kept for `key`, or false.
    bool find(quint64 key, std::string_view &text) const {
        const Slot &s = m_slots[slot(key)];
        if (s.length == Empty || s.key != key)
            return false;
        text = std::string_view(s.text, s.length);
        return true;
    }
    // Keeps `text` for `key` (a longer text than MaxText is not kept).
    void put(quint64 key, std::string_view text) {
        if (text.size() > MaxText)
            return;
        Slot &s = m_slots[slot(key)];
        s.key = key;
        s.length = quint8(text.size());
        std::memcpy(s.text, text.data(), text.size());
    }

    // A new id for a walk over a table's rows: memos of other walks are not used for it.
    static quint64 newWalk();
    // The calling thread's memos for `walk`, one a column (`columns` of them), empty when the
    // thread asks for this walk the first time. Each worker thread keeps its own.
    static std::vector<TextMemo> &forWalk(quint64 walk, int columns);

private:
    static constexpr quint8 Empty = 0xFF;
    static constexpr int Bits = 9;
    static std::size_t slot(quint64 key) {
        return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - Bits));
    }
    struct Slot {
        quint64 key = 0;
        quint8 length = Empty;
        char text[MaxText + 1];
    };
    std::array<Slot, std::size_t(1) << Bits> m_slots{};
};

} // namespace tq
