#pragma once

#include "LogFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace tq::test {

inline QByteArray readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QByteArray hex(const char *spaced) {
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Runs one of the reader scripts beside the tests with Debian's python3 (which carries xlrd and
// dbfread). Returns the JSON it prints; an empty document with `missing` set when the module
// is not installed.
inline QJsonDocument runReader(const QString &script, const QString &file, bool &missing,
                               QString &error) {
    missing = false;
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        missing = true;
        return {};
    }
    QProcess p;
    p.start(python, {QStringLiteral(TQ_TEST_SOURCE_DIR "/") + script, file});
    if (!p.waitForFinished(120000)) {
        error = QStringLiteral("reader did not finish");
        return {};
    }
    if (p.exitCode() == 3) {
        missing = true;
        return {};
    }
    if (p.exitCode() != 0) {
        error = QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    const QByteArray output = p.readAllStandardOutput();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(output, &parseError);
    if (doc.isNull())
        error = parseError.errorString() + QLatin1Char(' ') +
                QString::fromLocal8Bit(output.left(200)) +
                QString::fromLocal8Bit(p.readAllStandardError());
    return doc;
}

} // namespace tq::test
