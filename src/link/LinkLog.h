#pragma once

#include <QLoggingCategory>

namespace tq {
Q_DECLARE_LOGGING_CATEGORY(lcLink)
} // namespace tq
