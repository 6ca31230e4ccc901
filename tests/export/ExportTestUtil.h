#pragma once

#include "store/LogTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cmath>

namespace tq::test {

// A log as a download leaves it: rate 10 samples/s, every channel filled, FR2 null.
inline void fillRealisticLog(LogTable &t, int rows, unsigned seed = 7)
{
    t.disableControls();
    t.empty();
    t.reserve(rows);
    unsigned s = seed;
    auto noise = [&s](int range) {
        s = s * 1103515245u + 12345u;
        return int((s >> 16) % unsigned(range));
    };
    for (int i = 0; i < rows; ++i) {
        const double phase = i / 50.0;
        const auto r = t.insert();
        t.setInt(r, LogTable::RecordNumber, i + 1);
        t.setFloat(r, LogTable::LogTime, (i + 1) / 10.0);
        t.setInt(r, LogTable::RPM, 800 + int(3000 * (1 + std::sin(phase))) + noise(50));
        t.setFloat(r, LogTable::Pressure, std::round(300 + 700 * (1 + std::sin(phase))) / 10.0);
        t.setFloat(r, LogTable::FR1, (1100 + noise(600)) / 100.0);
        t.setFloat(r, LogTable::IgnTiming, (50 + noise(300)) / 10.0);
        t.setFloat(r, LogTable::TPS, noise(1001) / 10.0);
        t.setFloat(r, LogTable::InjMS, (100 + noise(1900)) / 100.0);
        t.setFloat(r, LogTable::BatVolts, (1200 + noise(250)) / 100.0);
        t.setFloat(r, LogTable::WTemp, (700 + noise(300)) / 10.0);
        t.setFloat(r, LogTable::ATemp, (150 + noise(250)) / 10.0);
        t.setInt(r, LogTable::StagedInj, noise(256));
    }
    t.post();
    t.enableControls();
}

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

// Runs one of the reader scripts beside the tests with Debian's python3 (which carries xlrd and
// dbfread). Returns the JSON it prints; an empty document with `missing` set when the module
// is not installed.
inline QJsonDocument runReader(const QString &script, const QString &file, bool &missing,
                               QString &error)
{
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
        error = parseError.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(output.left(200)) +
                QString::fromLocal8Bit(p.readAllStandardError());
    return doc;
}

} // namespace tq::test
