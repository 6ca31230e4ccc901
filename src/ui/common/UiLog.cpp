#include "ui/common/UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "tq.ui", QtInfoMsg)
