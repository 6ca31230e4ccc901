// SPDX-License-Identifier: GPL-3.0-or-later
// Text log import (CSV, tab-separated, log-viewer text, fixed-width text) with a mapping: any
// bytes end in a table or one message, never in a crash; a failed read leaves the table as it
// was, a message quotes no more than a short piece of a cell, and a read gives rows.
//
// The first byte picks what the user would change in the dialog: bits 0-1 the separator (0 the
// guess, 1 comma, 2 tab, 3 fixed-width columns), bit 2 no captions, bit 3 a decimal comma, bit 4
// a mapping text (the bytes up to the first line feed), bit 5 milliseconds for column 1 and
// lambda for column 2, bit 6 a row rate of 0.5 rows/s.
#include "import/LogImport.h"
#include "store/LogTable.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString mapping;
    if (flags & 0x10) {
        const qsizetype nl = bytes.indexOf('\n');
        mapping = QString::fromUtf8(bytes.left(nl < 0 ? bytes.size() : nl));
        bytes = nl < 0 ? QByteArray() : bytes.mid(nl + 1);
    }
    tq::LogImport import;
    import.setDerivedNames({QStringLiteral("Lam")});
    if (flags & 0x40)
        import.setRowRate(0.5);
    if (!import.setData(bytes)) {
        check(!import.error().message.isEmpty());
        return 0;
    }
    if (const int separator = flags & 3; separator != 0 || (flags & 0x0C)) {
        tq::LogImportFormat format = import.format();
        if (separator == 3) {
            format.layout = tq::LogImportFormat::Layout::FixedWidth;
        } else if (separator != 0) {
            format.layout = tq::LogImportFormat::Layout::Delimited;
            format.delimiter = separator == 1 ? ',' : '\t';
        }
        if (flags & 4)
            format.hasHeader = false;
        if (flags & 8)
            format.decimalPoint = ',';
        import.setFormat(format);
    }
    check(import.mapping().size() == import.columnCount());
    check(import.columnCount() <= tq::LogImport::kMaxColumns);
    for (const QStringList &row : import.preview(20))
        check(row.size() <= import.columnCount());
    (void)import.notes();
    QString error;
    if (!mapping.isEmpty() && !import.applyMappingText(mapping, &error))
        check(!error.isEmpty());
    if (flags & 0x20) {
        import.setColumnUnit(0, tq::ColumnUnit::Milliseconds);
        import.setColumnUnit(1, tq::ColumnUnit::Lambda);
    }
    (void)import.notes();

    tq::LogTable table;
    const qsizetype row = table.insert();
    table.setInt(row, tq::LogTable::RPM, 4321);
    table.post();
    if (!import.read(table)) {
        const QString &message = import.error().message;
        check(!message.isEmpty());
        check(message.size() < 2000);
        check(table.recordCount() == 1 && table.intValue(0, tq::LogTable::RPM) == 4321);
        return 0;
    }
    check(table.recordCount() > 0);
    for (const tq::LogMarker &m : import.markers())
        check(!m.note.isEmpty());
    return 0;
}
