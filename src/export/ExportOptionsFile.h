// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/ExportSettings.h"

#include <QString>

namespace tq {

// The choices of the export dialog that an options file keeps: the kind and the settings the
// user can change there (fields and their order, captions, formats, user formats, header,
// footer, Excel page texts and fonts, "Open file after export"). The time range is not kept:
// it belongs to the chart's view of one log.
struct ExportOptions {
    ExportKind kind = ExportKind::Excel;
    ExportSettings settings;
};

// Writes the options as JSON, replacing the file only when the whole file is written.
[[nodiscard]] bool saveExportOptions(const QString &fileName, const ExportOptions &options,
                                     QString *error = nullptr);
// Reads a file written by saveExportOptions into `options`; keys the file lacks keep their
// value. On failure `options` is unchanged.
[[nodiscard]] bool loadExportOptions(const QString &fileName, ExportOptions &options,
                                     QString *error = nullptr);

} // namespace tq
