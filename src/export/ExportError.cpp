// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ExportError.h"

#include "common/LogThreshold.h"

namespace tq {
Q_LOGGING_CATEGORY(lcExport, "tq.export", kLogThreshold)
} // namespace tq
