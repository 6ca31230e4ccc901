// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Version.h"

// Only this file sees the version, so a new version recompiles one file.
#ifndef TQ_VERSION
#error "TQ_VERSION is set by src/CMakeLists.txt"
#endif

namespace tq {

QString applicationVersion()
{
    return QStringLiteral(TQ_VERSION);
}

QString versionLine(const QString &program)
{
    return program + u' ' + applicationVersion();
}

} // namespace tq
