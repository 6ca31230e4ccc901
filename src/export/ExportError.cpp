#include "export/ExportError.h"

namespace tq {
Q_LOGGING_CATEGORY(lcExport, "tq.export", QtInfoMsg)
} // namespace tq
