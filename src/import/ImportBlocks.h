// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/OrderedWork.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tq {

// One block of whole lines of a text log and what a worker thread made of them.
struct ImportBlock {
    // A delimited file's bytes are converted in blocks of about this size.
    static constexpr qsizetype kBytes = qsizetype(1) << 20;

    const char *begin = nullptr;
    const char *end = nullptr;
    // A row is a word of null bits (bit f: field f is null) and a word per field: the double's
    // bits, or the integer. A third of the CellValues' size: the reader reads them back.
    std::vector<std::uint64_t> values;
    // The markers' notes of the block's rows: (row within the block, note), in row order.
    std::vector<std::pair<qsizetype, QString>> notes;
    qint64 lines = 0;             // lines read, blank ones included
    const char *failed = nullptr; // the first line that did not read (none: null)
    const char *failedEnd = nullptr;
};

// The blocks are converted on worker threads, a few ahead of the reader; a block's buffer is
// used again by a later block (fresh memory for every block would fault its pages in again).
class ImportBlockQueue : public OrderedWork<ImportBlock> {
public:
    ImportBlockQueue(std::vector<ImportBlock> &blocks, std::function<void(ImportBlock &)> convert)
        : OrderedWork(blocks, std::move(convert), [](ImportBlock &from, ImportBlock &to) {
              from.values.clear();
              to.values = std::move(from.values);
          })
    {
    }
};

} // namespace tq
