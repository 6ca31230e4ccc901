// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a serial port: the low-latency request every open makes, the message for a port
// that this user may not open, and the port's lock file.
#include "link/QtSerialPortLayer.h"
#include "support/FakeSerialPort.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tq;

namespace {

// The master side of a pseudo-terminal, closed on destruction.
struct Pty {
    int master = -1;
    QString slave;
    Pty()
    {
        // Non-blocking, so that a test polls the master without hanging.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        // The order matters: the slave side can be opened only after grantpt and unlockpt, and the
        // short circuit keeps both from being called with an invalid descriptor.
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            qFatal("cannot create a pseudo-terminal");
        // ptsname may return a buffer that its next call overwrites, so the name is copied at
        // once.
        slave = QString::fromLocal8Bit(::ptsname(master));
    }
    // The descriptor has a single owner. A copied Pty would close it twice, so tests keep each one
    // as a local variable.
    ~Pty() { ::close(master); }
};

// Name of the group that owns the file, or an empty string when the file cannot be examined or its
// group id has no name.
QString groupOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    const group *g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString();
}

// Name of the real user running the tests, or an empty string if the user database has no entry
// for that id.
QString userName()
{
    const passwd *pw = ::getpwuid(::getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// The error of opening device on the real port layer, as a user who may not open it: the
// superuser may open anything, so it tries as "nobody" in a child process.
QString openErrorWithoutRights(const QString &device, QString *user)
{
    // An ordinary user owns the slave side just created and can take its rights away with mode 0,
    // after which even the owner's open is denied. No child process is needed.
    if (::geteuid() != 0) {
        if (::chmod(QFile::encodeName(device).constData(), 0) != 0)
            qFatal("cannot take the rights away from %s", qPrintable(device));
        *user = userName();
        QtSerialPortLayer port;
        (void)port.setDevicePath(device);
        // An empty result means that the open succeeded, which the caller's comparison with the
        // message then reports as a failure.
        return port.open() ? QString() : port.errorString();
    }
    // Looked up before the fork, since the parent has to report the name and the child needs the
    // ids.
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        qFatal("no user \"nobody\" to try the port as");
    *user = QString::fromLocal8Bit(nobody->pw_name);
    int fds[2];
    if (::pipe(fds) != 0)
        qFatal("pipe failed");
    // Dropping root rights cannot be undone, so it happens in a child and the test process keeps
    // its own. The error text comes back through the pipe.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(20);
        // Groups go first and the user id last: once the process is no longer root it may not
        // change its groups. Status 3 tells the parent that this step failed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0)
            ::_exit(3);
        QtSerialPortLayer port;
        (void)port.setDevicePath(device);
        const QByteArray error = port.open() ? QByteArray() : port.errorString().toUtf8();
        // The child then leaves through _exit, which skips the exit handlers and buffered output
        // it inherited from the test process.
        [[maybe_unused]] const auto n = ::write(fds[1], error.constData(), error.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own writing end by now; with it open, the loop below would never
    // see the end of the data.
    QByteArray error;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Catches both a child that could not drop its rights and one ended by its 20-second alarm, so
    // an empty error is not mistaken for a successful open.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the unprivileged open did not run (status %d)", status);
    return QString::fromUtf8(error);
}

// The lock file QSerialPort takes for a device under /dev, in the system's lock folder.
QString lockFileOf(const QString &device)
{
    QString name = device.mid(int(qstrlen("/dev/")));
    name.replace(u'/', u'_');
    return QStringLiteral("/var/lock/LCK..") + name;
}

// A child process that runs until killed; when device is given it holds that port open first.
pid_t startChild(const QString &device = {})
{
    int fds[2];
    if (::pipe(fds) != 0)
        qFatal("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(30);
        char ok = 1;
        QtSerialPortLayer port;
        if (!device.isEmpty()) {
            (void)port.setDevicePath(device);
            ok = port.open() ? 1 : 0;
        }
        [[maybe_unused]] const auto n = ::write(fds[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    char ok = 0;
    const bool ready = ::read(fds[0], &ok, 1) == 1 && ok == 1;
    ::close(fds[0]);
    if (!ready)
        qFatal("the child process did not start");
    return pid;
}

void endChild(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// The number of a process that has ended.
pid_t endedProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

void writeLock(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("cannot write the lock file %s", qPrintable(path));
}

QByteArray lockContent(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestPortAccess : public QObject {
    Q_OBJECT
private slots:
    void noAccessMessageNamesTheGroupAndTheFix()
    {
        QCOMPARE(SerialPortLayer::noAccessMessage("/dev/ttyUSB0", "dialout", "alice"),
                 QString("Cannot open serial port /dev/ttyUSB0: permission denied. The port "
                         "belongs to the group \"dialout\", and this program does not run as a "
                         "member of it. Add your user to the group with\n"
                         "    sudo usermod -a -G dialout alice\n"
                         "then log out and back in for the change to take effect."));
    }

    void aPortWithoutRightsSaysSoAndHowToFixIt()
    {
        Pty pty;
        const QString group = groupOf(pty.slave);
        // Without a group name the expected message would be built around an empty string and
        // prove nothing.
        QVERIFY(!group.isEmpty());
        QString user;
        const QString error = openErrorWithoutRights(pty.slave, &user);
        QCOMPARE(error, SerialPortLayer::noAccessMessage(pty.slave, group, user));
        // The comparison above takes its expected text from the same function. This one spells the
        // command out, so it holds even if that text changes.
        QVERIFY2(error.contains(QStringLiteral("sudo usermod -a -G %1 %2").arg(group, user)),
                 qPrintable(error));
    }

    void aDeniedFakePortGivesTheSameMessage()
    {
        FakeSerialPort port;
        // The fake accepts a path that does not exist, since it opens no device.
        QVERIFY(port.setDevicePath("/nonexistent/ttyUSB7"));
        port.setOpenDenied(true);
        QVERIFY(!port.open());
        QCOMPARE(port.errorString(),
                 SerialPortLayer::noAccessMessage("/nonexistent/ttyUSB7", "dialout", userName()));
        // The denial is not permanent: the same object opens once it is lifted.
        port.setOpenDenied(false);
        QVERIFY(port.open());
    }

    void initTestCase()
    {
        // Where QSerialPort keeps the lock files these tests look at and plant.
        QVERIFY(QFileInfo(QStringLiteral("/var/lock")).isWritable());
    }

    // Another program of ours holds the port: the message says so and names its process,
    // not "Permission error while locking the device". Once it has ended, the port opens.
    void aPortHeldByAnotherProgramNamesItsProcess()
    {
        Pty pty;
        const pid_t holder = startChild(pty.slave);
        QVERIFY(QFile::exists(lockFileOf(pty.slave)));
        QtSerialPortLayer port;
        QVERIFY(port.setDevicePath(pty.slave));
        QVERIFY(!port.open());
        QCOMPARE(port.errorString(),
                 QStringLiteral("Serial port %1 is in use by another program (process %2, "
                                "tst_portaccess).")
                     .arg(pty.slave)
                     .arg(holder));
        endChild(holder);
        QVERIFY2(port.open(), qPrintable(port.errorString()));
        QCOMPARE(lockContent(lockFileOf(pty.slave)).split('\n').value(0),
                 QByteArray::number(::getpid()));
    }

    // A lock whose process no longer runs is removed, in either format and whatever host name
    // it was written under (the lock folder is this machine's own), and the port opens.
    void aLockLeftByAProcessThatNoLongerRunsIsRemoved_data()
    {
        QTest::addColumn<QByteArray>("format"); // %1: the process number
        QTest::newRow("plain, padded to ten") << QByteArray("%1\n");
        QTest::newRow("Qt's, this host")
            << QByteArray("%1\ntarnquillo-cli\n") + QSysInfo::machineHostName().toUtf8() + "\n";
        QTest::newRow("Qt's, another host name")
            << QByteArray("%1\ntarnquillo-cli\nsome-other-host\n");
    }
    void aLockLeftByAProcessThatNoLongerRunsIsRemoved()
    {
        QFETCH(QByteArray, format);
        Pty pty;
        const QString lock = lockFileOf(pty.slave);
        const pid_t gone = endedProcess();
        writeLock(lock, QString::fromLatin1(format).arg(gone, 10).toLatin1());
        QtSerialPortLayer port;
        QVERIFY(port.setDevicePath(pty.slave));
        QVERIFY2(port.open(), qPrintable(port.errorString()));
        // The lock is this process's now.
        QCOMPARE(lockContent(lock).split('\n').value(0), QByteArray::number(::getpid()));
        port.close();
        QVERIFY(!QFile::exists(lock));
    }

    // A process number that now belongs to another program than the lock names: its owner
    // is gone, and so is the lock.
    void aLockWhoseProcessNumberWasReusedIsRemoved()
    {
        Pty pty;
        const QString lock = lockFileOf(pty.slave);
        const pid_t other = startChild(); // runs this test program, not the one the lock names
        writeLock(lock, QByteArray::number(other) + "\ntarnquillo-cli\n" +
                            QSysInfo::machineHostName().toUtf8() + "\n");
        QtSerialPortLayer port;
        QVERIFY(port.setDevicePath(pty.slave));
        const bool opened = port.open();
        endChild(other);
        QVERIFY2(opened, qPrintable(port.errorString()));
        QCOMPARE(lockContent(lock).split('\n').value(0), QByteArray::number(::getpid()));
    }

    // Serial programs that write the plain format hold the port as well: their lock is kept
    // and named.
    void aPlainLockOfARunningProgramIsHonoured()
    {
        Pty pty;
        const QString lock = lockFileOf(pty.slave);
        const pid_t other = startChild();
        const QByteArray content = QByteArray::number(other).rightJustified(10, ' ') + '\n';
        writeLock(lock, content);
        QtSerialPortLayer port;
        QVERIFY(port.setDevicePath(pty.slave));
        const bool opened = port.open();
        const QString error = port.errorString();
        endChild(other);
        QFile::remove(lock);
        QVERIFY(!opened);
        QCOMPARE(error, QStringLiteral("Serial port %1 is in use by another program (process %2, "
                                       "tst_portaccess).")
                            .arg(pty.slave)
                            .arg(other));
    }

    void everyOpenAsksForLowLatency_data()
    {
        QTest::addColumn<bool>("grants");
        QTest::newRow("device grants it") << true;
        QTest::newRow("device refuses it") << false;
    }
    void everyOpenAsksForLowLatency()
    {
        QFETCH(bool, grants);
        FakeSerialPort port;
        (void)port.setPortNumber(1);
        port.setGrantsLowLatency(grants);
        QVERIFY(port.open());
        // A refusal shows only here; the open itself succeeded in both rows.
        QCOMPARE(port.lowLatency(), grants);
        QCOMPARE(port.lowLatencyRequests(), 1);
        port.close();
        QVERIFY(!port.lowLatency());
        QVERIFY(port.open());
        // The second open asks again, even if the device refused the first time.
        QCOMPARE(port.lowLatencyRequests(), 2);
    }

    void aPseudoTerminalRefusesLowLatencyAndStillWorks()
    {
        Pty pty;
        QtSerialPortLayer port;
        QVERIFY(port.setDevicePath(pty.slave));
        QVERIFY2(port.open(), qPrintable(port.errorString()));
        QVERIFY(!port.lowLatency());
        // The length is given because the data contains zero bytes, at which a plain string would
        // end.
        const QByteArray start("\x41\x00\x41\x00\x41", 5);
        QVERIFY(port.put(start));
        QByteArray seen;
        // The lambda is called anew on each try, and the event loop runs in between so that the
        // port can send. Bytes may come in pieces, so they are collected; an empty master returns
        // -1 and adds nothing.
        QTRY_VERIFY([&] {
            char b[16];
            const ssize_t n = ::read(pty.master, b, sizeof b);
            if (n > 0)
                seen.append(b, n);
            return seen.size() >= start.size();
        }());
        QCOMPARE(seen, start);
    }
};

QTEST_GUILESS_MAIN(TestPortAccess)
#include "tst_PortAccess.moc"
