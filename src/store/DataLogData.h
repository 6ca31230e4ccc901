// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <QList>

#include <functional>

class QIODevice;

namespace tq {

class LogTable;

// Outcome of saving or loading a log file. A failure carries the message to show as it is.
class [[nodiscard]] StoreStatus {
public:
    enum class Code { Ok, Failed, Cancelled };

    static StoreStatus success() { return StoreStatus(Code::Ok, {}); }
    static StoreStatus failure(QString message) { return StoreStatus(Code::Failed, message); }
    static StoreStatus cancelled() { return StoreStatus(Code::Cancelled, {}); }

    Code code() const { return m_code; }
    bool ok() const { return m_code == Code::Ok; }
    bool isCancelled() const { return m_code == Code::Cancelled; }
    const QString &message() const { return m_message; }
    explicit operator bool() const { return ok(); }

private:
    StoreStatus(Code code, QString message) : m_code(code), m_message(std::move(message)) {}
    Code m_code;
    QString m_message;
};

// The .TLG log file format: a stream of tagged values (field definitions, index definitions,
// rows). Writes version 251; reads versions 100 to 251. Stateless; the data module keeps one.
//
// Failures never leave the table closed or its display updates suspended; their messages are
// fixed texts ("Stream read error", "Invalid property value", ...) shown as they are.
class DataLogData {
public:
    static constexpr int kVersion = 251;
    static constexpr int kBufferSize = 16384;

    // Called every few thousand rows while saving, with the rows written and the total; return
    // false to cancel.
    using SaveProgress = std::function<bool(qsizetype done, qsizetype total)>;

    // Writes the table from the device's current position. The device must be open for
    // writing. The rows are written in the table's current order. A device that refuses bytes
    // gives "Stream write error".
    [[nodiscard]] StoreStatus save(const LogTable &table, QIODevice &device,
                                   const SaveProgress &progress = {}) const;

    // Reads a stream into the table: the file's fields replace the table's (an empty field
    // list keeps them), and the rows are appended, matched to the fields by position. A failure
    // keeps the rows read completely before it. The rows are not sorted.
    [[nodiscard]] StoreStatus load(LogTable &table, QIODevice &device) const;

    // A large row list of a file or a buffer is cut into pieces of a few MB, read at once on
    // worker threads, each from the first row boundary after its cut, and joined in file order
    // once each piece is seen to begin where the one before it ended; a piece in doubt (or in
    // error) is read again in order, so the table and any failure are those of a read in order.
    struct ReadPieces {
        int threads = 0;       // 0: workerThreads(); 1 reads in order
        qint64 pieceBytes = 0; // 0: kPieceBytes; a row list under two pieces is read in order
        QList<qint64> cuts;    // device positions where pieces start, in place of pieceBytes
    };
    // What a load did with its pieces.
    struct PieceReport {
        int pieces = 0;    // 0 when the rows were read in order
        int readAgain = 0; // pieces read again in order
    };
    static constexpr qint64 kPieceBytes = qint64(2) << 20;
    [[nodiscard]] StoreStatus load(LogTable &table, QIODevice &device, const ReadPieces &pieces,
                                   PieceReport *report = nullptr) const;

    // Saving goes to a temporary file beside the target that replaces it only when complete,
    // so a failed or cancelled save leaves an existing file as it was.
    [[nodiscard]] StoreStatus saveToFile(const LogTable &table, const QString &fileName,
                                         const SaveProgress &progress = {}) const;
    // load() from a file; the table is left as it is when the file cannot be opened.
    [[nodiscard]] StoreStatus loadFromFile(LogTable &table, const QString &fileName) const;

    // What reading a log file does to the log table: close, open, empty, load, and sort by
    // "RecordNumber" (also after a failure, so the rows kept are in order).
    [[nodiscard]] StoreStatus readLogFile(LogTable &table, const QString &fileName) const;
};

} // namespace tq
