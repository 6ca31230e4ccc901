// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/LogTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tq {

namespace {

// Stores a table column by column, keeping each column's values or text ends, its null bits and
// the shared row count in step. Rows enter through insert() or appendRow(), are filled by setters
// that convert to the column's storage class, and are announced by post(). A null slot holds zero
// or an empty text, which lets the numeric getters skip the bitmap. Wholesale changes end in
// notifyReset(), which stays silent while m_suspend is above zero; the last enableControls() then
// sends one tableReset(). Setters and getters do not check row and field indexes, so callers must
// pass valid ones.
FieldDef makeField(const char *name, FieldType type)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

// Element i of the result is the old element order[i], so order must name each row once: values
// are moved out of v. A column fills only the vectors of its own storage class; the others are
// empty and are left alone.
template <typename T> void permute(std::vector<T> &v, const std::vector<qsizetype> &order)
{
    if (v.empty())
        return;
    std::vector<T> out;
    // Reserving the old capacity rather than the size keeps room set aside by reserve() for later
    // appends.
    out.reserve(v.capacity());
    for (qsizetype i : order)
        out.push_back(std::move(v[std::size_t(i)]));
    v = std::move(out);
}

qint64 roundHalfEven(double v)
{
    // nearbyint follows the current rounding mode, which is round-to-nearest-even by default.
    return qint64(std::nearbyint(v));
}

// Clamps in 64 bits before narrowing, so 3000000000 stored as qint32 becomes 2147483647 instead of
// wrapping.
template <typename T> T saturate(qint64 v)
{
    return T(std::clamp<qint64>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// NaN becomes 0 and the limits are tested before the cast, because converting an out-of-range
// double to an integer is undefined.
template <typename T> T saturateDouble(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lo = double(std::numeric_limits<T>::min());
    // For qint64 the maximum is not representable as a double and rounds up to 2^63, one past the
    // range. The >= test below therefore has to catch equality, or 2^63 would reach the cast.
    constexpr double hi = double(std::numeric_limits<T>::max());
    if (v <= lo)
        return std::numeric_limits<T>::min();
    if (v >= hi)
        return std::numeric_limits<T>::max();
    return T(roundHalfEven(v));
}

} // namespace

QList<FieldDef> LogTable::dataLogFields()
{
    QList<FieldDef> f = {
        makeField("RecordNumber", FieldType::Integer), makeField("LogTime", FieldType::Float),
        makeField("RPM", FieldType::Integer),          makeField("Pressure", FieldType::Float),
        makeField("FR1", FieldType::Float),            makeField("FR2", FieldType::Float),
        makeField("IgnTiming", FieldType::Float),      makeField("TPS", FieldType::Float),
        makeField("InjMS", FieldType::Float),          makeField("BatVolts", FieldType::Float),
        makeField("WTemp", FieldType::Float),          makeField("ATemp", FieldType::Float),
        makeField("StagedInj", FieldType::Integer),
    };
    // The enumerator serves as a list index here, so the list above must stay in the order of
    // DataLogField.
    f[LogTime].displayFormat = QStringLiteral("#####0.#");
    return f;
}

LogTable::LogTable(QObject *parent) : LogTable(dataLogFields(), parent) {}

LogTable::LogTable(QList<FieldDef> fields, QObject *parent)
    : QObject(parent), m_fields(std::move(fields))
{
    // m_open starts as true, so a new table accepts rows at once, with one column ready per field.
    resetColumns();
}

int LogTable::fieldIndex(QStringView name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void LogTable::setFields(QList<FieldDef> fields)
{
    // The fields must be replaced before resetColumns(), which derives the number of columns and
    // their storage from them. The signal comes last so that a listener sees the finished state.
    m_fields = std::move(fields);
    m_open = false;
    resetColumns();
    notifyReset();
}

void LogTable::setDisplayFormat(int field, const QString &format)
{
    m_fields[field].displayFormat = format;
    notifyReset();
}

void LogTable::open()
{
    // Returning early keeps the rows of a table that is already open, since resetColumns() below
    // would discard them.
    if (m_open)
        return;
    m_open = true;
    resetColumns();
    notifyReset();
}

void LogTable::close()
{
    m_open = false;
    resetColumns();
    notifyReset();
}

void LogTable::empty()
{
    // Unlike close(), this leaves m_open as it was.
    resetColumns();
    notifyReset();
}

void LogTable::resetColumns()
{
    // Clearing destroys the columns along with their buffers, so capacity obtained by reserve() is
    // given up too and must be requested again afterwards.
    m_columns.clear();
    m_columns.resize(std::size_t(m_fields.size()));
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i].storage = m_fields[qsizetype(i)].storage();
    m_rowCount = 0;
    m_postedCount = 0;
}

void LogTable::reserve(qsizetype rows)
{
    // A negative row count is treated as zero.
    const auto n = std::size_t(std::max<qsizetype>(rows, 0));
    for (Column &c : m_columns) {
        switch (c.storage) {
        case StorageClass::Int32: c.i32.reserve(n); break;
        case StorageClass::Int64: c.i64.reserve(n); break;
        case StorageClass::Double: c.f64.reserve(n); break;
        case StorageClass::Bool: c.b.reserve(n); break;
        case StorageClass::String:
            // Only the row ends are reserved; the character buffer grows as texts arrive, because
            // their length is not known from the row count.
            c.ends.reserve(n);
            break;
        }
        // Rounds up to whole 64-row words: 64 rows need one word, 65 need two.
        c.nulls.reserve((n + 63) / 64);
    }
}

qsizetype LogTable::insert()
{
    const qsizetype row = m_rowCount;
    for (Column &c : m_columns) {
        switch (c.storage) {
        case StorageClass::Int32: c.i32.push_back(0); break;
        case StorageClass::Int64: c.i64.push_back(0); break;
        case StorageClass::Double: c.f64.push_back(0.0); break;
        case StorageClass::Bool: c.b.push_back(0); break;
        case StorageClass::String:
            // Repeating the previous end gives the new row an empty text: after ends 2, 5 another
            // 5 is added, so the row spans 5 to 5.
            c.ends.push_back(c.ends.empty() ? 0 : c.ends.back());
            break;
        }
        // A new bitmap word is needed only when the row starts one, as row 64 does for word 1.
        if (std::size_t(row / 64) >= c.nulls.size())
            c.nulls.push_back(0);
        setNullBit(c, row, true);
    }
    ++m_rowCount;
    return row;
}

// cells must hold at least one entry per field, as the index is not checked. The word and bit
// positions are worked out once because they are the same for all columns of the row.
qsizetype LogTable::appendRow(std::span<const CellValue> cells)
{
    const qsizetype row = m_rowCount;
    const std::size_t word = std::size_t(row / 64);
    const std::uint64_t bit = std::uint64_t(1) << (row % 64);
    for (std::size_t f = 0; f < m_columns.size(); ++f) {
        Column &c = m_columns[f];
        const CellValue &v = cells[f];
        // A String column is marked null whatever its cell says, as CellValue cannot carry text.
        const bool null = v.null || c.storage == StorageClass::String;
        switch (c.storage) {
        case StorageClass::Int32: c.i32.push_back(null ? 0 : saturate<qint32>(v.i)); break;
        case StorageClass::Int64: c.i64.push_back(null ? 0 : v.i); break;
        case StorageClass::Double: c.f64.push_back(null ? 0.0 : v.f); break;
        case StorageClass::Bool: c.b.push_back(!null && v.i != 0); break;
        case StorageClass::String:
            c.ends.push_back(c.ends.empty() ? 0 : c.ends.back());
            break;
        }
        if (word >= c.nulls.size())
            c.nulls.push_back(0);
        // Only null bits are written; a row with a value relies on its bit being zero already. New
        // words start at zero and cancelLast() clears the bit it gives up.
        if (null)
            c.nulls[word] |= bit;
    }
    ++m_rowCount;
    return row;
}

void LogTable::post()
{
    if (m_postedCount == m_rowCount)
        return;
    const qsizetype first = m_postedCount;
    // The count moves on even while signals are suspended, as the reset sent on resume covers
    // these rows. With 10 rows posted and 13 present, the signal carries 10 and 12.
    m_postedCount = m_rowCount;
    if (m_suspend == 0)
        emit rowsAppended(first, m_rowCount - 1);
}

void LogTable::swapContents(LogTable &other)
{
    std::swap(m_fields, other.m_fields);
    std::swap(m_columns, other.m_columns);
    std::swap(m_rowCount, other.m_rowCount);
    std::swap(m_open, other.m_open);
    // Both tables count their new rows as posted, since the resets announce them; a later post()
    // must not announce them again. The suspend counts are not swapped, so each table follows its
    // own.
    m_postedCount = m_rowCount;
    other.m_postedCount = other.m_rowCount;
    notifyReset();
    other.notifyReset();
}

void LogTable::cancelLast()
{
    if (m_rowCount == 0)
        return;
    --m_rowCount;
    for (Column &c : m_columns) {
        switch (c.storage) {
        case StorageClass::Int32: c.i32.pop_back(); break;
        case StorageClass::Int64: c.i64.pop_back(); break;
        case StorageClass::Double: c.f64.pop_back(); break;
        case StorageClass::Bool: c.b.pop_back(); break;
        case StorageClass::String:
            c.ends.pop_back();
            // Once the row's end is gone, the previous row's end marks where the remaining text
            // stops, and the characters beyond it are dropped.
            c.chars.resize(std::size_t(c.ends.empty() ? 0 : c.ends.back()));
            break;
        }
        // The bit must be cleared before the row index is reused, because appendRow() sets null
        // bits but never clears them.
        setNullBit(c, m_rowCount, false);
        // The dropped row was the only one in its word: going from 65 rows to 64 removes word 1.
        if (m_rowCount % 64 == 0)
            c.nulls.pop_back();
    }
    // An unposted row vanishes silently, as no signal has mentioned it. If it was already posted,
    // views have counted it and need a reset.
    if (m_postedCount > m_rowCount) {
        m_postedCount = m_rowCount;
        notifyReset();
    }
}

void LogTable::setNullBit(Column &c, qsizetype row, bool isNull)
{
    const std::uint64_t bit = std::uint64_t(1) << (row % 64);
    std::uint64_t &word = c.nulls[std::size_t(row / 64)];
    word = isNull ? (word | bit) : (word & ~bit);
}

void LogTable::setNull(qsizetype row, int field)
{
    Column &c = m_columns[std::size_t(field)];
    setNullBit(c, row, true);
    // The value is zeroed as well as flagged, because intValue() and floatValue() read the slot
    // without looking at the null bit.
    switch (c.storage) {
    case StorageClass::Int32: c.i32[std::size_t(row)] = 0; break;
    case StorageClass::Int64: c.i64[std::size_t(row)] = 0; break;
    case StorageClass::Double: c.f64[std::size_t(row)] = 0.0; break;
    case StorageClass::Bool: c.b[std::size_t(row)] = 0; break;
    case StorageClass::String:
        setText(c, row, {});
        break;
    }
}

void LogTable::setInt(qsizetype row, int field, qint64 value)
{
    Column &c = m_columns[std::size_t(field)];
    const auto r = std::size_t(row);
    switch (c.storage) {
    case StorageClass::Int32: c.i32[r] = saturate<qint32>(value); break;
    case StorageClass::Int64: c.i64[r] = value; break;
    case StorageClass::Double: c.f64[r] = double(value); break;
    case StorageClass::Bool: c.b[r] = value != 0; break;
    case StorageClass::String:
        setText(c, row, QString::number(value));
        break;
    }
    // The null bit is cleared after the store, so writing 0 gives a real zero, distinct from null.
    setNullBit(c, row, false);
}

void LogTable::setFloat(qsizetype row, int field, double value)
{
    Column &c = m_columns[std::size_t(field)];
    const auto r = std::size_t(row);
    switch (c.storage) {
    case StorageClass::Int32: c.i32[r] = saturateDouble<qint32>(value); break;
    case StorageClass::Int64: c.i64[r] = saturateDouble<qint64>(value); break;
    case StorageClass::Double: c.f64[r] = value; break;
    case StorageClass::Bool: c.b[r] = value != 0.0; break;
    case StorageClass::String:
        setText(c, row, formatGeneral(value));
        break;
    }
    setNullBit(c, row, false);
}

void LogTable::setBool(qsizetype row, int field, bool value)
{
    Column &c = m_columns[std::size_t(field)];
    const auto r = std::size_t(row);
    switch (c.storage) {
    case StorageClass::Int32: c.i32[r] = value ? 1 : 0; break;
    case StorageClass::Int64: c.i64[r] = value ? 1 : 0; break;
    case StorageClass::Double: c.f64[r] = value ? 1.0 : 0.0; break;
    case StorageClass::Bool: c.b[r] = value; break;
    case StorageClass::String:
        setText(c, row, value ? u"True" : u"False");
        break;
    }
    setNullBit(c, row, false);
}

void LogTable::setString(qsizetype row, int field, const QString &value)
{
    Column &c = m_columns[std::size_t(field)];
    const auto r = std::size_t(row);
    switch (c.storage) {
    case StorageClass::String:
        setText(c, row, value);
        break;
    case StorageClass::Bool:
        c.b[r] = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        break;
    case StorageClass::Double: c.f64[r] = value.toDouble(); break;
    // Going through setFloat() gives text the same rounding and saturation as a float: "2.5" is
    // stored as 2. That call also clears the null bit, hence the return.
    case StorageClass::Int32: setFloat(row, field, value.toDouble()); return;
    // Parsed directly as an integer, since a double would lose digits above 2^53. Text that does
    // not parse is stored as 0, not as null.
    case StorageClass::Int64: c.i64[r] = value.toLongLong(); break;
    }
    setNullBit(c, row, false);
}

// A row's text runs from the previous row's end to its own. The view points into the column's
// buffer, so it is valid only until that buffer changes.
QStringView LogTable::textOf(const Column &c, qsizetype row)
{
    const auto r = std::size_t(row);
    const qsizetype start = r == 0 ? 0 : c.ends[r - 1];
    return QStringView(c.chars.data() + start, c.ends[r] - start);
}

// Rows are filled in order (loads, downloads, imports), so the text replaced is nearly always
// the last one and the change is an append; an earlier row moves the texts after it.
void LogTable::setText(Column &c, qsizetype row, QStringView text)
{
    const auto r = std::size_t(row);
    const qsizetype start = r == 0 ? 0 : c.ends[r - 1];
    const qsizetype oldSize = c.ends[r] - start;
    const qsizetype delta = text.size() - oldSize;
    const char16_t *from = text.utf16();
    // For the last row the old text is cut off and the new one appended, with nothing to shift.
    if (r + 1 == c.ends.size()) {
        c.chars.resize(std::size_t(start));
        c.chars.insert(c.chars.end(), from, from + text.size());
    } else {
        // The gap is widened or narrowed first, then overwritten. With "ab", "c", "def" and row 1
        // set to "xyz", delta is 2 and "def" moves from offset 3 to 5.
        const auto at = c.chars.begin() + start;
        if (delta > 0)
            c.chars.insert(at + oldSize, std::size_t(delta), u'\0');
        else if (delta < 0)
            c.chars.erase(at + text.size(), at + oldSize);
        // The position is computed afresh, because the insert above may have reallocated the
        // buffer and invalidated the iterator.
        std::copy(from, from + text.size(), c.chars.begin() + start);
    }
    if (delta != 0) {
        // This row's end and those after it move by the same amount: in the example, ends 2, 3, 6
        // become 2, 5, 8.
        for (std::size_t i = r; i < c.ends.size(); ++i)
            c.ends[i] += delta;
    }
}

qint64 LogTable::intValue(qsizetype row, int field) const
{
    const Column &c = m_columns[std::size_t(field)];
    const auto r = std::size_t(row);
    switch (c.storage) {
    case StorageClass::Int32: return c.i32[r];
    case StorageClass::Int64: return c.i64[r];
    case StorageClass::Double: return saturateDouble<qint64>(c.f64[r]);
    case StorageClass::Bool: return c.b[r];
    case StorageClass::String:
        return textOf(c, row).toLongLong();
    }
    return 0;
}

double LogTable::textAsFloat(qsizetype row, int field) const
{
    // Text that is not a number reads as 0.
    return textOf(m_columns[std::size_t(field)], row).toDouble();
}

bool LogTable::boolValue(qsizetype row, int field) const
{
    const Column &c = m_columns[std::size_t(field)];
    return c.storage == StorageClass::Bool ? c.b[std::size_t(row)] != 0
                                           : floatValue(row, field) != 0.0;
}

QString LogTable::stringValue(qsizetype row, int field) const
{
    const Column &c = m_columns[std::size_t(field)];
    return c.storage == StorageClass::String ? textOf(c, row).toString() : text(row, field);
}

QString LogTable::text(qsizetype row, int field) const
{
    // Checked first, because a null slot holds zero and would otherwise be shown as "0" or
    // "False".
    if (isNull(row, field))
        return QString();
    const Column &c = m_columns[std::size_t(field)];
    const auto r = std::size_t(row);
    switch (c.storage) {
    case StorageClass::Int32: return QString::number(c.i32[r]);
    case StorageClass::Int64: return QString::number(c.i64[r]);
    case StorageClass::Double: return formatGeneral(c.f64[r]);
    case StorageClass::Bool: return c.b[r] ? QStringLiteral("True") : QStringLiteral("False");
    case StorageClass::String:
        return textOf(c, row).toString();
    }
    return QString();
}

// The span is empty when the field has another storage class, and adding rows can reallocate the
// vector beneath it, so it should not be kept across changes.
std::span<const qint32> LogTable::int32Column(int field) const
{
    const auto &v = m_columns[std::size_t(field)].i32;
    return {v.data(), v.size()};
}

std::span<const qint64> LogTable::int64Column(int field) const
{
    const auto &v = m_columns[std::size_t(field)].i64;
    return {v.data(), v.size()};
}

std::span<const double> LogTable::doubleColumn(int field) const
{
    const auto &v = m_columns[std::size_t(field)].f64;
    return {v.data(), v.size()};
}

std::span<const std::uint64_t> LogTable::nullBitmap(int field) const
{
    const auto &v = m_columns[std::size_t(field)].nulls;
    return {v.data(), v.size()};
}

void LogTable::sortByRecordNumber()
{
    const int key = fieldIndex(u"RecordNumber");
    if (key < 0 || m_rowCount < 2)
        return;
    // Rows without a number sort first, as a null is less than any value.
    const auto keyOf = [&](qsizetype r) {
        return isNull(r, key) ? std::numeric_limits<qint64>::min() : intValue(r, key);
    };
    // Logs are nearly always in order already (downloads and saved files are): check first,
    // so that costs no memory.
    bool sorted = true;
    // Stops at the first pair out of order; equal neighbours count as sorted.
    for (qsizetype r = 1; r < m_rowCount && sorted; ++r)
        sorted = keyOf(r - 1) <= keyOf(r);
    if (!sorted) {
        // Keys are read once per row, so the comparisons need neither the bitmap nor a conversion.
        std::vector<qint64> keys(static_cast<std::size_t>(m_rowCount));
        for (qsizetype r = 0; r < m_rowCount; ++r)
            keys[std::size_t(r)] = keyOf(r);
        // order[i] is the old row that belongs at new position i: keys 3, 1, 2 give the order 1,
        // 2, 0.
        std::vector<qsizetype> order(static_cast<std::size_t>(m_rowCount));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return keys[std::size_t(a)] < keys[std::size_t(b)];
        });
        for (Column &c : m_columns) {
            // Bits are gathered from the old bitmap into a fresh one, because writing in place
            // would overwrite bits still to be read.
            std::vector<std::uint64_t> nulls(c.nulls.size(), 0);
            for (std::size_t i = 0; i < order.size(); ++i) {
                const auto from = std::size_t(order[i]);
                if ((c.nulls[from / 64] >> (from % 64)) & 1u)
                    nulls[i / 64] |= std::uint64_t(1) << (i % 64);
            }
            c.nulls = std::move(nulls);
            permute(c.i32, order);
            permute(c.i64, order);
            permute(c.f64, order);
            permute(c.b, order);
            if (c.storage == StorageClass::String) {
                // Texts are copied in the new order and their ends recorded as the buffer grows.
                // The old buffer and ends are replaced only after the loop, as textOf() reads
                // both.
                std::vector<char16_t> chars;
                chars.reserve(c.chars.size());
                std::vector<qsizetype> ends;
                ends.reserve(c.ends.capacity());
                for (qsizetype from : order) {
                    const QStringView text = textOf(c, from);
                    chars.insert(chars.end(), text.utf16(), text.utf16() + text.size());
                    ends.push_back(qsizetype(chars.size()));
                }
                c.chars = std::move(chars);
                c.ends = std::move(ends);
            }
        }
    }
    // The reset also covers rows not yet posted, so a later post() must not announce them again.
    m_postedCount = m_rowCount;
    notifyReset();
}

void LogTable::disableControls()
{
    ++m_suspend;
}

void LogTable::enableControls()
{
    // An unmatched call is ignored, so the count cannot go negative.
    if (m_suspend == 0)
        return;
    if (--m_suspend == 0) {
        // Rows added but not posted during the suspension are covered by this reset and count as
        // posted.
        m_postedCount = m_rowCount;
        emit tableReset();
    }
}

void LogTable::notifyReset()
{
    if (m_suspend == 0)
        emit tableReset();
}

std::size_t LogTable::memoryBytes() const
{
    std::size_t total = 0;
    for (const Column &c : m_columns) {
        total += c.i32.capacity() * sizeof(qint32) + c.i64.capacity() * sizeof(qint64) +
                 c.f64.capacity() * sizeof(double) + c.b.capacity() +
                 c.chars.capacity() * sizeof(char16_t) + c.ends.capacity() * sizeof(qsizetype) +
                 c.nulls.capacity() * sizeof(std::uint64_t);
    }
    return total;
}

QString formatGeneral(double value)
{
    // Negative zero compares equal to zero as well, so it is written as "0" and not "-0".
    if (value == 0.0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

} // namespace tq
