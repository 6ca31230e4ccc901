// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's log file commands: open, save, import, export, recent logs, drops, and
// the markers kept beside a log.
#include "ui/main/FrmDataLog.h"

#include "analysis/BinnedTable.h"
#include "analysis/DerivedLog.h"
#include "analysis/MathChannelList.h"
#include "analysis/MathChannels.h"
#include "app/DMTarn1.h"
#include "app/LinkRate.h"
#include "app/LogDownload.h"
#include "app/LogFileCommands.h"
#include "app/LoggerCommands.h"
#include "app/Prompts.h"
#include "app/UserSettings.h"
#include "app/Version.h"
#include "common/ScopeExit.h"
#include "link/TarnComPort.h"
#include "store/LogNotes.h"
#include "store/LogTable.h"
#include "ui/analysis/AnalysisPage.h"
#include "ui/analysis/MathChannelsDialog.h"
#include "ui/common/MessageBoxPrompts.h"
#include "ui/common/UiLog.h"
#include "ui/config/TarnCombo.h"
#include "ui/config/frmAppSetup.h"
#include "ui/config/frmLoggerSettings.h"
#include "ui/export/TVExportDialog.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FileBrowserPanel.h"
#include "ui/main/FileChooser.h"
#include "ui/main/FourBandPlot.h"
#include "ui/main/ImportDialog.h"
#include "ui/main/LogTableModel.h"
#include "ui/main/MarkerPanel.h"
#include "ui/main/PortChooserDialog.h"
#include "ui/main/SidePanels.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace tq {

namespace {
QString localLogFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return QString();
    const QString path = mime->urls().first().toLocalFile();
    return !path.isEmpty() && isLogFileName(path) && QFileInfo(path).isFile() ? path : QString();
}
} // namespace

void TFrmDataLog::BitBtn1Click()
{
    (void)saveLogAs(m_browser->folder(), m_save->nameBox()->text());
}

QString TFrmDataLog::saveLogAs(const QString &folder, const QString &typedName)
{
    if (downloading())
        return QString();
    QString saved;
    const SaveOutcome outcome =
        saveLogFile(*m_dm.DataLog(), m_state, m_prompts, folder, typedName, &saved);
    if (outcome == SaveOutcome::NoName)
        m_save->nameBox()->setFocus();
    if (outcome == SaveOutcome::Saved) {
        rememberRecent(saved);
        // The markers go with the log to its new name; later changes are stored there.
        m_logPath = saved;
        QString error;
        if (!saveLogNotesAs(saved, m_dm.Markers(), &error))
            m_prompts.notice(error);
        return saved;
    }
    return QString();
}

void TFrmDataLog::setFileChooser(FileChooser *chooser)
{
    m_chooser = chooser ? chooser : m_ownChooser.get();
}

void TFrmDataLog::buildFileCommands(QMenu *file)
{
    const auto command = [&](const QString &text, const char *name, QKeySequence key,
                             void (TFrmDataLog::*handler)()) {
        QAction *a = file->addAction(text, this, handler);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key); // the menu shows it beside the text
        return a;
    };
    command(QStringLiteral("&Open…"), "Open1", QKeySequence(Qt::CTRL | Qt::Key_O),
            &TFrmDataLog::Open1Click);
    command(QStringLiteral("&Save"), "Save1", QKeySequence(Qt::CTRL | Qt::Key_S),
            &TFrmDataLog::Save1Click);
    command(QStringLiteral("Sa&ve as…"), "SaveAs1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
            &TFrmDataLog::SaveAs1Click);
    file->addSeparator();
    command(QStringLiteral("&Import…"), "Import1", QKeySequence(), &TFrmDataLog::Import1Click);
    command(QStringLiteral("&Export…"), "Export1", QKeySequence(Qt::CTRL | Qt::Key_E),
            &TFrmDataLog::BitBtn2Click);
    file->addSeparator();
    m_recentMenu = file->addMenu(QStringLiteral("&Recent"));
    m_recentMenu->setObjectName(QStringLiteral("RecentMenu"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &TFrmDataLog::fillRecentMenu);
    fillRecentMenu();
}

