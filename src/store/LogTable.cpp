// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/LogTable.h"

#include "store/ThreadTeam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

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

// Runs work(part) for every part in [0, parts), each on a thread of its own (the calling
// thread takes part 0), and returns when all are done.
template <typename F> void onThreads(std::size_t parts, F &&work)
{
    std::vector<std::jthread> others;
    others.reserve(parts - 1);
    for (std::size_t part = 1; part < parts; ++part)
        others.emplace_back([&work, part] { work(part); });
    work(0);
}

// Where every row goes when the table is sorted, without a copy of any column: either a
// counting sort over the record numbers (when their range is small next to the rows, as in a
// log written out several times over), which places rows straight from the key column, or a
// list of the source row of every place. The places are split into parts of about the same
// number of rows that threads fill at once, each its own stretch of the table (parts that
// wrote next to each other would share cache lines): eachOf(part, f) calls f(place, source)
// for the places of one part, and rewind() makes the moves ready for the next pass once every
// part is done.
class RowMoves {
public:
    // Counting: bucket 0 holds the rows without a number, bucket k - low + 1 number k. A part
    // is a range of buckets; it reads every row's number and moves its own.
    RowMoves(std::span<const qint32> keys, std::span<const std::uint64_t> nulls, qint32 low,
             std::size_t buckets, std::size_t parts)
        : m_keys(keys), m_nulls(nulls), m_low(low), m_next(buckets, 0)
    {
        const std::size_t rows = keys.size();
        for (std::size_t r = 0; r < rows; ++r)
            ++m_next[bucketOf(r)];
        m_bounds.push_back(0);
        std::uint32_t total = 0;
        for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
            // A part ends at the first bucket that starts at or past its share of the rows.
            if (m_bounds.size() < parts && total >= rows * m_bounds.size() / parts)
                m_bounds.push_back(bucket);
            total += std::exchange(m_next[bucket], total);
        }
        while (m_bounds.size() <= parts)
            m_bounds.push_back(buckets);
    }
    // Listed: order[place] is the source row of that place; a part is a range of places.
    RowMoves(std::vector<std::uint32_t> order, std::size_t parts) : m_order(std::move(order))
    {
        for (std::size_t part = 0; part <= parts; ++part)
            m_bounds.push_back(m_order.size() * part / parts);
    }

    std::size_t parts() const { return m_bounds.size() - 1; }

    template <typename F> void eachOf(std::size_t part, F &&f)
    {
        const std::size_t first = m_bounds[part];
        const std::size_t end = m_bounds[part + 1];
        if (!m_order.empty()) {
            for (std::size_t place = first; place < end; ++place)
                f(place, std::size_t(m_order[place]));
            return;
        }
        if (first == end)
            return;
        // Sources in row order, so that equal numbers keep their order.
        std::uint32_t *next = m_next.data();
        for (std::size_t source = 0; source < m_keys.size(); ++source) {
            const std::size_t bucket = bucketOf(source);
            if (bucket >= first && bucket < end)
                f(std::size_t(next[bucket]++), source);
        }
    }

    // After a pass each bucket's next place is the start of the bucket after it.
    void rewind()
    {
        if (m_next.empty())
            return;
        std::memmove(m_next.data() + 1, m_next.data(), (m_next.size() - 1) * sizeof(std::uint32_t));
        m_next[0] = 0;
    }

    template <typename F> void each(F &&f)
    {
        for (std::size_t part = 0; part < parts(); ++part)
            eachOf(part, f);
        rewind();
    }

private:
    std::size_t bucketOf(std::size_t row) const
    {
        const bool null = (m_nulls[row / 64] >> (row % 64)) & 1u;
        return null ? 0 : std::size_t(qint64(m_keys[row]) - m_low + 1);
    }

    std::span<const qint32> m_keys;
    std::span<const std::uint64_t> m_nulls;
    qint32 m_low = 0;
    std::vector<std::uint32_t> m_next; // counting: per bucket, its next place
    std::vector<std::uint32_t> m_order;
    std::vector<std::size_t> m_bounds; // of the parts: buckets (counting) or places (listed)
};

// A null bitmap whose rows all have a value, or all have none, stays as it is.
bool uniform(const std::vector<std::uint64_t> &nulls, std::size_t rows)
{
    if (rows == 0)
        return true;
    const std::size_t full = rows / 64;
    const std::uint64_t tail = rows % 64 ? (std::uint64_t(1) << (rows % 64)) - 1 : 0;
    const std::uint64_t first = nulls[0] & 1u ? ~std::uint64_t(0) : 0;
    for (std::size_t w = 0; w < full; ++w) {
        if (nulls[w] != first)
            return false;
    }
    return tail == 0 || (nulls[full] & tail) == (first & tail);
}

