// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DerivedLog.h"

#include "analysis/MathChannels.h"
#include "analysis/RowFilter.h"
#include "store/LogTable.h"

#include <vector>

namespace tq {

void derivedLog(const LogTable &log, const MathChannels &m, const RowMask *maskOrNull,
                LogTable &out)
{
    const RowMask all;
    const RowMask &mask = maskOrNull ? *maskOrNull : all;
    QList<FieldDef> fields = log.fields();
    for (const MathChannel &c : m.definitions()) {
        FieldDef f;
        f.name = c.name;
        f.type = FieldType::Float;
        f.displayFormat = c.pattern;
        f.readOnly = true;
        f.kind = FieldKind::Calculated;
        fields << f;
    }
    out.setFields(fields);
    out.open();
    const int logFields = log.fieldCount();
    std::vector<LogTable::CellValue> cells(static_cast<std::size_t>(fields.size()));
    out.disableControls();
    for (qsizetype row = 0; row < log.recordCount(); ++row) {
        if (!mask.passes(row))
            continue;
        for (int f = 0; f < logFields; ++f) {
            LogTable::CellValue &c = cells[std::size_t(f)];
            c.null = log.isNull(row, f);
            const StorageClass storage = log.field(f).storage();
            if (storage == StorageClass::Double)
                c.f = log.floatValue(row, f);
            else if (storage == StorageClass::Bool)
                c.i = log.boolValue(row, f) ? 1 : 0;
            else if (storage != StorageClass::String)
                c.i = log.intValue(row, f);
        }
        for (int i = 0; i < m.mathCount(); ++i) {
            LogTable::CellValue &c = cells[std::size_t(logFields + i)];
            c.f = m.mathValue(row, i);
            c.null = isNullValue(c.f);
        }
        const qsizetype copy = out.appendRow(cells);
        for (int f = 0; f < logFields; ++f)
            if (log.field(f).storage() == StorageClass::String && !log.isNull(row, f))
                out.setString(copy, f, log.stringValue(row, f));
    }
    out.post();
    out.enableControls();
}

} // namespace tq
