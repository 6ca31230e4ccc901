// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/HealthChecks.h"

#include <QList>
#include <QString>

#include <vector>

namespace tq {

class ChannelSource;

// One line of the findings list: a check's finding, a pull, or a line of the delay summary.
struct FindingLine {
    enum class Kind { Check, Pull, Delay };
    Kind kind = Kind::Check;
    Severity severity = Severity::Warning; // of a check's finding
    QString text;
    bool hasRows = false; // a stretch of rows to go to (not the delay summary)
    StretchRows rows;
};

struct LogFindings {
    std::vector<FindingLine> lines; // checks and pulls in time order, then the delay summary
    std::vector<CheckError> errors;
};

// The checks, the pulls and the sensor delay of a log, as the findings list shows them.
LogFindings findLogFindings(const ChannelSource &source, const QList<HealthCheck> &checks);

// The list as plain text, a line each, for a forum post or a customer.
QString findingsPlainText(const std::vector<FindingLine> &lines);

} // namespace tq