void TFrmDataLog::Open1Click()
{
    if (downloading())
        return;
    const QString path = m_chooser->openFile(this, QStringLiteral("Open"), m_browser->folder(),
                                             QStringLiteral("Logs (*.TLG *.tlg);;All files (*)"));
    if (path.isEmpty())
        return;
    if (!isLogFileName(path) || !QFileInfo(path).isFile()) {
        m_prompts.notice(
            QStringLiteral("\"%1\" is not a log file (.TLG).").arg(QDir::toNativeSeparators(path)));
        return;
    }
    openLogFile(path);
}

void TFrmDataLog::Save1Click()
{
    if (m_save->nameBox()->text().trimmed().isEmpty())
        SaveAs1Click();
    else
        BitBtn1Click();
}

void TFrmDataLog::SaveAs1Click()
{
    if (downloading())
        return;
    const LogTable &table = *m_dm.DataLog();
    if (!table.isOpen() || table.recordCount() == 0) {
        m_prompts.notice(QString::fromLatin1(kNoDataToSave)); // before a dialog for nothing
        return;
    }
    const QString name = m_save->nameBox()->text().trimmed();
    const QString proposed =
        name.isEmpty() ? m_browser->folder() : QDir(m_browser->folder()).filePath(name);
    const QString path = m_chooser->saveFile(this, QStringLiteral("Save as"), proposed,
                                             QStringLiteral("Logs (*.TLG *.tlg)"));
    if (path.isEmpty())
        return;
    const QFileInfo chosen(path);
    // The browser, the name box and the next Save follow the file written.
    const QString saved = saveLogAs(chosen.absolutePath(), chosen.fileName());
    if (saved.isEmpty())
        return;
    m_save->nameBox()->setText(QFileInfo(saved).fileName());
    m_browser->showFile(saved);
}

void TFrmDataLog::BitBtn10Click()
{
    if (downloading())
        return;
    const QString path = m_browser->selectedPath();
    if (path.isEmpty() || !QFileInfo(path).isFile() || !isLogFileName(path))
        return;
    openLogFile(path);
}

bool TFrmDataLog::openLogFile(const QString &path)
{
    return openLog(path) == OpenOutcome::Read;
}

TFrmDataLog::OpenOutcome TFrmDataLog::openLog(const QString &path)
{
    if (downloading())
        return OpenOutcome::Failed;
    if (!mayReplaceLog(m_state, m_prompts))
        return OpenOutcome::Declined;
    // A file that cannot be read changes nothing: the log shown, its markers and the name to
    // save it under stay.
    if (readLogFile(*m_dm.DataLog(), m_state, m_prompts, path) != ReadOutcome::Read)
        return OpenOutcome::Failed;
    m_save->nameBox()->setText(QFileInfo(path).fileName());
    // The browser shows where the log came from, so that a save goes back there.
    m_browser->showFile(path);
    if (m_browser->selectedPath() == QFileInfo(path).absoluteFilePath())
        m_save->setReadEnabled(true);
    rememberRecent(path);
    loadMarkers(path);
    m_dm.LogReplaced();
    return OpenOutcome::Read;
}

void TFrmDataLog::loadMarkers(const QString &logPath)
{
    m_logPath = logPath;
    QList<LogMarker> markers;
    QString error;
    if (!logPath.isEmpty() && !readLogNotes(logPath, markers, &error))
        m_prompts.notice(error); // the log opens without markers
    m_dm.SetMarkers(markers);
}

void TFrmDataLog::storeMarkers()
{
    // A download or an import keeps its markers until it is saved under a name.
    if (m_logPath.isEmpty())
        return;
    QString error;
    if (!writeLogNotes(m_logPath, m_dm.Markers(), &error))
        m_prompts.notice(error);
}

namespace {

// The log rate the logger settings window last showed, which makes the time of a text log
// without one; the import's default before the logger was read.
double importRowRate(const TfrmLoggerSettings *settings)
{
    const auto *rate =
        settings ? settings->findChild<TTarnCombo *>(QStringLiteral("cbrate")) : nullptr;
    bool ok = false;
    const int value = rate ? rate->Value().toInt(&ok) : 0;
    return ok && value > 0 ? double(value) : LogImport::kDefaultRowRate;
}

} // namespace

