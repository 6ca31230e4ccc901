// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../common/ProgramRun.h"
#include "LogFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QStandardPaths>
#include <QString>

namespace tq::test {

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

#ifndef TQ_READER_DIR
#define TQ_READER_DIR TQ_TEST_SOURCE_DIR
#endif

// The readers are Linux programs: a Windows build of the tests (under wine) cannot run them.
#ifndef _WIN32
#define TQ_TEST_READERS 1

// Runs one of the reader scripts beside the export tests with Debian's python3 and returns the
// JSON it prints. A missing python3 or reader module is an error, not a skip: install-deps.sh
// installs python3-xlrd and python3-dbfread, so a run without them has not tested the files.
inline QJsonDocument runReader(const QString &script, const QString &file, QString &error)
{
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        error = QStringLiteral("python3 is not installed (scripts/install-deps.sh installs it)");
        return {};
    }
    const tq::testing::ProgramRun r =
        tq::testing::runProgram(python, {QStringLiteral(TQ_READER_DIR "/") + script, file},
                                tq::testing::programEnvironment(), 120000);
    if (r.exitCode == 3) {
        error = script + QStringLiteral(": its module (python3-xlrd or python3-dbfread) is not "
                                        "installed; scripts/install-deps.sh installs it");
        return {};
    }
    if (r.exitCode != 0) {
        error = r.err.isEmpty() ? script + QStringLiteral(" failed") : r.err;
        return {};
    }
    const QByteArray &output = r.out;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(output, &parseError);
    if (doc.isNull())
        error = parseError.errorString() + QLatin1Char(' ') +
                QString::fromLocal8Bit(output.left(200)) + r.err;
    return doc;
}
#endif // _WIN32

} // namespace tq::test
