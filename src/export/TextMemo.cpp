// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/TextMemo.h"

#include <atomic>

namespace tq {

// Numbers walks from 1 up and gives each thread one set of memos, emptied when the walk or the
// column count changes.
quint64 TextMemo::newWalk() {
    static std::atomic<quint64> last{0};
    return ++last;
}

std::vector<TextMemo> &TextMemo::forWalk(quint64 walk, int columns) {
    // Zero matches no id from newWalk.
    thread_local quint64 current = 0;
    thread_local std::vector<TextMemo> memos;
    if (current != walk || memos.size() != std::size_t(columns)) {
        current = walk;
        memos.assign(std::size_t(columns), TextMemo{});
    }
    return memos;
}

} // namespace tq
