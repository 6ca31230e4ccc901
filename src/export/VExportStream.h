// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringView>

#include <memory>

namespace tq {

class SaveFile;

// The output stream of the writers: buffered, either over a file it creates or over a device
// the caller opened. A file is written beside its target and only replaces it on Close(), so a
// failed export leaves the previous file as it was; a stopped export still closes (and so
// keeps) the readable file it wrote. Write errors throw ExportError.
class TVExportStream {
public:
    explicit TVExportStream(const QString &fileName);
    explicit TVExportStream(QIODevice &device);
    virtual ~TVExportStream(); // discards an unclosed file
    TVExportStream(const TVExportStream &) = delete;
    TVExportStream &operator=(const TVExportStream &) = delete;

    void WriteString(QStringView text); // ANSI bytes of the text
    void WriteLine(QStringView text);   // the text and CR LF
    void WriteBytes(QByteArrayView bytes);

    // Fast path for the writers: append to buffer(), then call maybeFlush().
    QByteArray &buffer() { return m_buffer; }
    void maybeFlush() {
        if (m_buffer.size() >= kFlushSize)
            flush();
    }
    void flush();

    qint64 position() const { return m_flushed + m_buffer.size(); }
    bool canRewrite() const; // whether WriteAt can reach bytes already flushed
    // Overwrites bytes written earlier (a header field).
    void WriteAt(qint64 pos, QByteArrayView bytes);

    void Close();   // flushes and, for a file, replaces the target
    void Discard(); // drops what was written to a file

private:
    static constexpr qsizetype kFlushSize = 256 * 1024;
    std::unique_ptr<SaveFile> m_file;
    QIODevice *m_device = nullptr;
    QByteArray m_buffer;
    qint64 m_flushed = 0;
    qint64 m_start = 0; // device position of our first byte
    bool m_closed = false;
};

} // namespace tq
