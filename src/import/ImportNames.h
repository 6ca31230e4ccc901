// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// How the text import names things: captions matched to the log's fields, and field and
// column names as its messages show them.
namespace tq::importnames {

// A name by its letters and digits only, in lower case: "Ign Timing", "IgnTiming" and
// "ign_timing" are one name.
QString simplifiedName(QStringView name);
// The name of field `field` of the log.
QString fieldName(int field);
// Captions as a message lists them: shown visibly, the first twelve, then how many more.
QString captionList(const QStringList &captions);
// The field a caption names (LogImport::kNoField for none; a unit after the name is no part of
// it) and how strongly: 0 for our own names (fields, captions, channel names), 1 for the names
// other loggers use, so that a column of ours wins its field.
std::pair<int, int> fieldAndRank(QStringView caption);

} // namespace tq::importnames
