// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "app/UnitWatch.h"
#include "app/UserSettings.h"
#include "app/Version.h"
#include "chart/BandPolicy.h"
#include "common/ScopeExit.h"
#include "link/TarnComPort.h"
#include "store/LogNotes.h"
#include "store/LogTable.h"
#include "ui/analysis/AnalysisPage.h"
#include "ui/analysis/FuelCorrectionPage.h"
#include "ui/analysis/MathChannelsDialog.h"
#include "ui/common/Logo.h"
#include "ui/common/MessageBoxPrompts.h"
#include "ui/common/UiLog.h"
#include "ui/config/frmAppSetup.h"
#include "ui/config/frmLoggerSettings.h"
#include "ui/export/TVExportDialog.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FileBrowserPanel.h"
#include "ui/main/FileChooser.h"
#include "ui/main/FindingsPanel.h"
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
constexpr int kStatusTries = 2;
// Smallest gap in milliseconds between two progress updates on the logger panel, so it is redrawn
// at most about ten times a second however fast records arrive.
constexpr int kProgressIntervalMs = 100;

// "600 records in 5.0 s (120.2/s)", and why when the line was far slower than it allows.
QString downloadSummary(const DownloadResult &r, int baud, int recordSize)
{
    // The rate counts exchanges, not stored rows, and uses the unrounded time: 600 exchanges in
    // 4.99 s show as "5.0 s" and "120.2/s". A download that took no measurable time gets rate 0
    // instead of a division by zero.
    const double rate = r.seconds > 0 ? double(r.exchanges) / r.seconds : 0.0;
    QString text = QStringLiteral("%1 records in %2 s (%3/s)")
                       .arg(r.rows)
                       .arg(r.seconds, 0, 'f', 1)
                       .arg(rate, 0, 'f', 1);
    // Below one second the rate says too little about the line, so no hint is asked for.
    const QString hint = r.seconds >= 1 ? slowLinkHint(rate, baud, recordSize) : QString();
    if (!hint.isEmpty())
        text += QStringLiteral("; ") + hint;
    return text;
}

} // namespace

