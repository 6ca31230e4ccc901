// SPDX-License-Identifier: GPL-3.0-or-later
// Reading side of the .TLG format (DataLogData::load).
#include "store/DataLogData.h"

#include "store/AnsiCodePage.h"
#include "store/DataLogTags.h"
#include "store/Extended80.h"
#include "store/LogTable.h"
#include "store/OrderedWork.h"
#include "store/RowShape.h"
#include "store/TableFiller.h"
#include "store/ThreadTeam.h"
#include "store/WorkerThreads.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace tq {

namespace {

using namespace tlg;

// Thrown inside the reader only; load() turns it into a status.
struct ReadFailure {
    QString message;
};

[[noreturn]] void fail(QString message)
{
    throw ReadFailure{std::move(message)};
}

// Reads the device through a 16 KiB buffer. Knows how many bytes the device still holds (when
// it is not sequential), so that no length field can make it allocate beyond the file.
class ByteSource {
public:
    explicit ByteSource(QIODevice &device) : m_device(device)
    {
        m_sized = !device.isSequential();
        if (m_sized)
            m_deviceLeft = std::max<qint64>(0, device.size() - device.pos());
    }

    // Bytes not consumed yet; -1 when the device cannot tell.
    qint64 bytesLeft() const { return m_sized ? m_deviceLeft + qint64(m_end - m_pos) : -1; }
    // Bytes consumed since the start.
    qint64 consumed() const { return m_consumedBefore + qint64(m_pos); }

    // The next byte without consuming it; "Stream read error" at the end.
    std::uint8_t peek()
    {
        need(1);
        return m_buffer[m_pos];
    }
    bool atEnd() { return m_pos == m_end && !refill(1); }
    std::uint8_t takeByte()
    {
        need(1);
        return m_buffer[m_pos++];
    }
    // n bytes, n at most the buffer size; valid until the next call.
    const std::uint8_t *take(std::size_t n)
    {
        need(n);
        const std::uint8_t *p = m_buffer.data() + m_pos;
        m_pos += n;
        return p;
    }
    QByteArray takeBlock(quint64 n)
    {
        if (n <= m_end - m_pos) {
            const auto *p = take(std::size_t(n));
            return QByteArray(reinterpret_cast<const char *>(p), qsizetype(n));
        }
        if (m_sized && n > quint64(bytesLeft()))
            fail(streamReadError());
        // Unknown size: grow with what arrives, never by what the length field claims.
        constexpr quint64 kChunk = 1 << 20;
        QByteArray out;
        if (m_sized)
            out.reserve(qsizetype(n));
        while (quint64(out.size()) < n) {
            need(1);
            const auto chunk = std::min<quint64>({n - quint64(out.size()), m_end - m_pos, kChunk});
            out.append(reinterpret_cast<const char *>(take(std::size_t(chunk))), qsizetype(chunk));
        }
        return out;
    }

    void need(std::size_t n)
    {
        if (m_end - m_pos < n && !refill(n))
            fail(streamReadError());
    }

    // The bytes in hand, for decoding in place: from cursor() up to bufferEnd(), valid until the
    // next call that consumes; advanceTo() consumes up to a point inside them.
    const std::uint8_t *cursor() const { return m_buffer.data() + m_pos; }
    const std::uint8_t *bufferEnd() const { return m_buffer.data() + m_end; }
    void advanceTo(const std::uint8_t *p) { m_pos = std::size_t(p - m_buffer.data()); }

private:
    bool refill(std::size_t n)
    {
        if (m_pos > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
            m_consumedBefore += qint64(m_pos);
            m_end -= m_pos;
            m_pos = 0;
        }
        while (m_end < n) {
            const qint64 got = m_device.read(reinterpret_cast<char *>(m_buffer.data() + m_end),
                                             qint64(m_buffer.size() - m_end));
            if (got <= 0)
                return false;
            m_end += std::size_t(got);
            m_deviceLeft -= got;
        }
        return true;
    }

