// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/DerivedLog.h"
#include "export/ExportOptionsFile.h"
#include "export/ExportRows.h"
#include "ui/export/ExportFormatsPage.h"
#include "ui/export/ExportRunner.h"
#include "ui/export/ExportTextPages.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tq {

class ExportFieldsPage;
class LogTable;
class Prompts;

// The export dialog: the kind, the destination file, the pages of options, and the export
// itself, which runs on a worker thread through the same core function as the command-line
// tool's convert (runExport) while this window shows the record counter and offers Cancel.
//
// Its choices outlive one showing: a new dialog starts from the last choices of the program's
// run, and "Save Export Options..." / "Load Export Options..." keep them in a file of the
// user's (the file the command-line tool reads with --options).
class TVExportDialog : public QDialog {
public:
    // The table's own fields and rows.
    TVExportDialog(const LogTable &table, Prompts &prompts, QWidget *parent = nullptr);
    // The log with what derives from it: its math channels and markers' notes as fields after
    // its own. The scope must stay as it is while the dialog shows (it is modal).
    TVExportDialog(const LogTable &log, const ExportScope &scope, Prompts &prompts,
                   QWidget *parent = nullptr);
    ~TVExportDialog() override;

    // An Analysis filter holds: offers (unticked) "Export only the rows that pass the Analysis
    // filter". The mask must stay as it is while the dialog shows.
    void offerAnalysisFilter(const RowMask &mask);

    // The chart is zoomed to [from, to] seconds: offers and ticks "Export only the zoomed
    // time range".
    void setZoomedTimeRange(double from, double to);
    // The window shows air/fuel as lambda at this stoichiometric ratio: offers (unticked)
    // "Write air/fuel as lambda"; the exports write the recorded ratio unless it is ticked.
    void offerLambda(double stoichiometric);

    ExportKind kind() const { return m_kind; }
    void setKind(ExportKind kind);
    // Every choice of the dialog but the file name and the time range.
    ExportOptions options() const;
    void setOptions(const ExportOptions &options);
    bool isExporting() const { return m_runner.isRunning(); }

    // Forgets the choices remembered from earlier showings (a new dialog then starts from the
    // defaults).
    static void forgetLastChoices();

    // Hooks for what the dialog asks the desktop for; tests replace them.
    // Save dialog for the export file: (filter, default extension) -> path, empty on Cancel.
    std::function<QString(const QString &filter, const QString &defaultExtension)> selectExportFile;
    std::function<QString()> selectOptionsFileToSave;
    std::function<QString()> selectOptionsFileToLoad;
    ExportFormatsPage::InputBox inputBox;
    ExportExcelPage::FontDialog fontDialog;
    // Opens the exported file with the desktop's default application.
    std::function<void(const QString &fileName)> openFile;
    // Runs on the export thread after each record (tests hold the export there).
    std::function<void(qsizetype recNo)> workerRecordHook;

    // Handlers of the buttons.
    void selectFileClick();
    void startExportClick();
    void closeClick(); // closes when idle; asks "Abort export?" while exporting
    void saveOptionsClick();
    void loadOptionsClick();

    void reject() override;
    void done(int result) override;

private:
    void buildWindow();
    void installDefaultHooks();
    void kindClicked(int id);
    void updateStartButton();
    void setBusy(bool busy);
    void exportFinished(const ExportOutcome &outcome);

    const LogTable &m_table;
    ExportScope m_scope;
    const RowMask *m_filter = nullptr; // the Analysis filter offered
    ExportRows m_fields;               // every row and column: what the pages offer
    ExportRows m_rows;                 // what the running export reads
    Prompts &m_prompts;
    ExportKind m_kind = ExportKind::Excel;
    // The memos as each kind last had them: a kind change shows the new kind's own texts.
    std::array<std::pair<QStringList, QStringList>, std::size(kExportKinds)> m_memos;
    std::optional<ExportTimeRange> m_zoomedRange;
    std::optional<ExportTimeRange> m_usedRange; // the range of the running export
    // The line the closing message adds when a range was used.
    static QString rangeNote(const std::optional<ExportTimeRange> &range);
    ExportRunner m_runner;

    QButtonGroup *m_kindButtons = nullptr;
    QGroupBox *m_kindGroup = nullptr;
    QTabWidget *m_pages = nullptr;
    ExportFieldsPage *m_fieldsPage = nullptr;
    ExportFormatsPage *m_formatsPage = nullptr;
    ExportHeaderFooterPage *m_headerFooterPage = nullptr;
    ExportCaptionsPage *m_captionsPage = nullptr;
    ExportExcelPage *m_excelPage = nullptr;
    QLineEdit *m_fileEdit = nullptr;
    QPushButton *m_selectButton = nullptr;
    QCheckBox *m_openCheck = nullptr;
    QCheckBox *m_zoomCheck = nullptr;
    QCheckBox *m_lambdaCheck = nullptr;
    QCheckBox *m_filterCheck = nullptr;
    double m_stoichiometric = 0; // 0: lambda not offered
    QLabel *m_recordsLabel = nullptr;
    QLabel *m_recordsCount = nullptr;
    QPushButton *m_saveOptionsButton = nullptr;
    QPushButton *m_loadOptionsButton = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};

// The file name with its extension replaced by `extension` (with its dot), or appended when it
// has none.
QString changeFileExt(const QString &fileName, const QString &extension);

} // namespace tq
