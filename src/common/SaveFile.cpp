// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SaveFile.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryFile>

namespace tq {

namespace {

// The file is opened unbuffered, so that no byte waits in a buffer that only the commit would
// write (and whose failure the commit would not report).
constexpr QIODevice::OpenMode kMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

class UniqueFile : public QTemporaryFile {
public:
    using QTemporaryFile::QTemporaryFile;
    bool openUnbuffered() { return QTemporaryFile::open(QIODevice::ReadWrite | kMode); }
};

// Qt says "Unknown error" when a write came back short without a system error.
QString causeOf(const QFileDevice &file, const QString &otherwise)
{
    const QString text = file.errorString();
    if (file.error() == QFileDevice::NoError || text.isEmpty() ||
        text == QLatin1String("Unknown error"))
        return otherwise;
    return text;
}

} // namespace

// What streaming writers write through: every write goes to SaveFile::write().
class SaveDevice : public QIODevice {
public:
    SaveDevice(SaveFile &owner, QFileDevice &file) : m_owner(&owner), m_file(file) {}
    void setOwner(SaveFile &owner) { m_owner = &owner; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override
    {
        if (!m_file.seek(pos)) {
            setErrorString(m_file.errorString());
            return false;
        }
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_owner->write(QByteArrayView(data, len)))
            return len;
        setErrorString(m_owner->errorString());
        return -1;
    }

private:
    SaveFile *m_owner;
    QFileDevice &m_file;
};

SaveFile::SaveFile(const QString &fileName) : m_file(new QSaveFile(fileName)), m_fileName(fileName)
{
}

SaveFile SaveFile::createUnique(const QString &folder, const QString &pattern)
{
    SaveFile f;
    auto *file = new UniqueFile(QDir(folder).filePath(pattern));
    file->setAutoRemove(true);
    f.m_file.reset(file);
    f.m_fileName = QDir(folder).filePath(pattern);
    f.m_unique = true;
    return f;
}

SaveFile::SaveFile(SaveFile &&other) noexcept
    : m_file(std::move(other.m_file)), m_device(std::move(other.m_device)),
      m_fileName(std::move(other.m_fileName)), m_unique(other.m_unique), m_done(other.m_done),
      m_error(std::move(other.m_error))
{
    if (m_device)
        m_device->setOwner(*this);
}

SaveFile &SaveFile::operator=(SaveFile &&other) noexcept
{
    if (this != &other) {
        if (m_file && !m_done)
            cancel();
        m_file = std::move(other.m_file);
        m_device = std::move(other.m_device);
        m_fileName = std::move(other.m_fileName);
        m_unique = other.m_unique;
        m_done = other.m_done;
        m_error = std::move(other.m_error);
        if (m_device)
            m_device->setOwner(*this);
    }
    return *this;
}

SaveFile::~SaveFile()
{
    if (m_file && !m_done)
        cancel();
}

void SaveFile::fail(const QString &cause)
{
    if (m_error.isEmpty())
        m_error = cause;
}

bool SaveFile::open()
{
    m_error.clear();
    m_done = false;
    // QTemporaryFile opens with O_CREAT | O_EXCL and mode 0600; so does QSaveFile for its
    // temporary file beside the target.
    const bool opened =
        m_unique ? static_cast<UniqueFile *>(m_file.get())->openUnbuffered() : m_file->open(kMode);
    if (!opened) {
        fail(causeOf(*m_file, QStringLiteral("the file cannot be created")));
        m_done = true;
        return false;
    }
    if (m_unique)
        m_fileName = m_file->fileName();
    m_device = std::make_unique<SaveDevice>(*this, *m_file);
    m_device->open(kMode);
    return true;
}

QIODevice &SaveFile::device()
{
    return *m_device;
}

bool SaveFile::write(QByteArrayView bytes)
{
    if (!m_error.isEmpty() || m_done)
        return false;
    // A short write is tried again for the rest: the write that takes nothing names the cause
    // (a full disk writes what fits and says why only on the next try).
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = m_file->write(bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            fail(causeOf(
                *m_file,
                QStringLiteral("only %1 of %2 bytes were written").arg(written).arg(bytes.size())));
            return false;
        }
        written += n;
    }
    return true;
}

bool SaveFile::commit()
{
    if (m_done)
        return false;
    // Nothing waits in a buffer, but a write that failed is checked here once more because
    // the commit itself would not refuse it.
    if (m_error.isEmpty() && m_file->error() != QFileDevice::NoError)
        fail(causeOf(*m_file, QStringLiteral("a write failed")));
    if (m_error.isEmpty() && !m_file->flush())
        fail(causeOf(*m_file, QStringLiteral("the last bytes could not be written")));
    if (!m_error.isEmpty()) {
        cancel();
        return false;
    }
    m_done = true;
    if (m_device)
        m_device->close();
    if (m_unique) {
        auto *file = static_cast<UniqueFile *>(m_file.get());
        file->close();
        if (file->error() != QFileDevice::NoError) {
            fail(causeOf(*file, QStringLiteral("the file could not be closed")));
            file->remove();
            return false;
        }
        file->setAutoRemove(false);
        return true;
    }
    auto *file = static_cast<QSaveFile *>(m_file.get());
    if (!file->commit()) {
        fail(causeOf(*file, QStringLiteral("the file could not be put in place")));
        return false;
    }
    return true;
}

void SaveFile::cancel()
{
    m_done = true;
    if (m_error.isEmpty())
        m_error = QStringLiteral("the writing was stopped");
    if (!m_file)
        return;
    if (m_device)
        m_device->close();
    if (m_unique) {
        auto *file = static_cast<UniqueFile *>(m_file.get());
        if (file->isOpen()) {
            file->close();
            file->remove();
        }
        return;
    }
    auto *file = static_cast<QSaveFile *>(m_file.get());
    file->cancelWriting();
    // cancelWriting() only marks the file; the commit then removes the temporary file.
    if (file->isOpen())
        (void)file->commit();
}

QString SaveFile::fileName() const
{
    return m_fileName;
}

bool saveWholeFile(const QString &fileName, QByteArrayView bytes, QString *cause)
{
    SaveFile file(fileName);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (cause)
        *cause = file.errorString();
    return false;
}

} // namespace tq
