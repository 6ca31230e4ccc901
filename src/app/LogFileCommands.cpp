// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LogFileCommands.h"

#include "app/LogDownload.h"
#include "app/Prompts.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tq {

namespace {
// Saves the shown data log to a ".TLG" file and reads one back, with each question and message
// going through Prompts. Both directions hand the file work to DataLogData and clear LogUnsaved
// after success, so that flag tells mayReplaceLog() whether a question is due. readLogFile() does
// not ask by itself: its caller has to call mayReplaceLog() first.
const QString kExtension = QStringLiteral(".TLG");
}

QStringList recentFileLabels(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    QStringList labels;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // The count includes the name itself, so a name is shared from two matches on. The same
        // path listed twice counts as shared too.
        const bool shared = std::count_if(names.begin(), names.end(), [&](const QString &n) {
                                return n.compare(names.at(i), Qt::CaseInsensitive) == 0;
                            }) > 1;
        labels << (shared ? QStringLiteral("%1 (%2)").arg(
                                names.at(i),
                                QDir::toNativeSeparators(QFileInfo(paths.at(i)).absolutePath()))
                          : names.at(i));
    }
    return labels;
}

bool isLogFileName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.size() >= kExtension.size() &&
           name.right(kExtension.size()).compare(kExtension, Qt::CaseInsensitive) == 0;
}

QString logSavePath(const QString &folder, const QString &typedName)
{
    QString name = typedName;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    if (extension.toUpper() != kExtension) {
        // Just a dot in fourth place from the end marks an extension to replace: "run.csv" becomes
        // "run.TLG", while "run.1" and "run.data" keep their endings and become "run.1.TLG" and
        // "run.data.TLG".
        if (name.size() >= 4 && name.at(name.size() - 4) == u'.')
            name.chop(4);
        name += kExtension;
    }
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

SaveOutcome saveLogFile(const LogTable &table, LogState &state, Prompts &prompts,
                        const QString &folder, const QString &typedName, QString *savedPath)
{
    if (!table.isOpen() || table.recordCount() == 0) {
        prompts.notice(QString::fromLatin1(kNoDataToSave));
        return SaveOutcome::NoData;
    }
    if (typedName.trimmed().isEmpty()) {
        prompts.notice(QString::fromLatin1(kEnterFileName));
        return SaveOutcome::NoName;
    }
    const QString path = logSavePath(folder, typedName);
    // Set before the overwrite question, so the path is also filled in for Declined and Failed;
    // NoData and NoName leave it untouched.
    if (savedPath)
        *savedPath = path;
    if (QFileInfo::exists(path) && !prompts.ask(QString::fromLatin1(kOverwriteQuestion)))
        return SaveOutcome::Declined;
    const StoreStatus status = DataLogData().saveToFile(table, path);
    if (!status) {
        prompts.notice(status.message() + QString::fromLatin1(kNothingSaved));
        return SaveOutcome::Failed;
    }
    // Cleared after the write has succeeded, because a failed or declined save must still make
    // mayReplaceLog() ask.
    state.LogUnsaved = false;
    prompts.notice(QString::fromLatin1(kSaveComplete) + u'\n' + QDir::toNativeSeparators(path));
    return SaveOutcome::Saved;
}

bool mayReplaceLog(const LogState &state, Prompts &prompts)
{
    // The question is asked just for an unsaved log, since || stops at the first true operand.
    return !state.LogUnsaved || prompts.ask(QString::fromLatin1(kReplaceQuestion));
}

ReadOutcome readLogFile(LogTable &table, LogState &state, Prompts &prompts, const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !isLogFileName(path))
        return ReadOutcome::NotALog;
    // Read aside and swapped in whole: a file that fails half-way leaves the log shown as it
    // was, not the rows before the fault.
    LogTable fresh;
    const StoreStatus status = DataLogData().readLogFile(fresh, path);
    if (!status) {
        prompts.notice(status.message() + u'\n' +
                       QDir::toNativeSeparators(info.absoluteFilePath()));
        return ReadOutcome::Failed;
    }
    // The former rows end up in fresh and go with it when the function returns.
    table.swapContents(fresh);
    state.LogUnsaved = false;
    return ReadOutcome::Read;
}

} // namespace tq