    QIODevice &m_device;
    std::array<std::uint8_t, DataLogData::kBufferSize> m_buffer{};
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    qint64 m_consumedBefore = 0;
    qint64 m_deviceLeft = 0;
    bool m_sized = false;
};

ValueKind readKindOf(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
        return ValueKind::Integer;
    case FieldType::Boolean:
        return ValueKind::Boolean;
    case FieldType::Float:
        return ValueKind::Float;
    case FieldType::LargeInt:
        return ValueKind::LargeInt;
    case FieldType::Currency:
    case FieldType::BCD:
        return ValueKind::Currency;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return ValueKind::DateTime;
    default:
        return ValueKind::Text;
    }
}

// One row as read, committed to the table only when complete.
struct RowValues {
    std::vector<LogTable::CellValue> cells;
    std::vector<QString> texts; // of the Text fields, by field
};

// Controls stay disabled for the whole load and are enabled again on every way out.
class ControlsGuard {
public:
    explicit ControlsGuard(LogTable &t) : m_table(t) { m_table.disableControls(); }
    ~ControlsGuard() { m_table.enableControls(); }
    ControlsGuard(const ControlsGuard &) = delete;
    ControlsGuard &operator=(const ControlsGuard &) = delete;

private:
    LogTable &m_table;
};

// A stretch of the row list: the rows that start in [from, to), read into a table of their own.
struct Piece {
    qint64 from = 0;
    qint64 to = 0;
    qint64 begin = -1; // its first row as found (-1: none); the list's first row for the first
    qint64 end = -1;   // where the row after its last begins, or the list's end
    bool listEnded = false;
    bool failed = false; // the rows read as far as a failure, or not at all
    std::unique_ptr<LogTable> rows;
};

// Another reader of the same bytes, for a worker thread: the file opened again by its name, or
// the buffer's bytes (shared, not copied).
class DeviceCopy {
public:
    explicit DeviceCopy(QIODevice &device)
    {
        if (device.isSequential())
            return;
        if (auto *buffer = qobject_cast<QBuffer *>(&device)) {
            m_bytes = buffer->data();
            m_isBuffer = true;
        } else if (auto *file = qobject_cast<QFile *>(&device);
                   file && !file->fileName().isEmpty()) {
            m_fileName = file->fileName();
            m_size = file->size();
        }
    }
    bool usable() const { return m_isBuffer || !m_fileName.isEmpty(); }
    // Open at `pos`, or null.
    std::unique_ptr<QIODevice> open(qint64 pos) const
    {
        std::unique_ptr<QIODevice> d;
        if (m_isBuffer) {
            auto b = std::make_unique<QBuffer>();
            b->setData(m_bytes);
            d = std::move(b);
        } else {
            d = std::make_unique<QFile>(m_fileName);
        }
        if (!d->open(QIODevice::ReadOnly) || (!m_isBuffer && d->size() != m_size) || !d->seek(pos))
            return nullptr;
        return d;
    }

private:
    QByteArray m_bytes;
    QString m_fileName;
    qint64 m_size = 0;
    bool m_isBuffer = false;
};

class Reader {
public:
    Reader(LogTable &table, QIODevice &device, const DataLogData::ReadPieces *pieces = nullptr,
           DataLogData::PieceReport *report = nullptr)
        : m_table(table), m_device(device), m_in(device), m_base(device.pos()), m_pieces(pieces),
          m_report(report)
    {
    }
    // A reader of the rows of one piece, from the device's position, into `table`.
    Reader(LogTable &table, QIODevice &device, int version, std::vector<ValueKind> kinds)
        : m_table(table), m_device(device), m_in(device), m_base(device.pos()), m_version(version),
          m_kinds(std::move(kinds))
    {
    }

