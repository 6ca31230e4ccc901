// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/VExportStream.h"

#include "common/SaveFile.h"
#include "export/ExportError.h"
#include "store/AnsiCodePage.h"

namespace tq {

// Text and raw bytes gather in one memory buffer, which goes to the device once it reaches
// kFlushSize and again at Close(). Positions count from the stream's own first byte: the first
// m_flushed bytes have left the buffer and the rest still lie in it, which is how WriteAt chooses
// between patching memory and seeking in the device. A file is kept only through Close(); the
// destructor discards a stream that was not marked closed.
TVExportStream::TVExportStream(const QString &fileName) : m_file(new SaveFile(fileName)) {
    if (!m_file->open()) {
        throw ExportError(
            QStringLiteral("Cannot create file \"%1\": %2").arg(fileName, m_file->errorString()));
    }
    m_device = &m_file->device();
    m_buffer.reserve(kFlushSize + 4096);
}

TVExportStream::TVExportStream(QIODevice &device) : m_device(&device) {
    if (!device.isOpen() || !device.isWritable())
        throw ExportError(QStringLiteral("The output is not open for writing."));
    // The device may already hold data, so WriteAt adds this offset to its own positions before it
    // seeks.
    m_start = device.isSequential() ? 0 : device.pos();
    m_buffer.reserve(kFlushSize + 4096);
}

TVExportStream::~TVExportStream() {
    if (!m_closed)
        Discard();
}

void TVExportStream::WriteString(QStringView text) {
    appendAnsi(m_buffer, text);
    maybeFlush();
}

void TVExportStream::WriteLine(QStringView text) {
    appendAnsi(m_buffer, text);
    m_buffer.append("\r\n", 2);
    maybeFlush();
}

void TVExportStream::WriteBytes(QByteArrayView bytes) {
    m_buffer.append(bytes.data(), bytes.size());
    maybeFlush();
}

void TVExportStream::flush() {
    if (m_buffer.isEmpty())
        return;
    const qint64 n = m_device->write(m_buffer.constData(), m_buffer.size());
    if (n != m_buffer.size() && m_file)
        throw ExportError(QStringLiteral("Cannot write file \"%1\": %2")
                              .arg(m_file->fileName(), m_file->errorString()));
    if (n != m_buffer.size())
        throw ExportError(QStringLiteral("Write error: %1").arg(m_device->errorString()));
    m_flushed += n;
    // Resizing to zero, unlike clear(), keeps the reserved memory for the next fill.
    m_buffer.resize(0);
}

bool TVExportStream::canRewrite() const {
    return !m_device->isSequential();
}

void TVExportStream::WriteAt(qint64 pos, QByteArrayView bytes) {
    if (pos >= m_flushed) {
        // With m_flushed at 262144, position 262150 is buffer offset 6. The copy does not grow the
        // buffer, so pos plus the size must stay within position().
        std::copy(bytes.begin(), bytes.end(), m_buffer.begin() + (pos - m_flushed));
        return;
    }
    if (!canRewrite())
        throw ExportError(QStringLiteral("The output cannot be rewritten."));
    // The range may begin in flushed bytes and run on into buffered ones, so everything must be on
    // the device first.
    flush();
    // The old end is restored after the patch, or the next flush would overwrite earlier output.
    const qint64 end = m_device->pos();
    if (!m_device->seek(m_start + pos) ||
        m_device->write(bytes.data(), bytes.size()) != bytes.size() || !m_device->seek(end))
        throw ExportError(QStringLiteral("Write error: %1").arg(m_device->errorString()));
}

void TVExportStream::Close() {
    flush();
    // Set only after flush() succeeded: if that throws, the destructor still discards the file.
    m_closed = true;
    if (m_file && !m_file->commit()) {
        throw ExportError(QStringLiteral("Cannot write file \"%1\": %2")
                              .arg(m_file->fileName(), m_file->errorString()));
    }
}

void TVExportStream::Discard() {
    m_closed = true;
    m_buffer.clear();
    if (m_file)
        m_file->cancel();
}

} // namespace tq