TFrmDataLog::TFrmDataLog(TDMTarn1 &dm, Prompts &prompts, QWidget *parent)
    : QMainWindow(parent), m_dm(dm), m_state(dm.State()), m_prompts(prompts),
      m_link(*dm.ComPort1()), m_ownChooser(std::make_unique<FileChooser>()),
      m_chooser(m_ownChooser.get())
{
    setObjectName(QStringLiteral("FrmDataLog"));
    setWindowTitle(QStringLiteral("Data logger"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(943, 666);
    setAcceptDrops(true);
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    m_chart = new ChartPage(*dm.DataLog(), this);
    // The math channels of the log, as the user left them.
    m_math = dm.Math();
    if (QString error; !dm.RestoreMathChannels(&error))
        qCWarning(lcUi) << "the kept math channels are not used:" << error;
    m_analysis = new AnalysisPage(*m_math, m_ranges, this);
    m_findings = new FindingsPanel(*m_math, dm.TemperatureUnit(), prompts, this);
    m_findings->attachTo(*m_chart);
    m_chart->addSidePanel(m_findings);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->setDocumentMode(true);
    m_pages->addTab(buildDataPage(), QStringLiteral("Log &Data"));
    m_pages->addTab(m_chart, QStringLiteral("Log &Chart"));
    m_pages->addTab(m_analysis, QStringLiteral("&Analysis"));
    m_fuel = new FuelCorrectionPage(*m_math, this);
    m_pages->addTab(m_fuel, QStringLiteral("F&uel correction"));
    m_model->setMathChannels(m_math); // the grid shows them after the log's columns
    // The chart lists offer them after the ten channels; a band showing one follows its changes.
    const auto mathNames = [this] {
        QStringList names;
        for (const MathChannel &c : m_math->definitions())
            names << c.name;
        return names;
    };
    m_chartDisplay->setMathChannelNames(mathNames());
    connect(m_math, &MathChannels::definitionsChanged, this,
            [this, mathNames] { m_chartDisplay->setMathChannelNames(mathNames()); });
    // One announcement that the log changed (a download ended, a file was read, an import was
    // taken, the math channels changed), and the chart reads it once.
    connect(&dm, &TDMTarn1::logChanged, this, &TFrmDataLog::applyChannelsAndRefresh);
    connect(m_analysis, &AnalysisPage::mathChannelsRequested, this, &TFrmDataLog::editMathChannels);
    connect(m_analysis, &AnalysisPage::filterChanged, this,
            [this] { m_dm.SetFilterMask(m_analysis->mask()); });
    connect(&dm, &TDMTarn1::filterChanged, this,
            [this] { m_chart->setRowFilter(m_dm.FilterMask().pass); });
    // A correction cell's rows are shaded on the chart as an Analysis cell's are.
    connect(m_fuel, &FuelCorrectionPage::rowsChosen, m_analysis, &AnalysisPage::rowsChosen);
    connect(m_analysis, &AnalysisPage::rowsChosen, this,
            [this](const std::vector<qsizetype> &rows) {
                if (rows.empty())
                    return;
                m_chart->highlightRows(rows);
                onChartRowClicked(rows.front()); // the grid moves to the first of them
                m_chart->selectRow(rows.front());
            });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildBanner());
    layout->addWidget(m_pages, 1);
    setCentralWidget(central);
    buildMenus();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(5000);
    connect(m_timer1, &QTimer::timeout, this, &TFrmDataLog::Timer1Timer);
    m_timer1->start();
    // An attached unit is read now and then, so that one unplugged is noticed (Timer1 looks
    // for a unit only while none is attached).
    m_watch = new UnitWatch(m_link, this);
    m_watch->idle = [this] {
        const bool settingsShown = (m_loggerSettings && m_loggerSettings->isVisible()) ||
                                   (m_setup && m_setup->isVisible());
        return !downloading() && !m_polling && !m_commandRunning && !settingsShown;
    };
    connect(m_watch, &UnitWatch::lost, this, &TFrmDataLog::RefreshUnitStatus);
    connect(m_watch, &UnitWatch::rateRead, this, &TFrmDataLog::showUnitReady);

    FormCreate();
}

TFrmDataLog::~TFrmDataLog() = default;

QWidget *TFrmDataLog::buildBanner()
{
    auto *banner = new QWidget(this);
    banner->setObjectName(QStringLiteral("Panel8"));
    banner->setFixedHeight(73);
    auto *logo = new QLabel(banner);
    logo->setObjectName(QStringLiteral("Image2"));
    logo->setAccessibleName(QStringLiteral("Tarn Quillo logo"));
    const QPixmap pixmap = logoPixmap(QSize(200, 61), devicePixelRatioF());
    logo->setPixmap(pixmap);
    auto *caption = new QLabel(QStringLiteral("Tarn Quillo 1.1"), banner);
    caption->setObjectName(QStringLiteral("BannerCaption"));
    caption->setToolTip(QStringLiteral("Version %1").arg(applicationVersion()));
    QFont font = caption->font();
    font.setPixelSize(24);
    caption->setFont(font);
    caption->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(banner);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(logo);
    layout->addWidget(caption, 1);
    layout->addSpacing(
        int(pixmap.deviceIndependentSize().width())); // keeps the caption centred on the window
    return banner;
}

QWidget *TFrmDataLog::buildDataPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("LogDataPage"));

    m_browser = new FileBrowserPanel(page);
    m_model = new LogTableModel(*m_dm.DataLog(), this);
    m_grid = new QTableView(page);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Log records"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setFocusPolicy(Qt::ClickFocus); // the grid is not a Tab stop
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setWordWrap(false);
    m_grid->setShowGrid(true);
    // Fixed row heights: the view never measures a million rows.
    QHeaderView *rows = m_grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    rows->setFixedWidth(12);
    QHeaderView *columns = m_grid->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setHighlightSections(false);
    applyColumnWidths();
    connect(m_model, &QAbstractItemModel::modelReset, this, &TFrmDataLog::applyColumnWidths);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onGridRowChanged(current.row()); });

    auto *left = m_splitter = new QSplitter(Qt::Vertical, page);
    left->setObjectName(QStringLiteral("Splitter1"));
    left->addWidget(m_browser);
    left->addWidget(m_grid);
    left->setStretchFactor(1, 1);
    left->setSizes({280, 400});
    left->setChildrenCollapsible(false);

    m_chartDisplay = new ChartDisplayPanel(page);
    m_chartDisplay->setFixedHeight(208);
    m_logger = new LoggerPanel(page);
    m_logger->setMinimumHeight(104);
    m_save = new SavePanel(page);
    m_save->setMinimumHeight(201);
    auto *right = new QWidget(page);
    right->setFixedWidth(246);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_chartDisplay);
    rightLayout->addWidget(m_logger);
    rightLayout->addWidget(m_save);
    rightLayout->addStretch(1);

    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(left, 1);
    layout->addWidget(right);

    connect(m_browser, &FileBrowserPanel::entrySelected, this, &TFrmDataLog::onEntrySelected);
    connect(m_browser, &FileBrowserPanel::openRequested, this, &TFrmDataLog::onOpenRequested);
    connect(m_browser, &FileBrowserPanel::message, this,
            [this](const QString &text) { m_prompts.notice(text); });
    connect(m_chartDisplay, &ChartDisplayPanel::channelChosen, this, [this](int band, int) {
        ApplyChannel(band);
        QList<int> entries;
        for (int b = 0; b < kChartBands; ++b)
            entries << m_chartDisplay->channel(b);
        UserSettings().setChartChannels(entries);
    });
    connect(m_logger->readButton(), &QPushButton::clicked, this, &TFrmDataLog::Button4Click);
    connect(m_logger->stopButton(), &QPushButton::clicked, this, &TFrmDataLog::Button5Click);
    connect(m_logger->eraseButton(), &QPushButton::clicked, this, &TFrmDataLog::Button6Click);
    connect(m_save->saveButton(), &QPushButton::clicked, this, &TFrmDataLog::BitBtn1Click);
    connect(m_save->readButton(), &QPushButton::clicked, this, &TFrmDataLog::BitBtn10Click);
    connect(m_save->exportButton(), &QPushButton::clicked, this, &TFrmDataLog::BitBtn2Click);
    connect(m_save->nameBox(), &QLineEdit::returnPressed, this, &TFrmDataLog::BitBtn1Click);
    connect(m_chart, &ChartPage::rowClicked, this, &TFrmDataLog::onChartRowClicked);
    // The markers are the data module's; the chart's panel shows and edits them.
    connect(m_chart->markers(), &MarkerPanel::changed, this, [this] {
        m_dm.SetMarkers(m_chart->markers()->markers());
        storeMarkers();
    });
    connect(&m_dm, &TDMTarn1::markersChanged, this, [this] {
        if (m_chart->markers()->markers() != m_dm.Markers())
            m_chart->markers()->setMarkers(m_dm.Markers());
    });

    // Tab order: browser, chart lists, logger, save panel.
    setTabOrder(m_chartDisplay->combo(3), m_logger->readButton());
    return page;
}

