// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Version.h"

// Only this file sees the version, the licence and the application ID, so a change to them
// recompiles one file.
#if !defined(TQ_VERSION) || !defined(TQ_LICENCE) || !defined(TQ_APP_ID)
#error "TQ_VERSION, TQ_LICENCE and TQ_APP_ID are set by src/CMakeLists.txt"
#endif

namespace tq {

// Turns the build's macros into strings and composes the version and licence texts from them.
// versionText begins with versionLine, which calls applicationVersion, and both licence texts take
// their expression from applicationLicence, so a changed macro reaches all of them.
QString applicationVersion()
{
    // The macro must expand to a quoted literal, because QStringLiteral builds the string at
    // compile time.
    return QStringLiteral(TQ_VERSION);
}

QString applicationLicence()
{
    return QStringLiteral(TQ_LICENCE);
}

QString applicationId()
{
    return QStringLiteral(TQ_APP_ID);
}

QString versionLine(const QString &program)
{
    return program + u' ' + applicationVersion();
}

QString versionText(const QString &program)
{
    // arg applies to the licence literal alone, before the concatenation, so a "%1" in the program
    // name would stay as it is.
    return versionLine(program) +
           QStringLiteral("\nLicence: %1 <https://www.gnu.org/licenses/gpl-3.0.html>\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.")
               .arg(applicationLicence());
}

QString licenceNotice()
{
    return QStringLiteral("Licence: %1. This is free software: you may change and "
                          "redistribute it under the terms of the GNU General Public "
                          "License, version 3 or later. There is NO WARRANTY, to the extent "
                          "permitted by law.")
        .arg(applicationLicence());
}

} // namespace tq
