// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <memory>

namespace tq {

class SaveDevice;

// Every file the program writes goes through this class. A file is written to a temporary
// file beside its target and renamed over it only when every byte reached the disk: each
// write, the last flush and the commit are checked. (Qt 6.4's own save-file commit reports
// success even when flushing its own buffer failed, so a full disk could leave a truncated
// file in place of a good one.) A SaveFile that is not committed leaves the target as it was.
//
// errorString() is the cause alone, as the system gives it ("No space left on device");
// callers name the file in their message.
class SaveFile {
public:
    // Replaces fileName on commit().
    explicit SaveFile(const QString &fileName);
    // A new file in folder with a name made from pattern, whose "XXXXXX" becomes random
    // characters: created exclusively (never an existing file, never through a symbolic
    // link), readable by its owner only, and kept on commit(). For fallback copies in shared
    // folders, whose names must not be guessable.
    static SaveFile createUnique(const QString &folder, const QString &pattern);

    SaveFile(SaveFile &&) noexcept;
    SaveFile &operator=(SaveFile &&) noexcept;
    ~SaveFile(); // discards an uncommitted file

    [[nodiscard]] bool open();
    // The device for writers that stream (seekable, unbuffered). Its writes take every byte
    // or fail; a failure is also found by commit().
    QIODevice &device();
    // Writes every byte or fails.
    [[nodiscard]] bool write(QByteArrayView bytes);
    // Flushes, checks that nothing failed, and puts the file in place. On failure the
    // temporary file is removed and the target is untouched.
    [[nodiscard]] bool commit();
    // Drops what was written.
    void cancel();

    // The target, or for createUnique() the name created (once open).
    QString fileName() const;
    QString errorString() const { return m_error; }

private:
    SaveFile() = default;
    void fail(const QString &cause);

    std::unique_ptr<QFileDevice> m_file;
    std::unique_ptr<SaveDevice> m_device;
    QString m_fileName;
    bool m_unique = false;
    bool m_done = false;
    QString m_error;
};

// Writes bytes as the whole content of fileName through a SaveFile. On failure, cause (when
// given) holds the reason without the file name.
[[nodiscard]] bool saveWholeFile(const QString &fileName, QByteArrayView bytes,
                                 QString *cause = nullptr);

} // namespace tq
