// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/UiLog.h"

#include "common/LogThreshold.h"

// Messages below kLogThreshold are off by default.
Q_LOGGING_CATEGORY(lcUi, "tq.ui", tq::kLogThreshold)
