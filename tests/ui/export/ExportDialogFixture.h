// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The export dialog over a log, with stand-ins for its message boxes and a folder for the files
// it writes, and the helpers that find and work its controls: what the dialog's tests start from.
#include "LogFixture.h"
#include "ScriptedLink.h"

#include "store/LogTable.h"
#include "ui/export/TVExportDialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace tq::test {

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no widget %s", name);
    return c;
}

// A log of `rows` records at 10 samples/s: LogTime 0.1, 0.2, ...
inline void fillLog(LogTable &t, int rows)
{
    tq::test::fillRealisticLog(t, rows);
}

inline QListWidgetItem *itemNamed(QListWidget *list, const QString &text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

inline QStringList texts(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

inline void selectKind(TVExportDialog &dlg, ExportKind kind)
{
    const char *names[] = {"ExcelKindRadio", "TextKindRadio", "DbfKindRadio", "CsvKindRadio",
                           "MslKindRadio"};
    child<QRadioButton>(dlg, names[int(kind)])->click();
}

inline void waitIdle(TVExportDialog &dlg)
{
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isExporting(), 30000);
}

// The rows of a CSV export (caption line first), split at the line ends.
inline QList<QByteArray> lines(const QByteArray &bytes)
{
    QList<QByteArray> out = bytes.split('\n');
    for (QByteArray &l : out)
        l.chop(l.endsWith('\r') ? 1 : 0);
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

class ExportDialogFixture {
public:
    // The log as `fill` leaves it (untouched: no rows), made before the dialog that reads it.
    explicit ExportDialogFixture(const std::function<void(LogTable &)> &fill = {})
    {
        if (fill)
            fill(table);
        reopen();
    }
    // A log of `rows` records at 10 samples/s.
    explicit ExportDialogFixture(int rows)
        : ExportDialogFixture([rows](LogTable &t) { fillLog(t, rows); })
    {
    }

    LogTable table;
    tq::testing::ScriptedPrompts prompts;
    QTemporaryDir dir;

    TVExportDialog &dialog() { return *m_dialog; }
    // Destroys the dialog, as the main window does when it is closed.
    void close() { m_dialog.reset(); }
    // A new dialog over the same log, as each export from the main window opens one.
    TVExportDialog &reopen()
    {
        close();
        m_dialog = std::make_unique<TVExportDialog>(table, prompts);
        return *m_dialog;
    }

    // Exports to `name` in the folder, without opening the file after, and waits for the end.
    // Returns the file's path.
    QString exportTo(const QString &name)
    {
        child<QCheckBox>(*m_dialog, "OpenFileCheck")->setChecked(false);
        const QString file = dir.filePath(name);
        child<QLineEdit>(*m_dialog, "DestinationFileEdit")->setText(file);
        child<QPushButton>(*m_dialog, "StartExportButton")->click();
        waitIdle(*m_dialog);
        return file;
    }

private:
    std::unique_ptr<TVExportDialog> m_dialog;
};

} // namespace tq::test
