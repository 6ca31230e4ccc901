// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/FieldDef.h"

#include <array>

namespace tq {

namespace {
// Translates field types and kinds to and from their names, and groups the types by whether a
// table can hold them, whether they are large objects and how their values are stored. Both name
// tables are indexed by enum value, so their order must match the enums in FieldDef.h: a moved
// entry would silently give one type another's name.
constexpr std::array<const char *, kFieldTypeCount> kTypeNames = {
    "Unknown",   "String",   "SmallInt",   "Integer",     "Word",       "Boolean",  "Float",
    "Currency",  "BCD",      "Date",       "Time",        "DateTime",   "Bytes",    "VarBytes",
    "AutoInc",   "Blob",     "Memo",       "Graphic",     "FmtMemo",    "ParadoxOle",
    "dBaseOle",  "TypedBinary", "Cursor",  "FixedChar",   "WideString", "LargeInt", "ADT",
    "Array",     "Reference", "DataSet",   "HugeBlob",    "HugeClob",   "Variant",  "Interface",
    "Dispatch",  "Guid",     "SQLTimeStamp", "FMTBcdField",
};
constexpr std::array<const char *, 5> kKindNames = {"Data", "Calculated", "Lookup",
                                                    "InternalCalc", "Aggregate"};
} // namespace

QString fieldTypeName(FieldType type)
{
    // The underlying byte can hold numbers past the last enumerator; 40, for example, fails the
    // bound check and gives a null string.
    const auto i = static_cast<std::size_t>(type);
    return i < kTypeNames.size() ? QString::fromLatin1(kTypeNames[i]) : QString();
}

// "Unknown" is itself in the table and yields FieldType::Unknown, so nullopt means only that no
// entry matched.
std::optional<FieldType> fieldTypeFromName(QStringView name)
{
    for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
        if (name == QLatin1String(kTypeNames[i]))
            return static_cast<FieldType>(i);
    }
    return std::nullopt;
}

bool isSupportedFieldType(FieldType type)
{
    switch (type) {
    case FieldType::Unknown:
    case FieldType::Cursor:
    case FieldType::WideString:
    case FieldType::Reference:
    case FieldType::DataSet:
    case FieldType::HugeBlob:
    case FieldType::HugeClob:
    case FieldType::Variant:
    case FieldType::Interface:
    case FieldType::Dispatch:
    case FieldType::Guid:
        return false;
    default:
        // Types not listed above pass, blob types included, provided the number is below 38; a
        // value cast from a larger number is refused.
        return static_cast<int>(type) < kFieldTypeCount;
    }
}

bool isBlobFieldType(FieldType type)
{
    switch (type) {
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::Graphic:
    case FieldType::FmtMemo:
    case FieldType::ParadoxOle:
    case FieldType::dBaseOle:
    case FieldType::TypedBinary:
        return true;
    default:
        return false;
    }
}

QString fieldKindName(FieldKind kind)
{
    // The index is not checked, so kind must be one of the five enumerators.
    return QString::fromLatin1(kKindNames[static_cast<std::size_t>(kind)]);
}

FieldKind fieldKindFromName(QStringView name)
{
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (name == QLatin1String(kKindNames[i]))
            return static_cast<FieldKind>(i);
    }
    return FieldKind::Data;
}

StorageClass storageClassOf(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
        return StorageClass::Int32;
    case FieldType::LargeInt:
        return StorageClass::Int64;
    case FieldType::Boolean:
        return StorageClass::Bool;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return StorageClass::Double;
    // Types not listed above are held as text, among them Bytes, the blob types and FMTBcdField.
    default:
        return StorageClass::String;
    }
}

} // namespace tq
