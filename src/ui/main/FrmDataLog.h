// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/TarnLoggerLink.h"
#include "chart/ChartChannels.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDialog;
class QMenu;
class QSplitter;
class QLabel;
class QTabWidget;
class QTableView;
class QTimer;

namespace tq {

class AnalysisPage;
class FuelCorrectionPage;
class FindingsPanel;
class ChartDisplayPanel;
class MathChannels;
class ChartPage;
class FileBrowserPanel;
class FileChooser;
class ImportDialog;
class LogTableModel;
class LoggerPanel;
class Prompts;
class SavePanel;
class TDMTarn1;
class TVExportDialog;
class TfrmAppSetup;
class TfrmLoggerSettings;
class UnitWatch;
struct LogState;

// The main window "Data logger": file browser, log grid, chart, logger panel and save panel.
// It is a shell: each area is a panel of its own, and the commands call the data module, the
// download command and the log file commands of the core.
class TFrmDataLog : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate (opens the link's port and queries the unit).
    TFrmDataLog(TDMTarn1 &dm, Prompts &prompts, QWidget *parent = nullptr);
    ~TFrmDataLog() override;

    // Handlers, named after their controls.
    void FormActivate();
    void Timer1Timer();
    void RefreshUnitStatus();
    void Button4Click();  // Read logger
    void Button5Click();  // Stop Reading
    void Button6Click();  // Erase logger
    void BitBtn1Click();  // Save to file
    void BitBtn10Click(); // Read from file
    void BitBtn2Click();  // Export
    void Exit1Click();
    void Commssettings1Click();
    void LogSettings1Click();
    void About1Click(); // the version and what the program is for
    // File > Import…: a CSV, tab-separated, .msl or text log read as a download would be.
    void Import1Click();
    // File > Open… (a log file through the standard dialog), Save (under the name of the save
    // panel in the shown folder; with no name, Save as…), Save as… (the standard dialog).
    void Open1Click();
    void Save1Click();
    void SaveAs1Click();
    // The standard file dialogs of the File menu and the import (tests script them).
    void setFileChooser(FileChooser *chooser);
    // Band 0..3 shows the entry chosen in its list.
    void ApplyChannel(int band);
    // Every band reads its channel again, then the chart re-reads the table.
    void applyChannelsAndRefresh();
    // The air/fuel showing (AFR or lambda) in the grid and the chart.
    void applyAirFuel();
    // Opens a log file (a selection in the browser, a drop, the command line), asking first
    // when an unsaved download would be replaced. True when the file was read.
    bool openLogFile(const QString &path);
    enum class OpenOutcome { Read, Declined, Failed };

    // Called with each export dialog before it shows (tests set its hooks).
    std::function<void(TVExportDialog &)> exportDialogHook;
    // The file to import ("" = none); the file chooser's dialog unless set.
    std::function<QString()> chooseImportFile;
    // Called with the import dialog before it shows (tests accept it).
    std::function<void(ImportDialog &)> importDialogHook;

    // The size, position and splitter of the last run, when the user's settings hold them.
    // False when there is nothing to restore (the window then starts maximized).
    bool restoreUserLayout();

    // The two settings windows, created hidden at start and shown modally from the menus.
    void setSettingsWindows(TfrmAppSetup *setup, TfrmLoggerSettings *loggerSettings);

    ChartPage *chart() const { return m_chart; }
    AnalysisPage *analysis() const { return m_analysis; }
    FuelCorrectionPage *fuelCorrection() const { return m_fuel; }
    MathChannels *mathChannels() const { return m_math; }
    // "Math channels...": edits the list, which the per-user settings keep.
    void editMathChannels();
    // Called with each math channels dialog before it shows (tests set its hooks).
    std::function<void(QDialog &)> mathChannelsDialogHook;
    FileBrowserPanel *browser() const { return m_browser; }
    UnitWatch *unitWatch() const { return m_watch; }
    const ChannelRanges &channelRanges() const { return m_ranges; }

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void buildMenus();
    // The file commands of the File menu, with their shortcuts, and File > Recent.
    void buildFileCommands(QMenu *file);
    // Saves the log as `typedName` in `folder` ("Save to file" and Save as…): asks before
    // replacing a file, records it in File > Recent and moves its markers with it. Returns the
    // path written, "" when nothing was.
    QString saveLogAs(const QString &folder, const QString &typedName);
    // File > Recent: the logs opened or saved last; one that is gone is said so and dropped.
    void fillRecentMenu();
    void openRecent(const QString &path);
    // A log opened or saved joins File > Recent at once.
    void rememberRecent(const QString &path);
    void applyColumnWidths();
    QWidget *buildBanner();
    QWidget *buildDataPage();
    void FormCreate();
    void onEntrySelected(const QString &path);
    // A double click, Enter or "Open" on an entry of the browser.
    void onOpenRequested(const QString &path);
    OpenOutcome openLog(const QString &path);
    void setDownloading(bool downloading);
    // A download runs: every command that touches the link or the table waits for its end.
    bool downloading() const;
    // The commands that need the link wait for a download or a status query to end.
    void updateLinkCommands();
    // After a command that may have lost the unit: when it is gone, its status is shown again
    // and the polling resumes.
    void unitMayBeLost();
    // The status line of an attached unit: its record size, its rate and the line it is on.
    void showUnitReady();
    // The Load and Water Temperature ranges follow the display settings on every band that
    // shows one of them.
    void applyDisplayRanges();
    // The display settings' units to the chart, the grid's tooltips and the analysis axes.
    void applyUnits();
    void onGridRowChanged(int row);
    void onChartRowClicked(qsizetype row);
    // A port or device saved in the setup window takes effect at once, or when a running
    // download ends: the link reopens and the unit is queried again.
    void applyPendingLinkChange();
    // The markers of the log now shown: read from beside its file ("" = a log without a file,
    // no markers), or stored there when the user changes them.
    void loadMarkers(const QString &logPath);
    void storeMarkers();

    TDMTarn1 &m_dm;
    LogState &m_state;
    Prompts &m_prompts;
    TarnLoggerLink m_link;
    ChannelRanges m_ranges;

    QTabWidget *m_pages = nullptr;
    FileBrowserPanel *m_browser = nullptr;
    QTableView *m_grid = nullptr;
    LogTableModel *m_model = nullptr;
    ChartDisplayPanel *m_chartDisplay = nullptr;
    LoggerPanel *m_logger = nullptr;
    SavePanel *m_save = nullptr;
    ChartPage *m_chart = nullptr;
    MathChannels *m_math = nullptr;
    AnalysisPage *m_analysis = nullptr;
    FuelCorrectionPage *m_fuel = nullptr;
    FindingsPanel *m_findings = nullptr;
    QTimer *m_timer1 = nullptr;
    QAction *m_commsSettings = nullptr;
    QAction *m_logSettings = nullptr;
    QMenu *m_recentMenu = nullptr;
    QSplitter *m_splitter = nullptr;
    bool m_downloadCommand = false; // "Read logger" runs, its first reads included
    bool m_polling = false;         // a status query runs
    bool m_commandRunning = false;  // "Erase logger" runs
    UnitWatch *m_watch = nullptr;
    TfrmAppSetup *m_setup = nullptr;
    TfrmLoggerSettings *m_loggerSettings = nullptr;
    struct PendingLink {
        int port = 1;
        QString device;
    };
    std::optional<PendingLink> m_pendingLink;
    QString m_logPath; // the file of the log shown; empty for a download or an import
    std::unique_ptr<FileChooser> m_ownChooser;
    FileChooser *m_chooser = nullptr;
};

} // namespace tq
