// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/ProgramRun.h"

#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTest>

#include <csignal>

#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(TQ_BINARY_DIR "/src/ecusim/tarnquillo-ecusim");

// Reads `size` bytes from a port served by another process.
QByteArray exchange(QSerialPort &port, const QByteArray &request, int size) {
    port.write(request);
    QByteArray got;
    // Each wait allows five seconds for more data. On a timeout the loop ends and the short result
    // is returned, so a missing reply shows up as a failed comparison in the caller.
    while (got.size() < size && port.waitForReadyRead(5000))
        got += port.read(size - got.size());
    return got;
}

} // namespace

class TestEcuSimProgram : public QObject {
    Q_OBJECT
private slots:
    void printsTheDevicePathFirstAndServesUntilASignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void printsTheDevicePathFirstAndServesUntilASignal() {
        QFETCH(int, signal);
        QProcess ecu;
        ecu.start(kProgram, {"--set", "4036=0x0A", "--set", "4049=2", "--records", "10"});
        QVERIFY(ecu.waitForStarted());
        // Waits for a complete line, not just for output, because readLine() below would otherwise
        // hand back part of the path.
        QTRY_VERIFY_WITH_TIMEOUT(ecu.canReadLine(), 10000);
        const QString path = QString::fromLocal8Bit(ecu.readLine()).trimmed();
        QVERIFY2(path.startsWith("/dev/"), qPrintable(path));

        QSerialPort port(path);
        QVERIFY(port.open(QIODevice::ReadWrite));
        // The location is sent low byte first: c4 0f is 0x0FC4, or 4036, which --set gave 0x0A. In
        // the next request d1 0f is 4049.
        QCOMPARE(exchange(port, QByteArray::fromHex("00c40f0000"), 2).toHex(), "0a00");
        QCOMPARE(exchange(port, QByteArray::fromHex("00d10f0000"), 2).toHex(), "0200");
        // 4049 holds 2, so load is not logged: records are 10 bytes.
        QCOMPARE(exchange(port, QByteArray::fromHex("4100410041"), 10).size(), 10);
        port.close();

        // A closed client must not leave the unit spinning: idle, it uses next to no CPU.
        QTest::qWait(1000);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(ecu.processId()));
        if (stat.open(QIODevice::ReadOnly)) {
            // The program name stands in parentheses and may hold spaces, so fields are counted
            // from the last ')'. The rest begins with a space, which makes f[0] empty and f[1] the
            // third field; utime and stime, fields 14 and 15, are therefore f[12] and f[13].
            const QList<QByteArray> f = stat.readAll().split(')').last().split(' ');
            const long ticks = f.value(12).toLong() + f.value(13).toLong(); // utime + stime
            // The ticks cover the whole life of the process, start-up included. At 100 ticks a
            // second the limit is 30 ticks.
            QVERIFY2(ticks < 0.3 * ::sysconf(_SC_CLK_TCK), qPrintable(QString::number(ticks)));
        }

        ::kill(pid_t(ecu.processId()), signal);
        QVERIFY(ecu.waitForFinished(10000));
        // A process ended by a signal's default action is reported as CrashExit, so this passes
        // only if the program catches the signal and returns.
        QCOMPARE(ecu.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ecu.exitCode(), 0);
    }

    void tooManyRecordsAreCutToTheLoggerCapacity() {
        QProcess ecu;
        ecu.start(kProgram, {"--records", "99999"});
        // The path line shows that start-up is over, so terminate() cannot cut it short before the
        // message about the records is written.
        QTRY_VERIFY_WITH_TIMEOUT(ecu.canReadLine(), 10000);
        ecu.terminate();
        QVERIFY(ecu.waitForFinished(10000));
        const QString err = QString::fromLocal8Bit(ecu.readAllStandardError());
        QVERIFY2(err.contains("at most 4829 records of 11 bytes"), qPrintable(err));
    }

    void malformedOptionsAreUsageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("set without a value") << QStringList{"--set", "4036"};
        QTest::newRow("set beyond 16 bits") << QStringList{"--set", "70000=1"};
        // 65536 is the first number that no longer fits 16 bits.
        QTest::newRow("bad echo beyond 16 bits") << QStringList{"--bad-echo", "65536"};
        QTest::newRow("drop reply 0") << QStringList{"--drop-reply", "0"};
        QTest::newRow("unknown option") << QStringList{"--frobnicate"};
    }
    void malformedOptionsAreUsageErrors() {
        QFETCH(QStringList, args);
        const tq::testing::ProgramRun ecu =
            tq::testing::runProgram(kProgram, args, tq::testing::programEnvironment(), 10000);
        QVERIFY2(ecu.exitCode != -1, qPrintable(ecu.err)); // it ended, and on its own
        QCOMPARE(ecu.exitCode, 2);
        QVERIFY(ecu.out.isEmpty()); // no device path was offered
    }
};

QTEST_GUILESS_MAIN(TestEcuSimProgram)
#include "tst_EcuSimProgram.moc"
