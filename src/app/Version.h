// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tq {

// The one version of every program and of the package, set by the top-level CMakeLists.txt
// (project VERSION).
QString applicationVersion();

// What --version prints: "<program> <version>".
QString versionLine(const QString &program);

} // namespace tq
