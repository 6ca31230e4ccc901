// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/VDBFExport.h"

#include "common/FormatPattern.h"
#include "export/DBF.h"
#include "export/TextMemo.h"
#include "export/VExportStream.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace tq {

namespace {

// Writes the exported columns as a dBASE table. Each field type is mapped to a column letter,
// length and decimals, which WriteBody declares before it writes the header. Runs of rows are then
// formatted as blank fixed-length records that writeColumns fills column by column, and the
// finished records are appended in order. The position of a field in m_columns is also its
// descriptor index and its memo index, so the three must be built in step. The record count is
// settled last, for a stopped export as well.
struct DbfType {
    char letter;
    int length;
    int decimals;
};

DbfType dbfType(const FieldDef &f) {
    switch (f.type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
        // The length is capped at 254: a size of 254 is kept, and 255 becomes 254.
        return {'C', f.size + 1 <= 255 ? f.size : 254, 0};
    case FieldType::SmallInt:
        // The integer lengths hold the longest value with its sign: -32768 takes 6 characters,
        // -2147483648 takes 11 and 65535 takes 5.
        return {'N', 6, 0};
    case FieldType::Integer:
    case FieldType::AutoInc:
        return {'N', 11, 0};
    case FieldType::Word:
        return {'N', 5, 0};
    case FieldType::Boolean:
        return {'L', 1, 0};
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        return {'N', 15, 4};
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return {'D', 8, 0};
    default:
        // LargeInt ends up here too. It is a character column, which is why writeColumns does not
        // place it as a number.
        return {'C', 10, 0};
    }
}

} // namespace

TVDBFExport::TVDBFExport(const QLocale &locale) : TVExport(locale) {}

bool TVDBFExport::WriteBody(TVExportStream &stream) {
    const ExportRows &t = table();
    TDBF dbf(stream, Clock ? Clock() : QDate::currentDate());
    // A BLOB field named in ExportedFields gets no column: no value could be written for it.
    m_columns.clear();
    for (int f : exportedFields()) {
        if (isBlobFieldType(t.field(f).type))
            continue;
        const DbfType type = dbfType(t.field(f));
        dbf.AddDescriptor(t.field(f).name, type.letter, type.length, type.decimals);
        m_columns.push_back(f);
    }
    // An output that cannot be rewritten gets the count it will hold in its header up front.
    const quint32 expected = stream.canRewrite() ? 0 : quint32(t.recordCount() - m_row);
    dbf.WriteHeader(expected);

    const qsizetype count = t.recordCount();
    const quint64 walk = TextMemo::newWalk();
    const auto format = [&](qsizetype first, qsizetype last, QByteArray &bytes,
                            std::vector<qsizetype> &ends) {
        const qsizetype start = bytes.size();
        dbf.appendBlankRecords(bytes, last - first);
        // The address is taken after the blank records are appended, because growing the array may
        // move its bytes.
        writeColumns(dbf, first, last, bytes.data() + start,
                     TextMemo::forWalk(walk, int(m_columns.size())));
        // Records have equal lengths, so the ends are computed: three records of 20 bytes from 0
        // end at 20, 40 and 60.
        for (qsizetype r = first; r < last; ++r)
            ends.push_back(start + (r - first + 1) * dbf.recordLength());
    };
    const auto take = [&](qsizetype, QByteArrayView record) {
        dbf.AppendRecord(record);
        stream.maybeFlush();
        // The table moves on before the record is reported; it stays on its last record.
        if (m_row + 1 < count)
            ++m_row;
        DoRecordExported(RecNo());
        // The stop is only asked about here. It is honoured after the walk, once the record count
        // has been brought up to date.
        return !ExportStopRequested();
    };
    if (!walkRows(format, take, true, dbf.recordLength())) {
        dbf.UpdateRecordCount();
        (void)stopHonoured();
        return true;
    }
    dbf.UpdateRecordCount();
    // Only a complete export gets the end mark; a stopped one has returned above.
    dbf.WriteEnd();
    return false;
}

void TVDBFExport::writeColumns(const TDBF &dbf, qsizetype first, qsizetype last, char *records,
                               std::vector<TextMemo> &memos) const {
    const ExportRows &t = table();
    const qsizetype length = dbf.recordLength();
    int index = 0;
    for (int f : m_columns) {
        const int i = index++;
        TextMemo &memo = memos[std::size_t(i)];
        // A number's fitted text, kept by the bits of its value.
        const auto number = [&](char *record, quint64 key, auto make) {
            std::string_view text;
            if (memo.find(key, text)) {
                dbf.placeNumber(record, i, text.data(), int(text.size()));
                return;
            }
            char buf[64];
            const int n = dbf.fitNumber(i, buf, make(buf));
            memo.put(key, std::string_view(buf, std::size_t(n)));
            dbf.placeNumber(record, i, buf, n);
        };
        const FieldType type = t.field(f).type;
        const StorageClass storage = storageClassOf(type);
        const bool date =
            type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime;
        char *record = records;
        // The record pointer moves in the loop header, so a skipped null still advances it and
        // rows and records stay in step.
        for (qsizetype row = first; row < last; ++row, record += length) {
            if (t.isNull(row, f))
                continue; // a blank field
            switch (storage) {
            case StorageClass::Int32:
            case StorageClass::Int64: {
                const qint64 v = t.intValue(row, f);
                if (type == FieldType::LargeInt) {
                    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24
                    // are enough.
                    char buf[24];
                    const auto r = std::to_chars(buf, buf + sizeof buf, v);
                    dbf.SetValue(record, i, QString::fromLatin1(buf, r.ptr - buf));
                } else {
                    number(record, quint64(v), [v](char *buf) {
                        return int(std::to_chars(buf, buf + 24, v).ptr - buf);
                    });
                }
                break;
            }
            case StorageClass::Double:
                if (date) {
                    dbf.SetValue(record, i,
                                 dateTimeFromDays(t.floatValue(row, f))
                                     .date()
                                     .toString(QStringLiteral("yyyyMMdd")));
                } else if (const double v = t.floatValue(row, f); std::isfinite(v)) {
                    // The key is the exact bit pattern, so 0.0 and -0.0 have separate entries.
                    number(record, std::bit_cast<quint64>(v),
                           [v](char *buf) { return generalChars(v, '.', buf); });
                } // else no dBASE number: blank, as a null
                break;
            default:
                dbf.SetValue(record, i, t.text(row, f));
                break;
            }
        }
    }
}

} // namespace tq
