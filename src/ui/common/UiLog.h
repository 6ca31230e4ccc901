// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The windows' logging category, "tq.ui".
Q_DECLARE_LOGGING_CATEGORY(lcUi)
