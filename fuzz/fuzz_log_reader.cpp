// SPDX-License-Identifier: GPL-3.0-or-later
// Log file reader: any bytes end in a table or a message, never in a crash; a table that was
// read is saved, read again and saved again, and both saves must be the same bytes.
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray saved(const tq::LogTable &table) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (!tq::DataLogData().save(table, out).ok())
        std::abort();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    tq::LogTable table;
    if (!tq::DataLogData().load(table, in).ok())
        return 0;
    const QByteArray first = saved(table);
    QBuffer again(const_cast<QByteArray *>(&first));
    again.open(QIODevice::ReadOnly);
    tq::LogTable back;
    if (!tq::DataLogData().load(back, again).ok())
        std::abort(); // a file of our own writing must read back
    if (back.recordCount() != table.recordCount() || saved(back) != first)
        std::abort(); // not the same rows
    return 0;
}
