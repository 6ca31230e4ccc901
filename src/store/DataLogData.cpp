// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/DataLogData.h"

#include "common/SaveFile.h"

#include "common/LogThreshold.h"
#include "store/DataLogTags.h"
#include "store/Extended80.h"
#include "store/LogTable.h"
#include "store/OrderedWork.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <array>
#include <cstring>
#include <thread>

namespace tq {

namespace {

Q_LOGGING_CATEGORY(lcStore, "tq.store", kLogThreshold)

using namespace tlg;

// Fills a 16 KiB buffer and hands it to the device when full; values are put straight into the
// buffer, so a row costs no device call.
class ByteSink {
public:
    explicit ByteSink(QIODevice &device) : m_device(device) {}

    bool failed() const { return m_failed; }

    // Makes room for n bytes in one run. Flushing only empties the buffer, so n must not exceed
    // its size; the put methods ask for at most 11, and putBytes checks larger blocks itself.
    void ensure(std::size_t n)
    {
        if (m_used + n > m_buffer.size())
            flush();
    }
    // Returns false once any write has failed, not just the latest one, so a caller can put a
    // whole file and check once at the end.
    bool flush()
    {
        if (m_used > 0 && !m_failed)
            write(m_buffer.data(), m_used);
        // Reset even after a failure, so that later puts still find room in the buffer.
        m_used = 0;
        return !m_failed;
    }

    void putByte(std::uint8_t b)
    {
        ensure(1);
        m_buffer[m_used++] = b;
    }
    void putBytes(const void *data, std::size_t n)
    {
        if (n > m_buffer.size()) {
            // What is already buffered has to go first, or the large block would overtake it in
            // the file.
            flush();
            write(data, n);
            return;
        }
        ensure(n);
        std::memcpy(m_buffer.data() + m_used, data, n);
        m_used += n;
    }
    void putUInt32(std::uint32_t v)
    {
        ensure(4);
        // Low byte first, whatever the machine's byte order: 258 goes out as 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            m_buffer[m_used++] = std::uint8_t(v >> (8 * i));
    }

    // Integers take the narrowest of the three forms.
    void putInteger(qint64 v)
    {
        // Five bytes is the longest form, a tag and four bytes; asking once lets the branches
        // below store through p unchecked.
        ensure(5);
        std::uint8_t *p = m_buffer.data() + m_used;
        // The tag tells a reader how many bytes follow: 127 takes Int8 and one byte, 128 takes
        // Int16 and the bytes 80 00, -129 takes Int16 and 7F FF.
        if (v >= -128 && v <= 127) {
            p[0] = Int8;
            p[1] = std::uint8_t(v);
            m_used += 2;
        } else if (v >= -32768 && v <= 32767) {
            p[0] = Int16;
            p[1] = std::uint8_t(v);
            p[2] = std::uint8_t(v >> 8);
            m_used += 3;
        } else {
            // Only the low four bytes are kept, so v has to fit in 32 bits; wider values go
            // through putLargeInt.
            p[0] = Int32;
            for (int i = 0; i < 4; ++i)
                p[1 + i] = std::uint8_t(v >> (8 * i));
            m_used += 5;
        }
    }
    // The tag is the value: a boolean takes one byte with nothing after it.
    void putBoolean(bool v) { putByte(v ? True : False); }
    void putFloat(double v)
    {
        ensure(11);
        m_buffer[m_used] = Extended;
        doubleToExtended80(v, m_buffer.data() + m_used + 1);
        m_used += 11;
    }
    // Shares its tag with putFloat, so the field's type, not the tag, tells a reader that the
    // value is an integer. The 64-bit significand of the extended format holds every qint64
    // exactly.
    void putLargeInt(qint64 v)
    {
        ensure(11);
        m_buffer[m_used] = Extended;
        int64ToExtended80(v, m_buffer.data() + m_used + 1);
        m_used += 11;
    }
    void putString(const QString &s)
    {
        // One character outside ASCII sends the whole string as UTF-8; the Latin-1 conversion
        // further down therefore never loses a character.
        bool ascii = true;
        for (QChar c : s) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (!ascii) {
            const QByteArray utf8 = s.toUtf8();
            putByte(Utf8String);
            // The length counts encoded bytes, not characters: a lone é is written with length 2.
            putUInt32(std::uint32_t(utf8.size()));
            putBytes(utf8.constData(), std::size_t(utf8.size()));
            return;
        }
        const QByteArray latin = s.toLatin1();
        // One length byte reaches 255; a text of 256 characters takes the long form with a
        // four-byte length. An empty string is the short tag and a zero.
        if (latin.size() <= 255) {
            putByte(ShortString);
            putByte(std::uint8_t(latin.size()));
        } else {
            putByte(LongString);
            putUInt32(std::uint32_t(latin.size()));
        }
        putBytes(latin.constData(), std::size_t(latin.size()));
    }

private:
    void write(const void *data, std::size_t n)
    {
        // A short write counts as a failure just as an error does. The flag is never cleared.
        if (m_device.write(static_cast<const char *>(data), qint64(n)) != qint64(n))
            m_failed = true;
    }