void TFrmDataLog::applyColumnWidths()
{
    // The given widths, widened where this font would cut the title.
    const QFontMetrics metrics(m_grid->horizontalHeader()->font());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int title =
            metrics.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString());
        // The wider of the model's width and the title plus 12 pixels wins: a title of 50 pixels
        // makes a 40 pixel column 62 wide, but leaves an 80 pixel column as it is.
        const int width = qMax(m_model->columnWidth(c), title + 12);
        m_grid->setColumnWidth(c, width);
    }
}

void TFrmDataLog::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    buildFileCommands(file);
    file->addSeparator();
    m_commsSettings =
        file->addAction(QStringLiteral("&Comms settings"), this, &TFrmDataLog::Commssettings1Click);
    m_commsSettings->setObjectName(QStringLiteral("Commssettings1"));
    // Quitting asks the same save question as closing the window.
    QAction *exit = file->addAction(QStringLiteral("E&xit"), this, &TFrmDataLog::Exit1Click);
    exit->setObjectName(QStringLiteral("Exit1"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    file->addSeparator();
    QAction *about = file->addAction(QStringLiteral("&About"), this, &TFrmDataLog::About1Click);
    about->setObjectName(QStringLiteral("About1"));
    QMenu *logger = bar->addMenu(QStringLiteral("&Logger"));
    logger->setObjectName(QStringLiteral("Logger1"));
    m_logSettings =
        logger->addAction(QStringLiteral("Log &Settings"), this, &TFrmDataLog::LogSettings1Click);
    m_logSettings->setObjectName(QStringLiteral("LogSettings1"));
}

void TFrmDataLog::About1Click()
{
    m_prompts.notice(
        QStringLiteral("Tarn Quillo\nVersion %1\n\nDownloads, shows and exports the "
                       "on-board data log of the ECU.\nBuilt with Qt %2.\n\n%3")
            .arg(applicationVersion(), QString::fromLatin1(QT_VERSION_STR), licenceNotice()));
}

// Brings the finished widgets to their starting state: folder, band channels, display units,
// air/fuel scale, and finally the port. The port comes last because its status query can run
// events for seconds, and the window should be complete by then.
void TFrmDataLog::FormCreate()
{
    UserSettings user;
    m_browser->setFolder(browserStartFolder(m_dm.ProgramFolder(), user));
    // Connected after the start folder is set, so that setting it does not write it back to the
    // settings.
    connect(m_browser, &FileBrowserPanel::folderChanged, this, [](const QString &folder) {
        if (!folder.isEmpty())
            UserSettings().setLastFolder(folder);
    });

    // The chart's bands with their first channels (the user's of the last run, when kept),
    // then the ranges of the display settings.
    QList<int> channels = user.chartChannels();
    // The size test is needed because all_of is true for an empty list. A single unusable entry,
    // or a count other than four, drops the whole kept list for the initial channels.
    if (!std::all_of(channels.begin(), channels.end(), isChartChannel) || channels.size() != 4)
        channels = QList<int>(kInitialChannels.begin(), kInitialChannels.end());
    for (int band = 0; band < kChartBands; ++band) {
        m_chartDisplay->setChannel(band, channels.at(band));
        ApplyChannel(band);
    }
    // The loop above applied the bands before the display units were known, so the ranges that
    // depend on them are set again here.
    m_ranges.ApplyDisplaySettings(m_dm.PressureUnit(), m_dm.TemperatureUnit());
    applyDisplayRanges();
    m_analysis->rangesChanged();
    // Applies every band once more, now that both the air/fuel scale and the unit ranges are in
    // place; the refresh after it then reads the table with the final settings.
    applyAirFuel();
    m_chart->refreshData();

    TTarnComPort &port = *m_dm.ComPort1();
    port.SerialPort()->setPortChooser([this] { return PortChooserDialog::choose(this); });
    const bool opened = port.SetComPortOpen(true);
    // Runs whether or not the port opened, since it fills in the status and decides if the timer
    // goes on polling. The port's error is shown after it.
    RefreshUnitStatus();
    if (!opened)
        m_prompts.notice(port.SerialPort()->errorString());
}

// Runs each time the window becomes active, which includes coming back from a settings window, so
// a changed pressure or temperature unit is picked up without a signal of its own.
void TFrmDataLog::FormActivate()
{
    // LogUnsaved is not cleared here: only a save, a read or an empty download clears it.
    const ChannelRanges before = m_ranges;
    m_ranges.ApplyDisplaySettings(m_dm.PressureUnit(), m_dm.TemperatureUnit());
    applyDisplayRanges();
    if (!(m_ranges == before))
        m_analysis->rangesChanged(); // bins in the old unit would no longer fit
}

void TFrmDataLog::applyUnits()
{
    const DisplayUnits units{m_dm.PressureUnit(), m_dm.TemperatureUnit(), m_dm.AirFuel().lambda};
    m_chart->setUnits(units);
    m_model->setUnits(units);
    m_analysis->setUnits(units);
}

void TFrmDataLog::applyDisplayRanges()
{
    applyUnits();
    for (int band = 0; band < kChartBands; ++band) {
        const int entry = m_chart->bandChannel(band);
        if (followsDisplaySettings(entry))
            m_chart->setBandRange(band, chartBandRange(entry, m_ranges));
    }
}

// The base class handles the event first and its result is returned unchanged, so the extra work
// on activation does not swallow the event.
bool TFrmDataLog::event(QEvent *e)
{
    const bool result = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return result;
}

// Timer events are still delivered while a modal window runs its own event loop, so a tick has to
// check for that window itself.
void TFrmDataLog::Timer1Timer()
{
    // A settings window shown over this one owns the link until it closes; the window
    // refreshes the status then.
    if (m_loggerSettings && m_loggerSettings->isVisible())
        return;
    RefreshUnitStatus();
}

void TFrmDataLog::RefreshUnitStatus()
{
    if (downloading() || m_polling)
        return; // the link is the download's, or the query's, until it ends
    QString text;
    {
        // The query waits up to seconds for a silent unit while events run: nothing may use
        // the link meanwhile, or its reads and writes would be refused without a word.
        m_polling = true;
        updateLinkCommands();
        const ScopeExit polled([this] {
            m_polling = false;
            updateLinkCommands();
        });
        text = m_link.statusText(kStatusTries);
        if (m_link.unitAttached())
            (void)m_watch->readRate(); // for the line that says the logger is ready
    }
    const bool attached = m_link.unitAttached();
    m_watch->setAttached(attached);
    if (attached)
        showUnitReady();
    else
        m_logger->setStatusText(text);
    m_logger->setUnitAttached(attached);
    // "NO LOGGER" alone would send the user looking for a missing unit when it is the line.
    if (!attached && m_link.statusFailedByNoise())
        m_logger->showSummary(QString::fromLatin1(kNoisyLineHint));
    if (attached)
        m_timer1->stop();
    else if (!m_timer1->isActive())
        m_timer1->start();
    // A line changed in the setup window while the query ran takes effect now.
    applyPendingLinkChange();
}

// The timer was stopped when the unit was found, so without this call a unit lost during a command
// would go unnoticed. When the unit is still attached, no query is made.
void TFrmDataLog::unitMayBeLost()
{
    if (!m_link.unitAttached())
        RefreshUnitStatus();
}

void TFrmDataLog::showUnitReady()
{
    if (m_link.unitAttached())
        m_logger->setStatusText(
            loggerReadyText(m_link.logRecordSize(), m_watch->lastRate(), m_link.deviceName()));
}

// Derives the enabled state from the two flags rather than from arguments, so callers change the
// flag first and then call this. The comms settings stay available during a status query, the log
// settings do not.
void TFrmDataLog::updateLinkCommands()
{
    const bool download = downloading();
    m_logger->setPolling(m_polling);
    m_commsSettings->setEnabled(!download);
    m_logSettings->setEnabled(!download && !m_polling);
}

void TFrmDataLog::setDownloading(bool downloading)
{
    m_logger->setDownloading(downloading);
    m_save->setDownloading(downloading);
    m_browser->setEnabled(!downloading);
    updateLinkCommands();
}

bool TFrmDataLog::downloading() const
{
    // Either flag is enough: m_downloadCommand spans the whole "Read logger" command of this
    // window, while ReadingLogger belongs to the state shared with LogDownload.
    return m_downloadCommand || m_state.ReadingLogger;
}

void TFrmDataLog::Button4Click()
{
    if (downloading() || m_polling)
        return;
    // The command owns the window from its first exchange on (the log rate read), not only
    // from the loop: a close or another command during those reads would cut the download.
    m_downloadCommand = true;
    setDownloading(true);
    LogDownload download(m_link, *m_dm.DataLog(), m_state, m_prompts);
    std::optional<BusyCursor> busy;
    download.onBusy = [&](bool on) {
        if (on) {
            busy.emplace();
        } else {
            busy.reset();
        }
    };
    // The line shows the latest progress from a timer: rows that come faster than it can be
    // read are not drawn one by one, and the last ones still show while a silent unit is
    // waited for.
    std::optional<DownloadProgress> latest;
    QTimer progressLine;
    progressLine.setInterval(kProgressIntervalMs);
    connect(&progressLine, &QTimer::timeout, this, [this, &latest] {
        if (latest)
            m_logger->showProgress(*latest);
        latest.reset();
    });
    download.onStarted = [this, &progressLine] {
        m_logger->startProgress();
        progressLine.start();
    };
    download.onProgress = [&latest](const DownloadProgress &p) { latest = p; };
    const DownloadResult result = download.run();
    m_downloadCommand = false;
    setDownloading(false);
    applyPendingLinkChange();
    unitMayBeLost();
    // A logger that did not answer may be unplugged: looked at now, not at the next check.
    if (result.outcome == DownloadOutcome::NoLogger ||
        result.outcome == DownloadOutcome::StoppedAnswering)
        m_watch->check();
    // A layout that does not fit read nothing: the table and its summary stay as they were.
    if (result.outcome != DownloadOutcome::NoLogger &&
        result.outcome != DownloadOutcome::Declined &&
        result.outcome != DownloadOutcome::LayoutMismatch) {
        loadMarkers(QString()); // a download starts without markers
        m_dm.LogReplaced();
        m_logger->showSummary(
            downloadSummary(result, m_dm.ComPort1()->BaudRate(), m_link.logRecordSize()));
    }
}

// Only raises a flag in the state that LogDownload was given. The read ends when the download acts
// on it, and Button4Click then finishes as usual.
void TFrmDataLog::Button5Click()
{
    m_state.ReadStopRequested = true;
}

void TFrmDataLog::Button6Click()
{
    if (downloading() || m_polling)
        return;
    m_commandRunning = true;
    const ScopeExit ran([this] { m_commandRunning = false; });
    std::optional<BusyCursor> busy;
    (void)eraseLogger(m_link, m_prompts, [&](bool on) {
        if (on)
            busy.emplace();
        else
            busy.reset();
    });
    unitMayBeLost();
}

void TFrmDataLog::editMathChannels()
{
    MathChannelsDialog dialog(*m_math, m_prompts, this);
    if (mathChannelsDialogHook)
        mathChannelsDialogHook(dialog);
    if (dialog.exec() == QDialog::Accepted)
        m_dm.KeepMathChannels();
}

void TFrmDataLog::Exit1Click()
{
    close();
}

// Until this is called both pointers are null and the two settings commands return without doing
// anything.
void TFrmDataLog::setSettingsWindows(TfrmAppSetup *setup, TfrmLoggerSettings *loggerSettings)
{
    m_setup = setup;
    m_loggerSettings = loggerSettings;
}

void TFrmDataLog::Commssettings1Click()
{
    if (!m_setup || downloading())
        return;
    // Allowed during a status query (the port may be the reason no unit answers); a changed
    // line is then put into use when the query has ended.
    m_setup->exec();
    // The air/fuel choice needs no link, so it takes effect at once, even during a status query.
    // An unchanged choice skips the work of applying all bands again.
    if (m_setup->result() == QDialog::Accepted && !(m_setup->airFuel() == m_dm.AirFuel())) {
        m_dm.SetAirFuel(m_setup->airFuel());
        applyAirFuel();
    }
    if (m_setup->linkSettingsChanged()) {
        // Replaces a change that is still waiting, so if the user changes the line twice during
        // one query, just the last choice is opened.
        m_pendingLink = PendingLink{m_setup->comPort(), m_setup->device()};
        applyPendingLinkChange();
    }
}

// Does nothing while the link is in use and keeps the change for later. The ends of a status query
// and of a download call it again, so a held change is not lost.
void TFrmDataLog::applyPendingLinkChange()
{
    if (!m_pendingLink || downloading() || m_polling)
        return;
    const PendingLink link = *m_pendingLink;
    // Emptied before the link is reopened, because RefreshUnitStatus below calls this method again
    // at its end. With the value still set, the two would call each other without end.
    m_pendingLink.reset();
    QString error;
    const bool opened = m_dm.reopenLink(link.port, link.device, &error);
    RefreshUnitStatus();
    if (!opened)
        m_prompts.notice(error);
}

void TFrmDataLog::LogSettings1Click()
{
    if (!m_loggerSettings || downloading() || m_polling)
        return;
    m_loggerSettings->exec();
    // Its erase runs a status query, which may not find the unit again; a unit still there
    // may log at another rate or record size now.
    unitMayBeLost();
    m_watch->check();
}

void TFrmDataLog::ApplyChannel(int band)
{
    const int entry = m_chartDisplay->channel(band);
    if (entry >= kChartChannels && entry - kChartChannels < m_math->mathCount()) {
        // A math channel: its declared range, else its data's.
        const int i = entry - kChartChannels;
        const int channel = m_math->channelOfMath(i);
        const ChannelSource::Range r = channelRange(*m_math, channel, m_ranges);
        const MathChannel &def = m_math->definitions().at(i);
        MathChannels *math = m_math;
        m_chart->applyDerivedChannel(
            band, i, def.name, ChannelRange{r.minimum, r.maximum}, def.pattern,
            [math, i] {
                return i < math->mathCount() ? ChannelColumn(math->column(i), math->nullBitmap(i))
                                             : ChannelColumn();
            },
            def.unit);
        return;
    }
    if (!isChartChannel(entry))
        return;
    m_chart->ApplyChannel(band, entry, chartBandRange(entry, m_ranges, m_dm.AirFuel().scale()));
}

void TFrmDataLog::applyAirFuel()
{
    applyUnits();
    m_model->setAirFuel(m_dm.AirFuel());
    m_chart->setAirFuelScale(m_dm.AirFuel().scale());
    m_analysis->setAirFuel(m_dm.AirFuel());
    m_fuel->setAirFuel(m_dm.AirFuel());
    for (int band = 0; band < kChartBands; ++band)
        ApplyChannel(band);
}

void TFrmDataLog::applyChannelsAndRefresh()
{
    for (int band = 0; band < kChartBands; ++band)
        ApplyChannel(band);
    m_chart->refreshData();
}

// The row can be -1 when the grid has no current row.
void TFrmDataLog::onGridRowChanged(int row)
{
    m_chart->selectRow(row);
    m_analysis->setCurrentRow(row);
}

void TFrmDataLog::onChartRowClicked(qsizetype row)
{
    // Done before the range check, so the analysis page is also told of a row that the grid cannot
    // show.
    m_analysis->setCurrentRow(row); // the scatter rings the row's point
    // The check is made in the wide type, before the casts to int below; a row that passes is less
    // than an int count, so the casts lose nothing.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Keeps currentRowChanged from reaching onGridRowChanged, which would send the selection back
    // to the chart it came from.
    QSignalBlocker block(m_grid->selectionModel());
    m_grid->selectRow(int(row));
    m_grid->scrollTo(m_model->index(int(row), 0));
}

void TFrmDataLog::closeEvent(QCloseEvent *e)
{
    if (downloading()) {
        e->ignore();
        m_prompts.notice(QStringLiteral(
            "Still reading the logger. Press Stop Reading button if you want to exit"));
        return;
    }
    // On Yes the window stays open so the user can save; the flag stays set, so a second
    // close asks again. A question put aside (Escape, its close button) keeps the window too:
    // only No gives the download up.
    if (m_state.LogUnsaved &&
        m_prompts.question(QString::fromLatin1(kSaveLogQuestion)) != Prompts::Answer::No) {
        e->ignore();
        return;
    }
    m_dm.DataLog()->close();
    UserSettings user;
    user.setWindowGeometry(saveGeometry());
    user.setSplitterState(m_splitter->saveState());
    e->accept();
}

// The result speaks for the window geometry alone: a kept splitter position is restored even when
// this returns false. On a first run both values are empty and nothing changes.
bool TFrmDataLog::restoreUserLayout()
{
    const UserSettings user;
    const QByteArray splitter = user.splitterState();
    if (!splitter.isEmpty())
        m_splitter->restoreState(splitter);
    const QByteArray geometry = user.windowGeometry();
    return !geometry.isEmpty() && restoreGeometry(geometry);
}

} // namespace tq
