// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/VExport.h"

namespace tq {

// Tab-separated text for engine-log viewers: the title in double quotes, a line of channel
// names with Time (from LogTime) first, a line of units, then one line per record. Values use
// "." and the shortest text that reads back as the same double, whatever the locale and the
// formats: a viewer plots numbers, it does not show the dialog's patterns. Fields and captions
// apply as for the other kinds.
class TVMslExport : public TVExport {
public:
    explicit TVMslExport(const QLocale &locale = QLocale());

    // The unit of a log field by its name ("rpm", "deg", "ms", "V", "s" for LogTime), empty
    // when the log gives none.
    static QString unitOf(const QString &fieldName);

protected:
    void CheckBeforeCreate() override;
    bool WriteBody(TVExportStream &stream) override;

private:
    int m_timeField = -1;
};

} // namespace tq