std::vector<std::uint64_t> movedNulls(const std::vector<std::uint64_t> &nulls, RowMoves &moves)
{
    std::vector<std::uint64_t> out(nulls.size(), 0);
    moves.each([&](std::size_t place, std::size_t source) {
        if ((nulls[source / 64] >> (source % 64)) & 1u)
            out[place / 64] |= std::uint64_t(1) << (place % 64);
    });
    return out;
}

// Moves the values of a column to their places four bytes of each value at a time, through
// one scratch lane of four bytes a row: sorting a ten-million-row log then needs 40 MB beside
// it, not a copy of its widest column (or of every column).
template <typename T>
void moveRows(std::vector<T> &values, RowMoves &moves, std::vector<std::uint32_t> &lane)
{
    if (values.empty())
        return;
    auto *bytes = reinterpret_cast<unsigned char *>(values.data());
    constexpr std::size_t width = std::min<std::size_t>(sizeof(T), 4);
    const std::size_t rows = values.size();
    const std::size_t parts = moves.parts();
    for (std::size_t offset = 0; offset < sizeof(T); offset += width) {
        // Parts write distinct places of the lane.
        onThreads(parts, [&](std::size_t part) {
            moves.eachOf(part, [&](std::size_t place, std::size_t source) {
                std::uint32_t value = 0;
                std::memcpy(&value, bytes + source * sizeof(T) + offset, width);
                lane[place] = value;
            });
        });
        moves.rewind();
        onThreads(parts, [&](std::size_t part) {
            for (std::size_t row = rows * part / parts; row < rows * (part + 1) / parts; ++row)
                std::memcpy(bytes + row * sizeof(T) + offset, &lane[row], width);
        });
    }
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

void LogTable::clearRows()
{
    for (Column &c : m_columns) {
        c.i32.clear();
        c.i64.clear();
        c.f64.clear();
        c.b.clear();
        c.chars.clear();
        c.ends.clear();
        c.nulls.clear();
    }
    m_rowCount = 0;
    m_postedCount = 0;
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

void LogTable::appendTable(const LogTable &other, ThreadTeam *team)
{
    Q_ASSERT(other.m_columns.size() == m_columns.size());
    const auto at = std::size_t(m_rowCount);
    const auto rows = std::size_t(other.m_rowCount);
    if (rows == 0)
        return;
    const auto append = [](auto &to, const auto &from) {
        to.insert(to.end(), from.begin(), from.end());
    };
    // Columns are apart in memory: threads fill (and first touch) one each.
    const auto appendColumn = [&](std::size_t f) {
        Column &c = m_columns[f];
        const Column &o = other.m_columns[f];
        Q_ASSERT(c.storage == o.storage);
        append(c.i32, o.i32);
        append(c.i64, o.i64);
        append(c.f64, o.f64);
        append(c.b, o.b);
        if (c.storage == StorageClass::String) {
            const qsizetype base = c.ends.empty() ? 0 : c.ends.back();
            append(c.chars, o.chars);
            c.ends.reserve(c.ends.size() + rows);
            for (qsizetype end : o.ends)
                c.ends.push_back(base + end);
        }
        // The other table's bits start at bit (at % 64) of a word of ours.
        const std::size_t words = (rows + 63) / 64;
        c.nulls.resize((at + rows + 63) / 64, 0);
        const unsigned shift = unsigned(at % 64);
        const std::size_t first = at / 64;
        for (std::size_t w = 0; w < words; ++w) {
            if (shift == 0) {
                c.nulls[first + w] = o.nulls[w];
                continue;
            }
            c.nulls[first + w] |= o.nulls[w] << shift;
            if (first + w + 1 < c.nulls.size())
                c.nulls[first + w + 1] |= o.nulls[w] >> (64 - shift);
        }
    };
    if (team) {
        // No memory for a column is thrown here, as it would be without the team.
        std::vector<std::exception_ptr> failures(m_columns.size());
        team->run(m_columns.size(), [&](std::size_t f) {
            try {
                appendColumn(f);
            } catch (...) {
                failures[f] = std::current_exception();
            }
        });
        for (const std::exception_ptr &failure : failures) {
            if (failure)
                std::rethrow_exception(failure);
        }
    } else {
        for (std::size_t f = 0; f < m_columns.size(); ++f)
            appendColumn(f);
    }
    m_rowCount += other.m_rowCount;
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
    Column &keyColumn = m_columns[std::size_t(key)];
    const bool int32Keys = keyColumn.storage == StorageClass::Int32;
    // Rows without a number sort first, as a null is less than any value.
    const auto keyOf = [&](qsizetype r) {
        if (isNull(r, key))
            return std::numeric_limits<qint64>::min();
        return int32Keys ? qint64(keyColumn.i32[std::size_t(r)]) : intValue(r, key);
    };
    // Logs are nearly always in order already (downloads and saved files are): check first,
    // so that costs no memory. The range of the numbers decides how the rows are placed.
    bool sorted = true;
    qint64 low = std::numeric_limits<qint64>::max();
    qint64 high = std::numeric_limits<qint64>::min();
    qint64 previous = keyOf(0);
    for (qsizetype r = 0; r < m_rowCount; ++r) {
        const qint64 k = keyOf(r);
        sorted = sorted && previous <= k;
        previous = k;
        if (k != std::numeric_limits<qint64>::min()) {
            low = std::min(low, k);
            high = std::max(high, k);
        }
    }
    if (!sorted && m_rowCount > qsizetype(std::numeric_limits<std::uint32_t>::max()))
        qFatal("LogTable: too many rows to sort");
    if (!sorted) {
        const auto rows = std::size_t(m_rowCount);
        // A large table is moved by a few threads at once: the moves are bound by memory, which
        // one thread does not keep busy.
        const std::size_t threads =
            rows < (std::size_t(1) << 16)
                ? 1
                : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
        // A counting sort needs a start per number between the lowest and the highest: used
        // when they are few next to the rows (at most a byte a row), else the rows are sorted
        // by (number, row) into a list.
        const qint64 span = low <= high ? high - low + 1 : 0;
        const bool counting = int32Keys && (span + 1) * 4 <= qint64(rows) + 16384;
        std::optional<RowMoves> moves;
        if (counting) {
            moves.emplace(std::span<const qint32>(keyColumn.i32), keyColumn.nulls, qint32(low),
                          std::size_t(span) + 1, threads);
        } else {
            std::vector<std::uint32_t> order(rows);
            std::iota(order.begin(), order.end(), std::uint32_t(0));
            std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                const qint64 ka = keyOf(qsizetype(a));
                const qint64 kb = keyOf(qsizetype(b));
                return ka < kb || (ka == kb && a < b);
            });
            moves.emplace(std::move(order), threads);
        }
        std::vector<std::uint32_t> lane(rows);
        // The key column goes last: a counting sort reads its numbers and null bits to place
        // every other column.
        std::vector<std::size_t> columns;
        for (std::size_t f = 0; f < m_columns.size(); ++f) {
            if (f != std::size_t(key))
                columns.push_back(f);
        }
        columns.push_back(std::size_t(key));
        for (std::size_t f : columns) {
            Column &c = m_columns[f];
            // The bits go to a bitmap of their own: the key column's are read until it moves.
            std::vector<std::uint64_t> nulls;
            const bool keepNulls = uniform(c.nulls, rows);
            if (!keepNulls)
                nulls = movedNulls(c.nulls, *moves);
            moveRows(c.i32, *moves, lane);
            moveRows(c.i64, *moves, lane);
            moveRows(c.f64, *moves, lane);
            moveRows(c.b, *moves, lane);
            if (c.storage == StorageClass::String) {
                // Texts vary in length: they are rebuilt in row order, from the source of each
                // place (the lane holds it).
                moves->each([&](std::size_t place, std::size_t source) {
                    lane[place] = std::uint32_t(source);
                });
                std::vector<char16_t> chars;
                chars.reserve(c.chars.size());
                std::vector<qsizetype> ends;
                ends.reserve(c.ends.capacity());
                for (std::size_t place = 0; place < rows; ++place) {
                    const QStringView text = textOf(c, qsizetype(lane[place]));
                    chars.insert(chars.end(), text.utf16(), text.utf16() + text.size());
                    ends.push_back(qsizetype(chars.size()));
                }
                c.chars = std::move(chars);
                c.ends = std::move(ends);
            }
            if (!keepNulls)
                c.nulls = std::move(nulls);
        }
    }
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
