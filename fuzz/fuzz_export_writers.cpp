// SPDX-License-Identifier: GPL-3.0-or-later
// Export writers: a table read from any log file bytes is exported by each writer (Excel,
// fixed-width text, CSV, dBASE, log viewer text) with the dialog's defaults, into memory. Each
// writer finishes or refuses with an ExportError, never a crash; a dBASE table holds the record
// count and the size its header gives, and an Excel sheet ends with its end record.
#include "export/ExportError.h"
#include "export/ExportSettings.h"
#include "export/VExport.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QBuffer>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    tq::LogTable table;
    if (!tq::DataLogData().load(table, in).ok())
        return 0;
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const tq::ExportSettings settings(locale);
    for (const tq::ExportKind kind : tq::kExportKinds) {
        const auto writer = tq::createExportWriter(kind, locale);
        tq::applyExportSettings(*writer, kind, settings, &table, QString());
        QByteArray out;
        QBuffer device(&out);
        device.open(QIODevice::WriteOnly);
        try {
            check(writer->Execute(device));
        } catch (const tq::ExportError &) {
            continue; // a refusal (too many rows for Excel) is an answer
        }
        if (kind == tq::ExportKind::DBF && out.size() >= 12) {
            const auto *p = reinterpret_cast<const uchar *>(out.constData());
            const quint32 records = qFromLittleEndian<quint32>(p + 4);
            const quint16 headerBytes = qFromLittleEndian<quint16>(p + 8);
            const quint16 recordBytes = qFromLittleEndian<quint16>(p + 10);
            check(qint64(records) == table.recordCount());
            check(out.size() == qint64(headerBytes) + qint64(records) * recordBytes + 1);
        }
        if (kind == tq::ExportKind::Excel)
            check(out.endsWith(QByteArray("\x0a\x00\x00\x00", 4)));
    }
    return 0;
}
