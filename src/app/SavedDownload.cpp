// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SavedDownload.h"

#include "common/SaveFile.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace tq {

// Stores a downloaded log at the path asked for and, when that fails, tries a list of fallback
// folders until one copy is complete. Each failed folder adds its reason to a list, which reaches
// the user only when no folder worked; the first success returns at once.
QStringList downloadFallbackFolders()
{
    QStringList folders;
    for (const auto kind : {QStandardPaths::AppDataLocation, QStandardPaths::TempLocation}) {
        const QString folder = QStandardPaths::writableLocation(kind);
        // Qt returns an empty string when it cannot determine a location; a folder listed twice
        // would only fail twice for the same reason.
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

SavedDownload saveDownloadedLog(const LogTable &table, const QString &target,
                                const QStringList &fallbackFolders)
{
    // Starts as Nowhere with an empty path, which is what the caller gets when the loop runs out
    // of folders.
    SavedDownload out;
    const DataLogData format;
    const StoreStatus saved = format.saveToFile(table, target);
    if (saved.ok()) {
        out.where = SavedDownload::Where::Target;
        out.path = target;
        return out;
    }
    // The time helps the user tell the copies apart; the random part keeps the name unguessable.
    const QString pattern =
        QStringLiteral("tarnquillo-%1-XXXXXX.tlg")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QStringList failures;
    for (const QString &folder : fallbackFolders) {
        const QString shown = QDir::toNativeSeparators(folder);
        // mkpath also succeeds when the folder already exists, so only a folder that cannot be
        // made is skipped.
        if (!QDir().mkpath(folder)) {
            failures << QStringLiteral("%1: the folder cannot be created").arg(shown);
            continue;
        }
        SaveFile file = SaveFile::createUnique(folder, pattern);
        if (!file.open()) {
            failures << QStringLiteral("%1: %2").arg(shown, file.errorString());
            continue;
        }
        const StoreStatus status = format.save(table, file.device());
        if (!status.ok()) {
            failures << QStringLiteral("%1: %2").arg(shown, file.device().errorString());
            // Drops the partly written copy before the next folder is tried.
            file.cancel();
            continue;
        }
        // The rows count as saved only once commit succeeds; until then the result must not name
        // this file.
        if (!file.commit()) {
            failures << QStringLiteral("%1: %2").arg(shown, file.errorString());
            continue;
        }
        out.where = SavedDownload::Where::Fallback;
        out.path = file.fileName();
        // Leads with why the target failed, since the user asked for that path.
        out.message = QStringLiteral("%1; the download was saved to %2 instead")
                          .arg(saved.message(), QDir::toNativeSeparators(out.path));
        return out;
    }
    out.message = saved.message() + QStringLiteral("; nothing was written");
    if (!failures.isEmpty())
        out.message += QStringLiteral(" (also not to %1)").arg(failures.join(QStringLiteral("; ")));
    return out;
}

} // namespace tq