void TFrmDataLog::Import1Click()
{
    if (downloading())
        return;
    if (!mayReplaceLog(m_state, m_prompts))
        return;
    const QString path =
        chooseImportFile
            ? chooseImportFile()
            : m_chooser->openFile(
                  this, QStringLiteral("Import"), m_browser->folder(),
                  QStringLiteral(
                      "Logs (*.csv *.CSV *.txt *.TXT *.tsv *.msl *.MSL);;All files (*)"));
    if (path.isEmpty())
        return;
    ImportDialog dialog(this);
    dialog.setRowRate(importRowRate(m_loggerSettings));
    dialog.setStoichiometric(m_dm.AirFuel().stoichiometric);
    QStringList mathNames;
    for (const MathChannel &c : m_math->definitions())
        mathNames << c.name;
    dialog.setDerivedNames(mathNames);
    if (!dialog.open(path)) {
        m_prompts.notice(dialog.error().message);
        return;
    }
    if (importDialogHook)
        importDialogHook(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::optional<BusyCursor> busy(std::in_place);
    if (!dialog.readInto(*m_dm.DataLog())) {
        busy.reset();
        m_prompts.notice(dialog.error().message); // the table is as it was
        return;
    }
    // Like a download: unsaved, so that the save and replace questions guard it.
    m_state.LogUnsaved = true;
    m_save->nameBox()->setText(QFileInfo(path).completeBaseName());
    m_dm.SetMarkers(dialog.markers()); // kept until the log is saved
    m_dm.LogReplaced();
}

void TFrmDataLog::onEntrySelected(const QString &path)
{
    m_save->setReadEnabled(false);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !isLogFileName(path))
        return;
    // Declining the replace question leaves "Read from file" to read the selected log later;
    // only a file that could not be read keeps it disabled.
    if (openLog(path) != OpenOutcome::Failed)
        m_save->setReadEnabled(true);
}

void TFrmDataLog::onOpenRequested(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile() || !isLogFileName(path))
        return;
    const OpenOutcome outcome = openLog(path);
    if (path == m_browser->selectedPath())
        m_save->setReadEnabled(outcome != OpenOutcome::Failed);
}

void TFrmDataLog::BitBtn2Click()
{
    if (downloading())
        return;
    // A fresh dialog per showing; it starts from the choices of the last one. Nothing changes
    // the log while it is open: the dialog is modal. The exports carry the math channels after
    // the log's fields, and the markers' notes as a "Marker" column the field list offers; they
    // read them where they are.
    ExportScope scope;
    scope.math = m_dm.Math();
    scope.markers = m_dm.Markers();
    TVExportDialog dialog(*m_dm.DataLog(), scope, m_prompts, this);
    if (!m_dm.FilterMask().pass.empty())
        dialog.offerAnalysisFilter(m_dm.FilterMask());
    double from = 0, to = 0;
    if (m_chart->zoomedTimeRange(&from, &to))
        dialog.setZoomedTimeRange(from, to);
    if (m_dm.AirFuel().lambda)
        dialog.offerLambda(m_dm.AirFuel().stoichiometric);
    if (exportDialogHook)
        exportDialogHook(dialog);
    dialog.exec();
}

void TFrmDataLog::rememberRecent(const QString &path)
{
    UserSettings().addRecentFile(path);
    fillRecentMenu(); // at once: a menu left disabled while empty would never refill itself
}

void TFrmDataLog::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList files = UserSettings().recentFiles();
    const QStringList labels = recentFileLabels(files);
    for (int i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        // "&1 run.TLG" ... : the number is the menu's own mnemonic. An ampersand of the name
        // is doubled so that it shows.
        QString label = labels.at(i);
        label.replace(u'&', QStringLiteral("&&"));
        QAction *a = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(label), this,
                                             [this, path] { openRecent(path); });
        a->setToolTip(QDir::toNativeSeparators(path));
        a->setData(path);
    }
    m_recentMenu->setEnabled(!files.isEmpty());
}

void TFrmDataLog::openRecent(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        m_prompts.notice(
            QStringLiteral("Cannot open file \"%1\".").arg(QDir::toNativeSeparators(path)));
        UserSettings().removeRecentFile(path);
        fillRecentMenu();
        return;
    }
    openLogFile(path);
}

void TFrmDataLog::dragEnterEvent(QDragEnterEvent *e)
{
    if (!downloading() && !localLogFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TFrmDataLog::dropEvent(QDropEvent *e)
{
    const QString path = localLogFile(e->mimeData());
    if (path.isEmpty())
        return;
    e->acceptProposedAction();
    // Opened after the drop has finished, so a question does not hold the drag source.
    QTimer::singleShot(0, this, [this, path] { openLogFile(path); });
}

} // namespace tq
