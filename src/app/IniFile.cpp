// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/IniFile.h"

#include "common/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tq {

namespace {
// Expects text already trimmed. A header with anything after the bracket, such as "[a] ; note",
// does not count as one.
bool isSectionLine(const QString &trimmed)
{
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}
} // namespace

// The old lines go first, so every failure leaves an empty file in memory and readers fall back to
// their defaults. A missing file returns false without touching problem, which lets a caller tell
// it from one that could not be read.
bool IniFile::load(QString *problem)
{
    m_lines.clear();
    const auto refuse = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return false;
    };
    const QFileInfo info(m_path);
    if (!info.exists())
        return false;
    if (info.isDir())
        return refuse(QStringLiteral("it is a folder"));
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(f.errorString());
    // readAll() hands back whatever it got before an error, so the error state has to be checked
    // before the bytes are used.
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return refuse(f.errorString());
    // Keys of UTF-16 text would never match: say so rather than read every value as missing.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return refuse(QStringLiteral("it is UTF-16 text; save it as UTF-8 text"));
    if (bytes.contains('\0'))
        return refuse(QStringLiteral("it holds NUL bytes, so it is not text"));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    setText(QString::fromUtf8(bytes));
    return true;
}

void IniFile::setText(const QString &text)
{
    // A single CRLF anywhere selects CRLF for every line that text() writes.
    m_eol = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    m_lines = text.split(u'\n');
    // Carriage returns ending a line belong to its line end (also a lone one ending the file):
    // kept in the text, they would make a saved file read back with other line ends.
    for (QString &line : m_lines) {
        qsizetype n = line.size();
        while (n > 0 && line.at(n - 1) == u'\r')
            --n;
        line.truncate(n);
    }
    // Splitting "a\nb\n" gives "a", "b" and an empty piece. Dropping that piece stops text() from
    // adding a blank line at each save.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

QString IniFile::text() const
{
    QString out;
    for (const QString &line : m_lines)
        out += line + m_eol;
    return out;
}

// Splits at the first '=', so " a = b=c " gives key "a" and value "b=c". On false, key and value
// are left as they were.
bool IniFile::parseKeyLine(const QString &line, QString *key, QString *value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || isSectionLine(trimmed))
        return false;
    const qsizetype eq = trimmed.indexOf(u'=');
    if (eq <= 0)
        return false;
    *key = trimmed.left(eq).trimmed();
    *value = trimmed.mid(eq + 1).trimmed();
    return true;
}

// The first matching header wins; a later section of the same name is not searched.
qsizetype IniFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString t = m_lines[i].trimmed();
        if (isSectionLine(t) &&
            t.mid(1, t.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype IniFile::findKey(qsizetype header, const QString &key) const
{
    QString k, v;
    for (qsizetype i = header + 1; i < m_lines.size(); ++i) {
        if (isSectionLine(m_lines[i].trimmed()))
            break;
        if (parseKeyLine(m_lines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    const qsizetype header = findSection(section);
    return header >= 0 && findKey(header, key) >= 0;
}

// A key that is present with nothing after '=' returns an empty string, not def.
QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return def;
    const qsizetype line = findKey(header, key);
    if (line < 0)
        return def;
    QString k, v;
    parseKeyLine(m_lines[line], &k, &v);
    return v;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    // A missing key reads as an empty string, which toInt() rejects, so it ends in def just as
    // "12.5" does.
    const int value = readString(section, key, QString()).toInt(&ok);
    return ok ? value : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString line = key + u'=' + value;
    qsizetype header = findSection(section);
    if (header < 0) {
        m_lines << (u'[' + section + u']') << line;
        return;
    }
    const qsizetype at = findKey(header, key);
    if (at >= 0) {
        // The whole line is replaced, including any spacing around '=' and the key's former letter
        // case.
        m_lines[at] = line;
        return;
    }
    // Append after the section's last non-blank line.
    qsizetype end = header + 1;
    while (end < m_lines.size() && !isSectionLine(m_lines[end].trimmed()))
        ++end;
    // Steps back over trailing blank lines so they still separate the sections. With the header at
    // 0, a key at 1, a blank at 2 and the next header at 3, end goes from 3 to 2. In an empty
    // section it stops right below the header.
    while (end > header + 1 && m_lines[end - 1].trimmed().isEmpty())
        --end;
    m_lines.insert(end, line);
}

bool IniFile::save(QString *error) const
{
    // The per-user configuration folder may not exist before the first save.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // The bytes are written without a byte-order mark, even if the loaded file had one.
    return saveWholeFile(m_path, text().toUtf8(), error);
}

} // namespace tq
