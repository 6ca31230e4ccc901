// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortLock.h"

#include "link/LinkLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace tq {

namespace {

// The file name of the program a running process executes, as Qt's lock names it; empty when
// the system does not say (another user's process).
QString executableOfProcess(qint64 pid)
{
#ifdef Q_OS_LINUX
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
#else
    Q_UNUSED(pid);
#endif
    return QString();
}

// A name to show for a running process: its program, else its (possibly shortened) command
// name.
QString programOfProcess(qint64 pid)
{
    const QString exe = executableOfProcess(pid);
    if (!exe.isEmpty())
        return exe;
#ifdef Q_OS_LINUX
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll().trimmed());
#else
    Q_UNUSED(pid);
#endif
    return QString();
}

} // namespace

QString portLockFilePath(const QString &device)
{
#ifdef Q_OS_UNIX
    // The folders and the name QSerialPort uses, in its order.
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(u'/', u'_');
    name.prepend(QLatin1String("/LCK.."));
    const QString folders[] = {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
                               QStringLiteral("/var/spool/locks"),
                               QStringLiteral("/var/spool/uucp"), QDir::tempPath()};
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        const QString path = folder + name;
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
#else
    Q_UNUSED(device);
#endif
    return QString();
}

std::optional<PortLockHolder> readPortLock(const QString &lockFile)
{
    QFile file(lockFile);
    if (lockFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    PortLockHolder holder;
    holder.pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || holder.pid <= 0)
        return std::nullopt;
    holder.program = QString::fromUtf8(lines.value(1).trimmed());
    holder.host = QString::fromUtf8(lines.value(2).trimmed());
    return holder;
}

bool portLockHolderRuns(const PortLockHolder &holder)
{
#ifdef Q_OS_UNIX
    if (::kill(pid_t(holder.pid), 0) != 0 && errno == ESRCH)
        return false;
    // A number taken over by another program (Qt's lock names its program; the plain format
    // does not, and then the number is all there is to go by).
    const QString running = executableOfProcess(holder.pid);
    return holder.program.isEmpty() || running.isEmpty() || running == holder.program;
#else
    Q_UNUSED(holder);
    return true;
#endif
}

QString portInUseMessage(const QString &device, const std::optional<PortLockHolder> &holder)
{
    if (!holder)
        return QStringLiteral("Serial port %1 is in use by another program.").arg(device);
    QString program = holder->program;
    if (program.isEmpty())
        program = programOfProcess(holder->pid);
    if (program.isEmpty())
        return QStringLiteral("Serial port %1 is in use by another program (process %2).")
            .arg(device)
            .arg(holder->pid);
    return QStringLiteral("Serial port %1 is in use by another program (process %2, %3).")
        .arg(device)
        .arg(holder->pid)
        .arg(program);
}

bool clearStalePortLock(const QString &device, QString *error)
{
#ifdef Q_OS_UNIX
    const QString path = portLockFilePath(device);
    const std::optional<PortLockHolder> holder = readPortLock(path);
    // No lock, or one this process holds (another port layer of ours): QSerialPort decides.
    if (!holder || holder->pid == qint64(::getpid()))
        return true;
    if (portLockHolderRuns(*holder)) {
        // Honoured also in the plain format, which QSerialPort would take for stale.
        if (error)
            *error = portInUseMessage(device, holder);
        return false;
    }
    QFile lock(path);
    if (!lock.remove()) {
        if (error)
            *error = QStringLiteral("Serial port %1 is locked by %2, left by process %3, which no "
                                    "longer runs, and the lock file cannot be removed: %4.")
                         .arg(device, path)
                         .arg(holder->pid)
                         .arg(lock.errorString());
        return false;
    }
    qCInfo(lcLink) << "removed the lock file" << path << "of process" << holder->pid
                   << "which no longer runs";
#else
    Q_UNUSED(device);
    Q_UNUSED(error);
#endif
    return true;
}

} // namespace tq
