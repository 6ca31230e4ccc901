#pragma once

#include <QLoggingCategory>

// The windows' logging category, "tq.ui".
Q_DECLARE_LOGGING_CATEGORY(lcUi)
