// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace tq {

class LogTable;

// Where a downloaded log went.
struct SavedDownload {
    enum class Where { Target, Fallback, Nowhere };
    Where where = Where::Nowhere;
    QString path;    // the file that holds the rows (none when Nowhere)
    QString message; // why the target failed and where the rows went instead; empty on Target
};

// The folders a download that cannot be written where asked goes to, in order: the per-user
// data folder, then the system temporary folder.
QStringList downloadFallbackFolders();

// Saves a download to target and, when that fails, to a new file in each of fallbackFolders
// in turn, so that rows read from the logger are not lost to a full disk or a bad name. A
// fallback file gets a name no one can guess and is created exclusively: a link planted in a
// shared folder is never followed.
SavedDownload saveDownloadedLog(const LogTable &table, const QString &target,
                                const QStringList &fallbackFolders = downloadFallbackFolders());

} // namespace tq
