// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace tq {

// Field types by their type number; the names are the ones log files carry.
enum class FieldType : std::uint8_t {
    Unknown, String, SmallInt, Integer, Word, Boolean, Float, Currency, BCD, Date, Time,
    DateTime, Bytes, VarBytes, AutoInc, Blob, Memo, Graphic, FmtMemo, ParadoxOle, dBaseOle,
    TypedBinary, Cursor, FixedChar, WideString, LargeInt, ADT, Array, Reference, DataSet,
    HugeBlob, HugeClob, Variant, Interface, Dispatch, Guid, SQLTimeStamp, FMTBcdField,
};
inline constexpr int kFieldTypeCount = 38;

QString fieldTypeName(FieldType type);
// Exact, case-sensitive lookup of a type name.
std::optional<FieldType> fieldTypeFromName(QStringView name);
// Whether a table can hold fields of this type.
bool isSupportedFieldType(FieldType type);
// Large-object types, which log files never carry.
bool isBlobFieldType(FieldType type);

enum class FieldKind : std::uint8_t { Data, Calculated, Lookup, InternalCalc, Aggregate };
QString fieldKindName(FieldKind kind);
// Unknown names count as Data.
FieldKind fieldKindFromName(QStringView name);

// How a field's values are held in memory.
enum class StorageClass : std::uint8_t { Int32, Int64, Double, Bool, String };
StorageClass storageClassOf(FieldType type);

struct FieldDef {
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0;
    QString displayLabel; // empty: the name is shown
    QString editMask;
    int displayWidth = 10;
    bool required = false;
    bool readOnly = false;
    bool visible = true;
    FieldKind kind = FieldKind::Data;
    QString defaultExpression;
    QString displayFormat; // empty: general format

    QString displayName() const { return displayLabel.isEmpty() ? name : displayLabel; }
    StorageClass storage() const { return storageClassOf(type); }
    bool operator==(const FieldDef &) const = default;
};

} // namespace tq
