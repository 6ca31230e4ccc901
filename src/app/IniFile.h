// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace tq {

// A sectioned key=value settings file. Section and key names match without regard to letter
// case; lines the file already holds (comments, unknown keys, blank lines) are kept as they
// are when a value is written. QSettings is not used because it matches case-sensitively on
// Linux and rewrites the whole file in its own layout.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    // Reads the file. A missing or unreadable file reads as empty, and nothing is created.
    // Returns whether the file was read; when a file is there but could not be read (a folder,
    // no permission, UTF-16 text), problem (when given) says why. A UTF-8 byte-order mark is
    // skipped.
    bool load(QString *problem = nullptr);
    // Parses text as the file's content (for tests and in-memory use).
    void setText(const QString &text);
    QString text() const;

    const QString &path() const { return m_path; }
    bool contains(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def) const;
    // A value that is not a whole number yields def.
    int readInteger(const QString &section, const QString &key, int def) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value)
    {
        writeString(section, key, QString::number(value));
    }

    // Writes the whole file to a temporary file beside it and renames it over the old one,
    // so a failed write leaves the previous file intact. On failure, error holds the reason.
    [[nodiscard]] bool save(QString *error = nullptr) const;

private:
    // Index of the section's header line, or -1.
    qsizetype findSection(const QString &section) const;
    // Index of the key's line within the section starting after header, or -1.
    qsizetype findKey(qsizetype header, const QString &key) const;
    static bool parseKeyLine(const QString &line, QString *key, QString *value);

    QString m_path;
    QStringList m_lines;
    QString m_eol = QStringLiteral("\n");
};

} // namespace tq
