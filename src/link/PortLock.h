// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace tq {

// Serial port lock files ("LCK..ttyUSB0" in the system's lock folder), which QSerialPort takes
// on every open. A refused lock reaches the user as a bare "Permission error while locking
// the device"; these say who holds the port instead, and clear a lock that nobody holds.

// The lock file QSerialPort uses for device: the first of its lock folders that is readable
// and either holds the file or is writable; empty when there is none.
QString portLockFilePath(const QString &device);

struct PortLockHolder {
    qint64 pid = 0;
    QString program; // as the lock file or the system names it; may be empty
    QString host;    // as the lock file names it; empty in the plain process-number format
};

// The holder a lock file names: Qt's format (process number, program, host, one a line) or
// the plain one of other serial programs (the process number alone, space-padded).
std::optional<PortLockHolder> readPortLock(const QString &lockFile);

// Whether the process a lock names still runs here. A process number that now belongs to
// another program than the lock names was reused: the lock's owner is gone.
bool portLockHolderRuns(const PortLockHolder &holder);

// "Serial port DEVICE is in use by another program (process N, NAME)."; without a holder, or
// with an unnamed one, as much of that as is known.
QString portInUseMessage(const QString &device, const std::optional<PortLockHolder> &holder);

// Before an open: removes the lock file of device when the process it names no longer runs,
// as the lock convention allows. False with the reason when the port is held by a running
// process of another program, or when a lock nobody holds cannot be removed.
[[nodiscard]] bool clearStalePortLock(const QString &device, QString *error);

} // namespace tq
