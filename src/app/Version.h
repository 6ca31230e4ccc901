// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tq {

// The one version of every program and of the package, set by the top-level CMakeLists.txt
// (project VERSION).
QString applicationVersion();

// The project's licence as an SPDX expression: "GPL-3.0-or-later".
QString applicationLicence();

// The application ID (TQ_APP_ID in the top-level CMakeLists.txt): the name of the desktop
// entry and of the AppStream metadata, without their extensions.
QString applicationId();

// The first line of --version: "<program> <version>".
QString versionLine(const QString &program);

// All of --version: the version line, the licence, and that there is no warranty.
QString versionText(const QString &program);

// The licence paragraph of the About box.
QString licenceNotice();

} // namespace tq