    // Rows into the table from the device's position on, up to the first row that starts at
    // `piece.to` or later, or to the list's end; sets piece.end and piece.listEnded. A failure
    // is thrown with the rows before it in the table.
    void readPieceRows(Piece &piece, qint64 fileEnd)
    {
        const auto fields = std::size_t(m_table.fieldCount());
        std::vector<int> textFields;
        for (std::size_t f = 0; f < fields; ++f) {
            if (m_kinds[f] == ValueKind::Text)
                textFields.push_back(int(f));
        }
        RowValues row{std::vector<LogTable::CellValue>(fields), std::vector<QString>(fields)};
        RowValues history{std::vector<LogTable::CellValue>(fields), std::vector<QString>(fields)};
        for (;;) {
            const qint64 at = m_base + m_in.consumed();
            piece.end = at;
            if (at >= piece.to && piece.to < fileEnd)
                return;
            if (m_in.peek() == EndOfList) {
                piece.listEnded = true;
                return;
            }
            const int status = readRow(row, history);
            if (status == kStatusDeleted)
                continue;
            const qsizetype r = m_table.appendRow(row.cells);
            for (int f : textFields) {
                if (!row.cells[std::size_t(f)].null)
                    m_table.setString(r, f, row.texts[std::size_t(f)]);
            }
        }
    }

    void readHeader()
    {
        const std::uint8_t *sig = m_in.take(4);
        if (std::memcmp(sig, kSignature, 4) != 0)
            fail(invalidStreamFormat());
        m_version = m_in.peek() == ListBegin ? kVersionlessFile : int(readInteger());
    }

    void readBody()
    {
        if (!m_table.isOpen())
            m_table.open();
        readFieldDefs();
        if (m_version >= kIndexDefsSince)
            readIndexDefs();
        readRows();
    }

private:
    qint64 readInteger()
    {
        switch (m_in.takeByte()) {
        case Int8:
            return qint8(*m_in.take(1));
        case Int16:
            return qFromLittleEndian<qint16>(m_in.take(2));
        case Int32:
            return qFromLittleEndian<qint32>(m_in.take(4));
        default:
            fail(invalidPropertyValue());
        }
    }

    // Any tag but "true" reads as false.
    bool readBoolean() { return m_in.takeByte() == True; }

    double readFloat()
    {
        switch (m_in.takeByte()) {
        case Extended:
            return extended80ToDouble(m_in.take(10));
        case Int64:
            return double(qFromLittleEndian<qint64>(m_in.take(8)));
        default:
            fail(invalidPropertyValue());
        }
    }

    qint64 readLargeInt()
    {
        switch (m_in.takeByte()) {
        case Extended:
            return extended80ToInt64(m_in.take(10));
        case Int64:
            return qFromLittleEndian<qint64>(m_in.take(8));
        default:
            fail(invalidPropertyValue());
        }
    }

