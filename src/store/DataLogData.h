// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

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
