// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace tq {

// The lowest message level the project's logging categories print by default. Release builds
// keep the diagnostics of the layers to themselves (a command-line tool prints its own one-line
// reasons); QT_LOGGING_RULES still turns any level on.
#ifdef NDEBUG
inline constexpr QtMsgType kLogThreshold = QtWarningMsg;
#else
inline constexpr QtMsgType kLogThreshold = QtDebugMsg;
#endif

} // namespace tq
