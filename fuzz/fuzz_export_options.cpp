// SPDX-License-Identifier: GPL-3.0-or-later
// Export options file: any bytes are read as options or refused with a message, never a crash,
// and a refusal leaves the options as they were. Options read are in their ranges, save and read
// back the same, and an Excel sheet written with them ends with its end record.
#include "export/ExportError.h"
#include "export/ExportOptionsFile.h"
#include "export/ExportSettings.h"
#include "export/VExport.h"
#include "store/LogTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool sameSettings(const tq::ExportSettings &a, const tq::ExportSettings &b)
{
    return a.showFile == b.showFile && a.captions == b.captions && a.pageHeader == b.pageHeader &&
           a.pageFooter == b.pageFooter && a.defaultFont == b.defaultFont &&
           a.rowHeaderFont == b.rowHeaderFont && a.exportedFields == b.exportedFields &&
           a.integerFormat == b.integerFormat && a.floatFormat == b.floatFormat &&
           a.dateFormat == b.dateFormat && a.timeFormat == b.timeFormat &&
           a.dateTimeFormat == b.dateTimeFormat && a.currencyFormat == b.currencyFormat &&
           a.userFormats == b.userFormats && a.header == b.header && a.footer == b.footer;
}

bool fontInRange(const tq::TExcelFont &f)
{
    return f.size >= 1 && f.size <= tq::kMaxFontSize && (!f.color || *f.color <= 0xFFFFFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // In memory where the system offers it: a disk write per input would set the pace.
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/tq-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/tq-fuzz-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("options.json"));
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    f.close();

    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    tq::ExportOptions options{tq::ExportKind::Excel, tq::ExportSettings(locale)};
    const tq::ExportOptions before = options;
    QString error;
    if (!tq::loadExportOptions(path, options, &error)) {
        check(!error.isEmpty());
        check(options.kind == before.kind && sameSettings(options.settings, before.settings));
        return 0;
    }
    check(fontInRange(options.settings.defaultFont));
    check(fontInRange(options.settings.rowHeaderFont));

    const QString copy = dir.filePath(QStringLiteral("copy.json"));
    check(tq::saveExportOptions(copy, options, &error));
    tq::ExportOptions again{tq::ExportKind::Excel, tq::ExportSettings(locale)};
    check(tq::loadExportOptions(copy, again, &error));
    check(again.kind == options.kind && sameSettings(again.settings, options.settings));

    // Two rows through the worksheet writer with these options: fonts, page texts, formats.
    static tq::LogTable *table = [] {
        auto *t = new tq::LogTable;
        for (int i = 0; i < 2; ++i) {
            const auto r = t->insert();
            t->setInt(r, tq::LogTable::RecordNumber, i + 1);
            t->setFloat(r, tq::LogTable::LogTime, 0.2 * (i + 1));
            t->setInt(r, tq::LogTable::RPM, 1500 + i);
        }
        t->post();
        return t;
    }();
    const auto writer = tq::createExportWriter(tq::ExportKind::Excel, locale);
    tq::applyExportSettings(*writer, tq::ExportKind::Excel, options.settings, table, QString());
    QByteArray out;
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly);
    try {
        check(writer->Execute(device));
        check(out.endsWith(QByteArray("\x0a\x00\x00\x00", 4)));
    } catch (const tq::ExportError &) {
        // a refusal (too many formats for the sheet) is an answer
    }
    return 0;
}