    QIODevice &m_device;
    std::array<std::uint8_t, DataLogData::kBufferSize> m_buffer{};
    std::size_t m_used = 0;
    bool m_failed = false;
};

bool isSavedField(const FieldDef &f)
{
    return (f.kind == FieldKind::Data || f.kind == FieldKind::InternalCalc) &&
           !isBlobFieldType(f.type);
}

// The values carry no names, so their order is the format. Type and kind are written as text,
// which keeps the enums' numeric values out of the file.
void writeFieldDef(ByteSink &out, const FieldDef &f)
{
    out.putString(f.name);
    out.putString(fieldTypeName(f.type));
    out.putInteger(f.size);
    out.putString(f.displayName());
    out.putString(f.editMask);
    out.putInteger(f.displayWidth);
    out.putBoolean(f.required);
    out.putBoolean(f.readOnly);
    out.putString(fieldKindName(f.kind));
    out.putString(f.defaultExpression);
}

// One saved field with direct access to its column.
// The value written follows how the table holds the field, which is the file's type mapping.
struct SavedColumn {
    // The index in the table, which runs ahead of the position in the column list once a field has
    // been skipped.
    int field;
    StorageClass storage;
    std::span<const std::uint64_t> nulls;
    // At most one of the three spans is filled, the one that matches storage. Bool and String fill
    // none and are read through the table by field index. Spans do not own their data, so the
    // table must stay unchanged while they are in use.
    std::span<const qint32> i32;
    std::span<const qint64> i64;
    std::span<const double> f64;
};

// Rows [first, last) of the table, each as the file holds a row.
void encodeRows(ByteSink &out, const LogTable &table, const std::vector<SavedColumn> &columns,
                qsizetype first, qsizetype last)
{
    for (qsizetype r = first; r < last; ++r) {
        // The null bitmap holds 64 rows to a word: row 70 is bit 6 of word 1.
        const auto word = std::size_t(r / 64);
        const auto bit = std::uint64_t(1) << (r % 64);
        const auto row = std::size_t(r);
        out.putByte(ListBegin);
        out.putInteger(0); // change status: the table keeps no history
        for (const SavedColumn &c : columns) {
            // Each field starts with a null flag. For a null the flag is all there is; otherwise
            // false is followed by the value.
            if (c.nulls[word] & bit) {
                out.putBoolean(true);
                continue;
            }
            out.putBoolean(false);
            switch (c.storage) {
            case StorageClass::Int32:
                out.putInteger(c.i32[row]);
                break;
            case StorageClass::Bool:
                out.putBoolean(table.boolValue(r, c.field));
                break;
            case StorageClass::Double:
                out.putFloat(c.f64[row]);
                break;
            case StorageClass::Int64:
                out.putLargeInt(c.i64[row]);
                break;
            case StorageClass::String:
                out.putString(table.stringValue(r, c.field));
                break;
            }
        }
        out.putByte(EndOfList);
    }
}

// Rows saved by a worker thread: what they encode to.
constexpr qsizetype kSaveChunkRows = 32768;
struct SaveChunk {
    qsizetype first = 0;
    qsizetype last = 0;
    // Filled by a worker, written out by save(), then swapped on to another chunk so that its
    // allocation is used again.
    QByteArray bytes;
};

QString absolutePath(const QString &fileName)
{
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

// Writes the signature and version, the list of field definitions, an empty index list and the
// list of rows, in that order. Columns are gathered in the same pass as the definitions, so row
// values line up with them. A failed or cancelled save leaves a partial stream on the device;
// dropping it is up to the caller.
StoreStatus DataLogData::save(const LogTable &table, QIODevice &device,
                              const SaveProgress &progress) const
{
    ByteSink out(device);
    out.putBytes(kSignature, 4);
    out.putInteger(kVersion);

    std::vector<SavedColumn> columns;
    out.putByte(ListBegin);
    for (int f = 0; f < table.fieldCount(); ++f) {
        const FieldDef &def = table.field(f);
        if (!isSavedField(def))
            continue;
        writeFieldDef(out, def);
        SavedColumn c{f, def.storage(), table.nullBitmap(f), {}, {}, {}};
        switch (def.storage()) {
        case StorageClass::Int32:
            c.i32 = table.int32Column(f);
            break;
        case StorageClass::Int64:
            c.i64 = table.int64Column(f);
            break;
        case StorageClass::Double:
            c.f64 = table.doubleColumn(f);
            break;
        default:
            break;
        }
        columns.push_back(c);
    }
    out.putByte(EndOfList);
    out.putByte(ListBegin); // the table keeps no index definitions
    out.putByte(EndOfList);

    out.putByte(ListBegin);
    const qsizetype rows = table.recordCount();
    constexpr qsizetype kProgressStep = 4096;
    // Threads are used from 131072 rows up. hardware_concurrency() may return 0 when the count is
    // unknown, which also leads to the plain loop.
    if (rows >= 4 * kSaveChunkRows && std::thread::hardware_concurrency() > 1) {
        // Rows encode independently of each other: chunks of them are encoded on worker
        // threads into memory and written here in order, a few chunks in hand at most.
        std::vector<SaveChunk> chunks;
        // The last chunk may be short: 140000 rows make five chunks, the fifth from 131072 to
        // 140000.
        for (qsizetype first = 0; first < rows; first += kSaveChunkRows)
            chunks.push_back({first, std::min(rows, first + kSaveChunkRows), {}});
        OrderedWork<SaveChunk> work(
            chunks,
            [&](SaveChunk &c) {
                QBuffer buffer(&c.bytes); // a buffer handed on from an earlier chunk: emptied
                buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
                ByteSink sink(buffer);
                // Workers read the table and the column list concurrently without a lock, so
                // neither may change until the save is over.
                encodeRows(sink, table, columns, c.first, c.last);
                // ByteSink does not flush when destroyed; without this the tail of the chunk would
                // be lost.
                sink.flush();
            },
            [](SaveChunk &from, SaveChunk &to) { to.bytes.swap(from.bytes); });
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const SaveChunk &c = work.take(i);
            out.putBytes(c.bytes.constData(), std::size_t(c.bytes.size()));
            // Only after putBytes, which has by then written or copied the bytes: from here on the
            // chunk's storage may be handed to another one.
            work.done(i);
            if (out.failed())
                break;
            // The last chunk is not reported here, because the call after the final flush reports
            // all rows.
            if (progress && i + 1 < chunks.size() && !progress(c.last, rows))
                return StoreStatus::cancelled();
        }
    } else {
        // Progress is reported before each batch, starting with 0. A failed write ends the loop
        // and is turned into a status by the flush below.
        for (qsizetype r = 0; r < rows && !out.failed(); r += kProgressStep) {
            if (progress && !progress(r, rows))
                return StoreStatus::cancelled();
            encodeRows(out, table, columns, r, std::min(rows, r + kProgressStep));
        }
    }
    out.putByte(EndOfList);
    // Sends the last partly filled buffer and also brings up any write failure from earlier on.
    if (!out.flush()) {
        qCDebug(lcStore) << "log save failed:" << device.errorString();
        return StoreStatus::failure(QStringLiteral("Stream write error"));
    }
    // Cancelling still counts here, although all bytes are with the device.
    if (progress && !progress(rows, rows))
        return StoreStatus::cancelled();
    return StoreStatus::success();
}

StoreStatus DataLogData::saveToFile(const LogTable &table, const QString &fileName,
                                    const SaveProgress &progress) const
{
    const auto cannotCreate = [&](const QString &reason) {
        return StoreStatus::failure(
            QStringLiteral("Cannot create file \"%1\". %2").arg(absolutePath(fileName), reason));
    };
    // Writing can fail after the file was created (a full disk): say so, with the reason.
    const auto cannotWrite = [&](const QString &status, const QString &reason) {
        return StoreStatus::failure(QStringLiteral("Cannot write file \"%1\". %2: %3")
                                        .arg(absolutePath(fileName), status, reason));
    };
    SaveFile file(fileName);
    if (!file.open())
        return cannotCreate(file.errorString());
    const StoreStatus status = save(table, file.device(), progress);
    if (!status.ok()) {
        // Fetched before cancel(), so that nothing done there can replace the reason.
        const QString reason = file.device().errorString();
        file.cancel();
        // A cancel is passed on as it is; a failure gets the file's path and the device's reason
        // added.
        return status.isCancelled() ? status : cannotWrite(status.message(), reason);
    }
    // The last buffered bytes reach the disk in the commit, so a full disk may show only here.
    if (!file.commit())
        return cannotWrite(QStringLiteral("Stream write error"), file.errorString());
    return status;
}

StoreStatus DataLogData::loadFromFile(LogTable &table, const QString &fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return StoreStatus::failure(QStringLiteral("Cannot open file \"%1\". %2")
                                        .arg(absolutePath(fileName), file.errorString()));
    }
    const StoreStatus status = load(table, file);
    if (!status.ok())
        qCDebug(lcStore) << "log load of" << fileName << "failed:" << status.message();
    return status;
}

StoreStatus DataLogData::readLogFile(LogTable &table, const QString &fileName) const
{
    // Views see one reset at the end, not one per step.
    table.disableControls();
    // Runs on every way out, after the sort, so the views never stay disabled.
    const auto resume = qScopeGuard([&] { table.enableControls(); });
    table.close();
    table.open();
    table.empty();
    const StoreStatus status = loadFromFile(table, fileName);
    // Done after a failed load too; the load's status is what the caller gets.
    table.sortByRecordNumber();
    return status;
}

} // namespace tq