    QString readString()
    {
        switch (m_in.takeByte()) {
        case ShortString: {
            const std::size_t n = *m_in.take(1);
            return fromAnsi(reinterpret_cast<const char *>(m_in.take(n)), qsizetype(n));
        }
        case LongString: {
            const QByteArray bytes = m_in.takeBlock(qFromLittleEndian<quint32>(m_in.take(4)));
            return fromAnsi(bytes.constData(), bytes.size());
        }
        case WideString: {
            const quint64 units = qFromLittleEndian<quint32>(m_in.take(4));
            const QByteArray bytes = m_in.takeBlock(units * 2);
            QString s(qsizetype(units), Qt::Uninitialized);
            for (qsizetype i = 0; i < qsizetype(units); ++i)
                s[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
            return s;
        }
        case Utf8String:
            return QString::fromUtf8(m_in.takeBlock(qFromLittleEndian<quint32>(m_in.take(4))));
        default:
            fail(invalidPropertyValue());
        }
    }

    void expectTag(Tag tag)
    {
        if (m_in.takeByte() != tag)
            fail(invalidPropertyValue());
    }

    void readFieldDefs()
    {
        expectTag(ListBegin);
        QList<FieldDef> defs;
        bool replacing = false;
        try {
            while (m_in.peek() != EndOfList) {
                if (!replacing) {
                    replacing = true;
                    m_table.close();
                }
                defs.append(readFieldDef());
            }
            m_in.takeByte();
        } catch (const ReadFailure &) {
            if (replacing)
                applyFields(defs);
            throw;
        }
        if (replacing)
            applyFields(defs);
    }

    void applyFields(const QList<FieldDef> &defs)
    {
        m_table.setFields(defs);
        m_table.open();
    }

    FieldDef readFieldDef()
    {
        FieldDef f;
        f.name = readString();
        const QString typeName = readString();
        f.size = int(readInteger());
        const QString displayName = readString();
        f.editMask = readString();
        f.displayWidth = int(readInteger());
        f.required = readBoolean();
        f.readOnly = readBoolean();
        if (m_version >= kFieldKindSince)
            f.kind = fieldKindFromName(readString());
        if (m_version >= kDefaultExpressionSince)
            f.defaultExpression = readString();
        const auto type = fieldTypeFromName(typeName);
        if (!type || !isSupportedFieldType(*type))
            fail(QStringLiteral("Unknown field type (%1)").arg(typeName));
        f.type = *type;
        // The file repeats the name when there is no label.
        if (displayName != f.name)
            f.displayLabel = displayName;
        return f;
    }

    // The table keeps no index definitions; they are read to get past them.
    void readIndexDefs()
    {
        expectTag(ListBegin);
        while (m_in.peek() != EndOfList) {
            for (int i = 0; i < 3; ++i) // name, fields, display name
                readString();
            for (int i = 0; i < 4; ++i) // descending, case-insensitive, not maintained, unique
                readBoolean();
        }
        m_in.takeByte();
    }

    // A row's values, field by field. The values in the forms a log is made of are decoded
    // straight from the buffer; any other form, and the few fields at the buffer's end, go
    // through the general reading of one field, which also raises every error.
    void readValues(LogTable::CellValue *cells, QString *texts)
    {
        const bool nullFlags = m_version >= kNullFlagsSince;
        const std::size_t n = m_kinds.size();
        for (std::size_t f = 0; f < n; ++f) {
            if (nullFlags) {
                f = readCommonValues(f, cells);
                if (f == n)
                    break;
            }
            readValue(f, nullFlags, cells[f], texts[f]);
        }
    }

    // Decodes fields from `from` on while they are in a common form: the null flag, a 1-, 2- or
    // 4-byte integer in an integer field, a boolean, an extended float in a float or date field.
    // Stops at the first other one, with nothing of it consumed, and returns its index (the
    // field count when the row's values are done). Consumes only bytes in hand.
    std::size_t readCommonValues(std::size_t from, LogTable::CellValue *cells)
    {
        // Null flag, tag and a 10-byte float: the longest common form.
        constexpr std::ptrdiff_t kLongest = 12;
        const std::uint8_t *p = m_in.cursor();
        const std::uint8_t *const end = m_in.bufferEnd();
        const std::size_t n = m_kinds.size();
        std::size_t f = from;
        for (; f < n && end - p >= kLongest; ++f) {
            LogTable::CellValue &c = cells[f];
            if (p[0] == True) {
                c.null = true; // the cell keeps its other members, as the general reading does
                ++p;
                continue;
            }
            // Any other flag byte reads as false.
            const std::uint8_t tag = p[1];
            switch (m_kinds[f]) {
            case ValueKind::Integer:
                if (tag == Int8) {
                    c.i = qint8(p[2]);
                    p += 3;
                } else if (tag == Int16) {
                    c.i = qFromLittleEndian<qint16>(p + 2);
                    p += 4;
                } else if (tag == Int32) {
                    c.i = qFromLittleEndian<qint32>(p + 2);
                    p += 6;
                } else {
                    m_in.advanceTo(p);
                    return f;
                }
                c.null = false;
                break;
            case ValueKind::Boolean:
                c.i = tag == True;
                c.null = false;
                p += 2;
                break;
            case ValueKind::Float:
            case ValueKind::DateTime:
                if (tag != Extended) {
                    m_in.advanceTo(p);
                    return f;
                }
                c.f = extended80ToDouble(p + 2);
                // 0 is how the date types say "no value"
                c.null = m_kinds[f] == ValueKind::DateTime && c.f == 0.0;
                p += 12;
                break;
            case ValueKind::LargeInt:
            case ValueKind::Currency:
            case ValueKind::Text: // a null text leaves its string as it is, above
                m_in.advanceTo(p);
                return f;
            }
        }
        m_in.advanceTo(p);
        return f;
    }

    // One field, its null flag (when the file has them) and its value, in any form.
    void readValue(std::size_t f, bool nullFlags, LogTable::CellValue &c, QString &text)
    {
        c.null = nullFlags && readBoolean();
        if (c.null)
            return;
        switch (m_kinds[f]) {
        case ValueKind::Integer:
            c.i = readInteger();
            break;
        case ValueKind::Boolean:
            c.i = readBoolean();
            break;
        case ValueKind::Float:
            c.f = readFloat();
            break;
        case ValueKind::LargeInt:
            c.i = readLargeInt();
            break;
        case ValueKind::Currency: {
            c.f = readFloat();
            const double scaled = std::nearbyint(c.f * 10000.0) / 10000.0;
            if (std::isfinite(scaled))
                c.f = scaled;
            break;
        }
        case ValueKind::DateTime:
            c.f = readFloat();
            c.null = c.f == 0.0; // 0 is how these types say "no value"
            break;
        case ValueKind::Text:
            text = readString();
            break;
        }
    }

    // Room for the rows before they are appended, so that a large log does not regrow its
    // columns: rows so far + n + n/50, n = bytes of the row list left / bytes of one row. One
    // row's bytes are the average over the first kSampleRows rows, not the first row alone:
    // a row unlike the rest (a long note, numbers narrower than later ones, no nulls) would
    // promise far too many or too few rows. Should the estimate fall short, it is renewed from
    // the average so far, by an eighth at least; the columns grow one at a time, so a renewal
    // copies one column, never the whole table at once.
    void reserveRows(TableFiller &filler, qsizetype count, qint64 rowsRead, qint64 rowBytesRead)
    {
        const qint64 left = m_in.bytesLeft();
        if (left <= 0 || rowsRead == 0 || rowBytesRead <= 0)
            return;
        const double rowBytes = double(rowBytesRead) / double(rowsRead);
        const auto n = qint64(double(left) / rowBytes);
        m_reserved = count + std::max<qsizetype>(qsizetype(n + n / 50) + 1, count / 8);
        filler.reserve(m_reserved);
    }

    // One row: its list, status and values (to `cells` and `texts`), and the older versions of
    // it, which the table does not keep (read to `history`). Returns its status.
    int readRow(LogTable::CellValue *cells, QString *texts, RowValues &history)
    {
        const bool rowLists = m_version >= kRowListsSince;
        int status = 0;
        if (rowLists) {
            expectTag(ListBegin);
            status = int(readInteger());
        } else if (m_kinds.empty()) {
            fail(invalidPropertyValue()); // a row of nothing would never end the list
        }
        readValues(cells, texts);
        if (rowLists) {
            while (m_in.peek() != EndOfList) {
                readInteger();
                readValues(history.cells.data(), history.texts.data());
            }
            m_in.takeByte();
        }
        return status;
    }
    int readRow(RowValues &row, RowValues &history)
    {
        return readRow(row.cells.data(), row.texts.data(), history);
    }

    // Threads reading pieces (and appending them), at most kMostReadThreads: past that the
    // reading is bound by the memory system, and more threads only contend for it (on a
    // 15-core machine 15 threads read a log about a sixth slower than 8 or 10).
    static constexpr int kMostReadThreads = 8;
    int pieceThreads() const
    {
        const int asked = m_pieces && m_pieces->threads > 0 ? m_pieces->threads : workerThreads();
        return std::clamp(asked, 1, kMostReadThreads);
    }

    // The device positions where pieces start (the list's first row first), or none when the
    // rows are to be read in order.
    std::vector<qint64> pieceCuts(qint64 listStart, qint64 fileEnd) const
    {
        std::vector<qint64> cuts;
        if (m_version < kRowListsSince || m_kinds.empty() || pieceThreads() < 2)
            return cuts;
        cuts.push_back(listStart);
        if (m_pieces && !m_pieces->cuts.isEmpty()) {
            for (qint64 c : m_pieces->cuts) {
                if (c > listStart && c < fileEnd)
                    cuts.push_back(c);
            }
            std::sort(cuts.begin(), cuts.end());
            cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        } else {
            const qint64 piece = m_pieces && m_pieces->pieceBytes > 0 ? m_pieces->pieceBytes
                                                                      : DataLogData::kPieceBytes;
            if (fileEnd - listStart < 2 * piece)
                return {};
            for (qint64 c = listStart + piece; fileEnd - c >= piece / 2; c += piece)
                cuts.push_back(c);
        }
        if (cuts.size() < 2)
            return {};
        return cuts;
    }

    // The row list read in pieces on worker threads (see DataLogData::ReadPieces). Pieces join
    // in file order on this thread: the first begins where the list does; each other one is
    // taken only when it begins where the rows before it ended, which makes its first row a
    // true one and its rows those a read in order gives. Any other piece, and any that failed,
    // is read again here in order from where the rows before it ended: a failure is then raised
    // where and as a read in order raises it, with the rows before it in the table.
    bool readRowsInPieces(const DeviceCopy &copy)
    {
        const qint64 listStart = m_base + m_in.consumed();
        const qint64 listBytes = m_in.bytesLeft();
        if (listBytes <= 0 || !copy.usable())
            return false;
        const qint64 fileEnd = listStart + listBytes;
        const std::vector<qint64> cuts = pieceCuts(listStart, fileEnd);
        if (cuts.empty())
            return false;
        const QList<FieldDef> fields = m_table.fields();
        std::vector<Piece> pieces(cuts.size());
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            pieces[i].from = cuts[i];
            pieces[i].to = i + 1 < cuts.size() ? cuts[i + 1] : fileEnd;
        }
        if (m_report)
            m_report->pieces = int(pieces.size());
        const RowShape shape(m_kinds, m_version >= kNullFlagsSince);
        const int version = m_version;
        const std::vector<ValueKind> kinds = m_kinds;
        const auto make = [&, listStart, fileEnd](Piece &piece) {
            try {
                std::unique_ptr<QIODevice> in = piece.rows ? copy.open(piece.from) : nullptr;
                if (!in)
                    return;
                const QByteArray window = in->read(std::min(kProbeWindow, fileEnd - piece.from));
                const qsizetype at =
                    piece.from == listStart
                        ? 0
                        : findRowStart(window, qsizetype(piece.to - piece.from),
                                       piece.from + window.size() == fileEnd, shape);
                if (at < 0 || !in->seek(piece.from + at))
                    return;
                piece.begin = piece.from + at;
                // Room for the rows of the piece at the size of its first ones, so that its
                // columns are not regrown.
                const double rowBytes = averageRowBytes(window, at, shape);
                if (rowBytes > 0)
                    piece.rows->reserve(
                        qsizetype(double(piece.to - piece.begin) / rowBytes * 1.05) + 64);
                Reader reader(*piece.rows, *in, version, kinds);
                reader.readPieceRows(piece, fileEnd);
            } catch (...) {
                piece.failed = true; // a failure, or no memory: read again in order
            }
        };
        const auto threads = unsigned(pieceThreads());
        // A piece's table, once its rows are in ours, is emptied for a piece not started yet.
        const auto handOn = [](Piece &from, Piece &to) {
            if (from.rows) {
                from.rows->clearRows();
                to.rows = std::move(from.rows);
            }
        };
        const std::size_t ahead = threads + threads / 2 + 1;
        for (std::size_t i = 0; i < pieces.size() && i < ahead; ++i)
            pieces[i].rows = std::make_unique<LogTable>(fields);
        ThreadTeam team(threads);
        OrderedWork<Piece> work(pieces, make, handOn, threads, ahead);
        qint64 expected = listStart;
        qsizetype reserved = m_table.recordCount();
        bool reserveRefused = false;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            Piece &piece = work.take(i);
            if (piece.begin != expected || piece.failed) {
                if (m_report)
                    ++m_report->readAgain;
                piece.rows = std::make_unique<LogTable>(fields);
                piece.begin = expected;
                piece.listEnded = false;
                piece.failed = false;
                if (!m_device.seek(expected))
                    fail(streamReadError());
                Reader reader(*piece.rows, m_device, m_version, m_kinds);
                try {
                    reader.readPieceRows(piece, fileEnd);
                } catch (const ReadFailure &) {
                    m_table.appendTable(*piece.rows, &team);
                    throw;
                }
            }
            const qsizetype count = m_table.recordCount() + piece.rows->recordCount();
            if (count > reserved && !reserveRefused && piece.end > listStart) {
                // As the reading in order does: rows so far + n + n/50 for the bytes left at
                // the average so far, by an eighth at least.
                const double rowBytes =
                    double(piece.end - listStart) / double(std::max<qsizetype>(count, 1));
                const auto n = qint64(double(fileEnd - piece.end) / rowBytes);
                reserved = count + std::max<qsizetype>(qsizetype(n + n / 50) + 1, count / 8);
                try {
                    m_table.reserve(reserved);
                } catch (const std::bad_alloc &) {
                    reserveRefused = true;
                }
            }
            m_table.appendTable(*piece.rows, &team);
            work.done(i);
            piece.rows.reset();
            if (piece.listEnded)
                break;
            expected = piece.end;
        }
        m_table.post();
        return true;
    }

    void readRows()
    {
        expectTag(ListBegin);
        const int fieldCount = m_table.fieldCount();
        m_kinds.clear();
        std::vector<int> textFields;
        for (int f = 0; f < fieldCount; ++f) {
            m_kinds.push_back(readKindOf(m_table.field(f).type));
            if (m_kinds.back() == ValueKind::Text)
                textFields.push_back(f);
        }
        if (readRowsInPieces(DeviceCopy(m_device)))
            return;
        RowValues history{std::vector<LogTable::CellValue>(std::size_t(fieldCount)),
                          std::vector<QString>(std::size_t(fieldCount))};
        const qint64 rowListBytes = m_in.bytesLeft();
        const qint64 start = m_in.consumed();
        qint64 rowsRead = 0;
        qsizetype count = m_table.recordCount(); // rows in the table once the filler is done
        m_reserved = count;
        TableFiller filler(m_table, std::move(textFields), rowListBytes >= kThreadedFillBytes);
        try {
            while (m_in.peek() != EndOfList) {
                const int status = readRow(filler.nextCells(), filler.nextTexts(), history);
                ++rowsRead;
                if (rowsRead >= kSampleRows && count >= m_reserved)
                    reserveRows(filler, count, rowsRead, m_in.consumed() - start);
                if (status != kStatusDeleted) { // else the next row is read to its place
                    filler.add();
                    ++count;
                }
            }
            m_in.takeByte();
        } catch (const ReadFailure &) {
            // The rows before the failure stay in the table.
            filler.finish();
            throw;
        }
        filler.finish();
        m_table.post();
    }

    // Rows whose average size sets the first reserve: a batch of the filler, so that the
    // reserve is made before the first rows go into the table.
    static constexpr qint64 kSampleRows = 1000;
    // Row lists of this size or more are filled in on a worker thread.
    static constexpr qint64 kThreadedFillBytes = qint64(4) << 20;

    LogTable &m_table;
    QIODevice &m_device;
    ByteSource m_in;
    const qint64 m_base; // the device position of the first byte read
    const DataLogData::ReadPieces *m_pieces = nullptr;
    DataLogData::PieceReport *m_report = nullptr;
    int m_version = kVersionlessFile;
    std::vector<ValueKind> m_kinds;
    qsizetype m_reserved = 0;
};

} // namespace

StoreStatus DataLogData::load(LogTable &table, QIODevice &device) const
{
    return load(table, device, ReadPieces{});
}

StoreStatus DataLogData::load(LogTable &table, QIODevice &device, const ReadPieces &pieces,
                              PieceReport *report) const
{
    if (report)
        *report = {};
    ControlsGuard guard(table);
    Reader reader(table, device, &pieces, report);
    try {
        reader.readHeader();
    } catch (const ReadFailure &failure) {
        return StoreStatus::failure(failure.message);
    }
    try {
        reader.readBody();
    } catch (const ReadFailure &failure) {
        table.post();
        if (!table.isOpen())
            table.open();
        return StoreStatus::failure(failure.message);
    }
    return StoreStatus::success();
}

} // namespace tq
