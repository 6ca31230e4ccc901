// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/FuelCorrectionPage.h"

#include "analysis/DelayMeasurement.h"
#include "analysis/MathChannels.h"
#include "analysis/TableText.h"
#include "store/DataLogData.h"
#include "store/LogTable.h"
#include "ui/analysis/CorrectionTableModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace tq {

// Builds the fuel-correction page and keeps its tables in step with its controls. An edited
// control starts a zero-interval timer; recompute then reads the fields into m_setup, runs the
// correction over the open log and the added ones, applies it to the map if one is loaded, and
// hands the outcome to the three table models. Loading a map, adding or removing a log and locking
// a cell recompute at once. A field that cannot be read empties the tables and shows a message.
// Clicks, locks, copying and saving work from the stored setup and result, not from the fields.
struct FuelCorrectionPage::AddedLog {
    QString fileName;
    LogTable table;
    // Built from the table once that is loaded. Declared after the table, it is destroyed before
    // it; keep that order.
    std::unique_ptr<MathChannels> math;
};

namespace {

// Writes breakpoints as a comma list such as "500,1000,1500", the form the axis fields take, so
// readSetup can parse a loaded map's axes like typed ones.
QString axisText(const std::vector<double> &axis)
{
    QStringList parts;
    for (double v : axis)
        parts << shortestNumber(v);
    return parts.join(u',');
}

} // namespace

// The order matters: the timer comes first because the controls' signals lead to scheduleUpdate,
// which starts it. The first recompute comes last because it writes to the models, the message and
// the summary, which have to exist by then.
FuelCorrectionPage::FuelCorrectionPage(MathChannels &channels, QWidget *parent)
    : QWidget(parent), m_channels(channels)
{
    setObjectName(QStringLiteral("FuelCorrectionPage"));
    m_update = new QTimer(this);
    m_update->setSingleShot(true);
    m_update->setInterval(0); // one computation for a burst of changes, on the next turn
    connect(m_update, &QTimer::timeout, this, &FuelCorrectionPage::recompute);

    QWidget *controls = buildControls();
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("FuelControls"));
    scroll->setWidget(controls);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(controls->sizeHint().width() + 20);

    m_views = new QTabWidget(this);
    m_views->setObjectName(QStringLiteral("FuelViews"));
    const struct {
        CorrectionTableModel::View view;
        const char *name;
        QString title, a11y;
    } views[] = {{CorrectionTableModel::View::Percent, "FuelPercentTable", tr("Change %"),
                  tr("Proposed change in percent per map cell")},
                 {CorrectionTableModel::View::NewMap, "FuelNewMapTable", tr("New map"),
                  tr("New map values per cell")},
                 {CorrectionTableModel::View::Coverage, "FuelCoverageTable", tr("Coverage"),
                  tr("Rows per map cell")}};
    // The index i ties together a model, its table and its tab. recompute feeds every entry of
    // m_models, and eventFilter looks up the focused table in m_tables.
    for (int i = 0; i < 3; ++i) {
        m_models[std::size_t(i)] = new CorrectionTableModel(views[i].view, this);
        auto *view = new QTableView(this);
        view->setObjectName(QLatin1String(views[i].name));
        view->setAccessibleName(views[i].a11y);
        view->setModel(m_models[std::size_t(i)]);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->horizontalHeader()->setDefaultSectionSize(48);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->installEventFilter(this); // Ctrl+C copies the new map, not the cell
        // A column is an X breakpoint and a row a Y breakpoint in all three views, so one handler
        // serves them all.
        connect(view, &QTableView::clicked, this,
                [this](const QModelIndex &index) { chooseCell(index.column(), index.row()); });
        connect(view, &QTableView::customContextMenuRequested, this,
                [this, view](const QPoint &p) { contextMenu(view, p); });
        m_tables[std::size_t(i)] = view;
        m_views->addTab(view, views[i].title);
    }
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("FuelSummary"));
    m_summary->setWordWrap(true);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("FuelMessage"));
    m_message->setStyleSheet(QStringLiteral("color: red"));
    m_message->setWordWrap(true);
    m_message->hide();
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_message);
    rightLayout->addWidget(m_views, 1);
    rightLayout->addWidget(m_summary);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(scroll);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    // The lists are refilled before the update so that the recompute reads names that still exist.
    // The update is asked for explicitly because fillChannelLists blocks the lists' own signals.
    connect(&m_channels, &MathChannels::definitionsChanged, this, [this] {
        fillChannelLists();
        scheduleUpdate();
    });
    connect(&m_channels, &MathChannels::valuesReset, this, &FuelCorrectionPage::scheduleUpdate);
    connect(&m_channels, &MathChannels::rowsComputed, this, &FuelCorrectionPage::scheduleUpdate);
    recompute();
}

// Defaulted here, where AddedLog is a complete type: destroying m_logs deletes those objects,
// which the header's forward declaration does not allow.
FuelCorrectionPage::~FuelCorrectionPage() = default;

// Creates the left column of controls and returns it for the scroll area. Starting values are set
// before the change signals are connected, so building the controls does not itself ask for an
// update.
QWidget *FuelCorrectionPage::buildControls()
{
    auto *box = new QWidget(this);
    const auto combo = [box](const char *name, const QString &a11y) {
        auto *c = new QComboBox(box);
        c->setObjectName(QLatin1String(name));
        c->setAccessibleName(a11y);
        return c;
    };
    const auto edit = [box](const char *name, const QString &a11y, const QString &text) {
        auto *e = new QLineEdit(text, box);
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(a11y);
        return e;
    };
    const auto button = [box](const char *name, const QString &text) {
        auto *b = new QPushButton(text, box);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    const auto number = [box](const char *name, const QString &a11y, double low, double high,
                              double value, int decimals) {
        auto *s = new QDoubleSpinBox(box);
        s->setObjectName(QLatin1String(name));
        s->setAccessibleName(a11y);
        s->setRange(low, high);
        s->setDecimals(decimals);
        s->setValue(value);
        return s;
    };

    m_x = combo("FuelXChannel", tr("X channel"));
    m_y = combo("FuelYChannel", tr("Y channel"));
    m_xAxis = edit("FuelXAxis", tr("X breakpoints"), QStringLiteral("500:7000:500"));
    m_yAxis = edit("FuelYAxis", tr("Y breakpoints"), QStringLiteral("-80:100:20"));
    m_xAxis->setToolTip(tr("Breakpoints B1,B2,... or FROM:TO:STEP"));
    m_yAxis->setToolTip(m_xAxis->toolTip());
    m_measured = combo("FuelMeasured", tr("Measured mixture"));
    m_target = edit("FuelTarget", tr("Target"), QStringLiteral("14.7"));
    m_targetLabel = new QLabel(tr("Target AFR"), box);
    m_targetLabel->setBuddy(m_target);
    auto *targetTable = button("FuelTargetTableButton", tr("Target table..."));
    // Enabled only while a target table is in use: loadTarget turns it on, and its own click
    // handler turns it off again.
    m_constantTarget = button("FuelConstantTargetButton", tr("Constant"));
    m_constantTarget->setEnabled(false);
    m_targetTableLabel = new QLabel(box);
    m_targetTableLabel->setObjectName(QStringLiteral("FuelTargetTableLabel"));
    m_delay = edit("FuelDelay", tr("Sensor delay"), QStringLiteral("0"));
    m_delay->setToolTip(tr("Seconds, or a curve RPM:SECONDS,RPM:SECONDS,..."));
    m_method = combo("FuelMethod", tr("Cell method"));
    // The enum value travels as item data, so readSetup gets the method back without depending on
    // the translated text or the order of the items.
    m_method->addItem(tr("bilinear"), int(CellMethod::Bilinear));
    m_method->addItem(tr("nearest"), int(CellMethod::Nearest));

    auto *form = m_form = new QFormLayout;
    form->addRow(tr("X"), m_x);
    form->addRow(tr("X breakpoints"), m_xAxis);
    form->addRow(tr("Y"), m_y);
    form->addRow(tr("Y breakpoints"), m_yAxis);
    form->addRow(tr("Measured"), m_measured);
    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(m_target, 1);
    targetRow->addWidget(targetTable);
    targetRow->addWidget(m_constantTarget);
    form->addRow(m_targetLabel, targetRow);
    form->addRow(QString(), m_targetTableLabel);
    form->setRowVisible(m_targetTableLabel, false); // shown with a target table
    // The delay the log's own fuel steps show, measured as the findings measure it.
    auto *measureDelay = button("FuelMeasureDelayButton", tr("From the log"));
    measureDelay->setToolTip(tr("The wideband's delay measured at this log's fuel steps"));
    connect(measureDelay, &QPushButton::clicked, this, [this, measureDelay] {
        // A measured delay is written into the field as text, so it takes the same way as a typed
        // one: textChanged schedules the update and readSetup parses it. Without a fuel step the
        // field keeps its value and a tooltip under the button says why.
        const SensorDelayReport r = measureSensorDelay(m_channels);
        if (r.delay)
            m_delay->setText(correctionDelayText(*r.delay));
        else
            QToolTip::showText(measureDelay->mapToGlobal(QPoint(0, measureDelay->height())),
                               tr("The log has no fuel step to measure the delay at."),
                               measureDelay);
    });
    auto *delayRow = new QHBoxLayout;
    delayRow->addWidget(m_delay, 1);
    delayRow->addWidget(measureDelay);
    form->addRow(tr("Delay (s)"), delayRow);
    form->addRow(tr("Method"), m_method);

    auto *filters = new QGroupBox(tr("Filters"), box);
    auto *grid = new QGridLayout(filters);
    const RuleSettings defaults = defaultRules();
    // The rule's number is its index everywhere: in the defaults, the three widget arrays, the
    // grid row and the object names. readSetup and recompute rely on the same numbering.
    for (int i = 0; i < kCorrectionRuleCount; ++i) {
        const CorrectionRule rule = CorrectionRule(i);
        const RuleSetting &d = defaults[std::size_t(i)];
        auto *on = new QCheckBox(ruleName(rule), filters);
        on->setObjectName(QStringLiteral("FuelRule%1").arg(i));
        on->setChecked(true);
        // This rule has two bounds, written as "lower:upper" in one field; the others have a
        // single threshold.
        const QString value = rule == CorrectionRule::SensorAlive
                                  ? shortestNumber(d.threshold) + u':' + shortestNumber(d.upper)
                                  : shortestNumber(d.threshold);
        auto *threshold = new QLineEdit(value, filters);
        threshold->setObjectName(QStringLiteral("FuelRuleValue%1").arg(i));
        threshold->setAccessibleName(tr("Threshold of %1").arg(ruleName(rule)));
        threshold->setToolTip(ruleText(rule, d));
        threshold->setMaximumWidth(70);
        auto *count = new QLabel(filters);
        count->setObjectName(QStringLiteral("FuelRuleCount%1").arg(i));
        count->setToolTip(tr("Rows %1 removed").arg(ruleName(rule)));
        grid->addWidget(on, i, 0);
        grid->addWidget(threshold, i, 1);
        grid->addWidget(count, i, 2);
        m_ruleOn[std::size_t(i)] = on;
        m_ruleValue[std::size_t(i)] = threshold;
        m_ruleCount[std::size_t(i)] = count;
        connect(on, &QCheckBox::toggled, this, &FuelCorrectionPage::scheduleUpdate);
        connect(threshold, &QLineEdit::textChanged, this, &FuelCorrectionPage::scheduleUpdate);
    }
    m_filter = edit("FuelFilter", tr("Custom filter formula"), QString());
    m_filter->setPlaceholderText(tr("formula, e.g. ATemp < 50"));
    // The rules fill grid rows 0 to kCorrectionRuleCount - 1, so the formula takes the next row
    // and spans all three columns.
    grid->addWidget(m_filter, kCorrectionRuleCount, 0, 1, 3);

    m_minHits = new QSpinBox(box);
    m_minHits->setObjectName(QStringLiteral("FuelMinHits"));
    m_minHits->setAccessibleName(tr("Minimum hits per cell"));
    m_minHits->setRange(1, 1000000);
    m_minHits->setValue(5);
    m_minWeight = number("FuelMinWeight", tr("Minimum weight per cell"), 0, 1e9, 2.0, 2);
    m_maxChange = number("FuelMaxChange", tr("Maximum change in percent"), 0, 99, 15, 1);
    m_deadTime = number("FuelDeadTime", tr("Injector dead time in ms"), 0, 100, 0, 3);
    auto *limits = new QFormLayout;
    limits->addRow(tr("Min. hits"), m_minHits);
    limits->addRow(tr("Min. weight"), m_minWeight);
    limits->addRow(tr("Max. change %"), m_maxChange);
    limits->addRow(tr("Dead time (ms)"), m_deadTime);

    auto *loadMap = button("FuelLoadMapButton", tr("Load map..."));
    auto *pasteMap = button("FuelPasteMapButton", tr("Paste map"));
    auto *saveMap = button("FuelSaveMapButton", tr("Save new map..."));
    auto *saveChanges = button("FuelSaveChangesButton", tr("Save changes..."));
    m_mapLabel = new QLabel(tr("No map: changes only"), box);
    m_mapLabel->setObjectName(QStringLiteral("FuelMapLabel"));
    auto *mapButtons = new QGridLayout;
    mapButtons->addWidget(loadMap, 0, 0);
    mapButtons->addWidget(pasteMap, 0, 1);
    mapButtons->addWidget(saveMap, 1, 0);
    mapButtons->addWidget(saveChanges, 1, 1);

    m_logList = new QListWidget(box);
    m_logList->setObjectName(QStringLiteral("FuelLogs"));
    m_logList->setAccessibleName(tr("Logs in the correction"));
    m_logList->setMaximumHeight(80);
    auto *addLog = button("FuelAddLogButton", tr("Add log..."));
    auto *removeLog = button("FuelRemoveLogButton", tr("Remove log"));
    auto *logButtons = new QHBoxLayout;
    logButtons->addWidget(addLog);
    logButtons->addWidget(removeLog);

    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(filters);
    layout->addLayout(limits);
    layout->addLayout(mapButtons);
    layout->addWidget(m_mapLabel);
    layout->addWidget(new QLabel(tr("Logs"), box));
    layout->addWidget(m_logList);
    layout->addLayout(logButtons);
    layout->addStretch(1);

    // Filled before the signals below are connected, so that the lists already hold their default
    // channels when the constructor first recomputes.
    fillChannelLists();
    for (QComboBox *c : {m_x, m_y, m_measured, m_method})
        connect(c, &QComboBox::currentIndexChanged, this, &FuelCorrectionPage::scheduleUpdate);
    for (QLineEdit *e : {m_xAxis, m_yAxis, m_target, m_delay, m_filter})
        connect(e, &QLineEdit::textChanged, this, &FuelCorrectionPage::scheduleUpdate);
    connect(m_minHits, &QSpinBox::valueChanged, this, &FuelCorrectionPage::scheduleUpdate);
    for (QDoubleSpinBox *s : {m_minWeight, m_maxChange, m_deadTime})
        connect(s, &QDoubleSpinBox::valueChanged, this, &FuelCorrectionPage::scheduleUpdate);
    connect(targetTable, &QPushButton::clicked, this, &FuelCorrectionPage::loadTarget);
    // Undoes loadTarget. The target field was only disabled, not cleared, so the constant shown in
    // it counts again as soon as the table is gone.
    connect(m_constantTarget, &QPushButton::clicked, this, [this] {
        m_targetTable.reset();
        m_targetFile.clear();
        m_targetTableLabel->clear();
        m_form->setRowVisible(m_targetTableLabel, false);
        m_target->setEnabled(true);
        m_constantTarget->setEnabled(false);
        scheduleUpdate();
    });
    connect(loadMap, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, tr("Load map"), QString(), tr("Maps (*.csv *.tsv *.txt);;All files (*)"));
        if (!file.isEmpty())
            loadMapFile(file);
    });
    connect(pasteMap, &QPushButton::clicked, this, &FuelCorrectionPage::pasteMap);
    // The explicit this-> is needed: the local button saveMap hides the method of the same name.
    // The same goes for removeLog below.
    connect(saveMap, &QPushButton::clicked, this, [this] { this->saveMap(false); });
    connect(saveChanges, &QPushButton::clicked, this, [this] { this->saveMap(true); });
    connect(addLog, &QPushButton::clicked, this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(
            this, tr("Add log"), QString(), tr("Log files (*.tlg *.TLG);;All files (*)"));
        // Each file is added on its own, so one that cannot be read does not keep the others out.
        for (const QString &f : files)
            addLogFile(f);
    });
    connect(removeLog, &QPushButton::clicked, this, [this] {
        const int row = m_logList->currentRow();
        // Row 0 is the open log and -1 means no selection. List row 1 is m_logs[0], hence the
        // shift by one.
        if (row >= 1)
            this->removeLog(row - 1); // the open log stays
    });
    return box;
}

// Refills the channel lists from the current names while keeping each choice by its text, since
// positions shift when math channels come or go. Signals are blocked because clearing and filling
// would otherwise report index changes; a caller that needs new results schedules the update
// itself.
void FuelCorrectionPage::fillChannelLists()
{
    const QStringList names = m_channels.formulaNames();
    const auto refill = [&](QComboBox *c, const QStringList &items, const QString &fallback) {
        // The fallback applies to a list that has no choice yet, as on the first fill.
        const QString kept = c->currentText().isEmpty() ? fallback : c->currentText();
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(items);
        // A kept name that is gone gives index -1, which becomes 0, the first channel.
        c->setCurrentIndex(std::max(0, int(items.indexOf(kept))));
    };
    refill(m_x, names, QStringLiteral("RPM"));
    refill(m_y, names, QStringLiteral("Pressure"));
    // These three entries are fixed; every math channel follows, so a computed mixture can serve
    // as the measured one.
    QStringList measured{QStringLiteral("FR1"), QStringLiteral("FR2"), QStringLiteral("mean")};
    for (int i = 0; i < m_channels.mathCount(); ++i)
        measured << m_channels.formulaName(m_channels.channelOfMath(i));
    refill(m_measured, measured, QStringLiteral("FR1"));
}

// Starting a running single-shot timer restarts it, so ten changes made in one handler lead to one
// recompute when control returns to the event loop.
void FuelCorrectionPage::scheduleUpdate()
{
    m_update->start();
}

// Switches the unit of the target field. The typed number is read in the old unit, carried over as
// AFR and written back in the new one; text that is not a number stays as it is.
void FuelCorrectionPage::setAirFuel(const AirFuelDisplay &display)
{
    if (display == m_airFuel)
        return;
    // Keep the target the same mixture in the new unit.
    bool ok = false;
    const double typed = m_target->text().toDouble(&ok);
    // This has to come before m_airFuel is replaced, because the factor belongs to the unit the
    // number was typed in.
    const double afr = m_airFuel.lambda ? typed * m_airFuel.stoichiometric : typed;
    m_airFuel = display;
    m_targetLabel->setText(display.lambda ? tr("Target lambda") : tr("Target AFR"));
    // Six significant digits keep the text short and the way back stable. With a stoichiometric
    // ratio of 14.7, an AFR of 12.5 becomes lambda 0.85034; that times 14.7 is 12.499998, which
    // rounds to 12.5 again.
    if (ok)
        m_target->setText(shortestNumber(
            QString::number(display.lambda ? afr / display.stoichiometric : afr, 'g', 6)
                .toDouble()));
    scheduleUpdate();
}

// Reads all controls into a local setup and stores it in m_setup only when everything parsed. On
// the first field that fails it returns false with the reason in error, and m_setup keeps the last
// setup that was read in full.
bool FuelCorrectionPage::readSetup(QString *error)
{
    CorrectionSetup s;
    s.x = m_x->currentText();
    s.y = m_y->currentText();
    s.measured = m_measured->currentText();
    if (!parseBreakpoints(m_xAxis->text(), &s.xAxis, error)) {
        *error = tr("X breakpoints: %1").arg(*error);
        return false;
    }
    if (!parseBreakpoints(m_yAxis->text(), &s.yAxis, error)) {
        *error = tr("Y breakpoints: %1").arg(*error);
        return false;
    }
    // A loaded table takes precedence, and the disabled constant field is then not even parsed.
    if (m_targetTable) {
        s.targetTable = m_targetTable;
    } else {
        bool ok = false;
        const double t = m_target->text().toDouble(&ok);
        // Written as !(t > 0) rather than t <= 0 so that NaN, for which every comparison is false,
        // is refused as well.
        if (!ok || !(t > 0)) {
            *error = tr("The target \"%1\" is not a number above 0").arg(m_target->text());
            return false;
        }
        // The setup holds the constant target as AFR whatever the display shows: lambda 0.85 at a
        // ratio of 14.7 is stored as 12.495.
        s.targetAfr = m_airFuel.lambda ? t * m_airFuel.stoichiometric : t;
    }
    const QString delay = m_delay->text().trimmed();
    // A colon tells the two forms apart: "0.2" is one delay in seconds, "1000:0.3,5000:0.1" a
    // curve over RPM. An empty field counts as a delay of 0.
    const bool curve = delay.contains(u':');
    if (!(curve ? parseDelayCurve(delay, &s.delay, error)
                : parseSensorDelay(delay.isEmpty() ? QStringLiteral("0") : delay, &s.delay, error)))
        return false;
    s.method = CellMethod(m_method->currentData().toInt());
    for (int i = 0; i < kCorrectionRuleCount; ++i) {
        RuleSetting &r = s.rules[std::size_t(i)];
        r.enabled = m_ruleOn[std::size_t(i)]->isChecked();
        // Only a rule that is switched on has its value parsed, so a half-typed threshold in a
        // disabled rule does not stop the computation.
        if (r.enabled &&
            !parseRuleValue(CorrectionRule(i), m_ruleValue[std::size_t(i)]->text(), &r, error))
            return false;
    }
    s.filter = m_filter->text();
    s.minHits = m_minHits->value();
    s.minWeight = m_minWeight->value();
    s.maxChange = m_maxChange->value();
    const std::size_t cells = s.xAxis.size() * s.yAxis.size();
    // The lock list needs exactly one entry per cell. When the number of cells changes, as from 14
    // x 10 to 14 x 11, it starts again with nothing locked.
    if (m_locked.size() != cells)
        m_locked.assign(cells, 0); // locks belong to the axes they were set on
    s.locked = m_locked;
    m_setup = s;
    return true;
}

// Does the whole computation and refreshes everything that shows it. The old result and new map
// are dropped first, so a failure cannot leave outdated numbers in the tables, in a copy or in a
// saved file.
void FuelCorrectionPage::recompute()
{
    // A direct call also covers a pending timer run, which would only repeat the same work.
    m_update->stop();
    QString error;
    m_result = {};
    m_newMap.reset();
    bool ok = readSetup(&error);
    if (ok) {
        // The open log comes first and the added ones follow in the order of m_logs; the log list
        // below depends on this order.
        std::vector<const ChannelSource *> logs{&m_channels};
        for (const auto &log : m_logs)
            logs.push_back(log->math.get());
        CorrectionSamples samples;
        ok = computeCorrection(logs, m_setup, &m_result, &error, &samples);
        if (ok && m_map) {
            // The new map exists only when a current map is loaded and the correction could be
            // applied to it. If applying fails, its error is shown while the proposed changes stay
            // visible.
            FuelMap out;
            if (applyCorrection(&m_result, m_setup, *m_map, m_deadTime->value(), &out, &error))
                m_newMap = std::move(out);
            else
                ok = false;
        }
        m_logList->clear();
        const auto line = [](const QString &name, const CorrectionCounts &c) {
            return tr("%1: %2 rows, %3 used").arg(name).arg(c.rows).arg(c.used);
        };
        // Entry 0 is the open log, so entry i belongs to m_logs[i - 1]. removeLog's button makes
        // the same shift when it turns a list row into an index.
        for (std::size_t i = 0; i < samples.logs.size(); ++i)
            m_logList->addItem(
                line(i == 0 ? tr("Open log") : QFileInfo(m_logs[i - 1]->fileName).fileName(),
                     samples.logs[i]));
    }
    // The models take their size from these counts and look cells up by them, so the counts have
    // to be 0 when there are no cells to look up.
    if (m_result.cells.empty())
        m_result.xCount = m_result.yCount = 0; // nothing to show until the setup reads
    showMessage(ok ? QString() : error);
    for (CorrectionTableModel *m : m_models)
        m->setResult(m_result, m_setup, m_newMap);
    const CorrectionCounts &c = m_result.counts;
    // A disabled rule shows a blank instead of 0, which would read as a rule that ran and removed
    // nothing.
    for (int i = 0; i < kCorrectionRuleCount; ++i)
        m_ruleCount[std::size_t(i)]->setText(m_setup.rules[std::size_t(i)].enabled
                                                 ? QString::number(c.byRule[std::size_t(i)])
                                                 : QString());
    qsizetype changed = 0;
    // Adds 1 for each cell with a proposed change; cells without one hold NaN.
    for (const CorrectionCell &cell : m_result.cells)
        changed += !std::isnan(cell.change);
    m_summary->setText(tr("%1 rows: %2 used, %3 filtered, %4 outside the axes, %5 null, %6 past "
                          "the end; %7 cells changed")
                           .arg(c.rows)
                           .arg(c.used)
                           .arg(c.filtered)
                           .arg(c.outside)
                           .arg(c.nulls)
                           .arg(c.pastEnd)
                           .arg(changed));
}

// An empty text hides the label, so a successful recompute clears the message of an earlier
// failure.
void FuelCorrectionPage::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

QString FuelCorrectionPage::message() const
{
    return m_message->text();
}

// Takes a current map from text, for both the clipboard and a file. The map is parsed into a local
// first, so unreadable text leaves the current map, the axes and the result untouched. A map that
// was read also sets the axis fields, because the correction's cells have to line up with the
// map's.
bool FuelCorrectionPage::setMapText(const QByteArray &text)
{
    FuelMap map;
    QString error;
    if (!readMap(text, &map, &error)) {
        showMessage(tr("The map was not read: %1").arg(error));
        return false;
    }
    m_map = std::move(map);
    {
        // Both axes change together and recompute is called directly below, so neither field needs
        // to schedule an update of its own.
        const QSignalBlocker bx(m_xAxis), by(m_yAxis);
        m_xAxis->setText(axisText(m_map->x));
        m_yAxis->setText(axisText(m_map->y));
    }
    m_mapLabel->setText(tr("Map: %1 x %2 cells").arg(m_map->xCount()).arg(m_map->yCount()));
    recompute();
    return true;
}

// Returns false with a message when the file cannot be opened or its text is not a map.
bool FuelCorrectionPage::loadMapFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(tr("%1: %2").arg(fileName, file.errorString()));
        return false;
    }
    if (!setMapText(file.readAll()))
        return false;
    // Replaces the label setMapText has just written, which gives only the size, with one that
    // names the file too.
    m_mapLabel->setText(tr("Map: %1 (%2 x %3 cells)")
                            .arg(QFileInfo(fileName).fileName())
                            .arg(m_map->xCount())
                            .arg(m_map->yCount()));
    return true;
}

void FuelCorrectionPage::pasteMap()
{
    setMapText(QGuiApplication::clipboard()->text().toUtf8());
}

// Replaces the constant target by a table from a file. Cancelling the dialog or an unreadable file
// leaves the target in use as it was. From here on readSetup takes the table, and the constant
// field is disabled to show that it does not count.
void FuelCorrectionPage::loadTarget()
{
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Target table"), QString(), tr("Maps (*.csv *.tsv *.txt);;All files (*)"));
    if (file.isEmpty())
        return;
    FuelMap target;
    QString error;
    if (!readMapFile(file, &target, &error)) {
        showMessage(error);
        return;
    }
    m_targetTable = target;
    m_targetFile = file;
    m_targetTableLabel->setText(tr("Target table: %1").arg(QFileInfo(file).fileName()));
    m_form->setRowVisible(m_targetTableLabel, true);
    m_target->setEnabled(false);
    m_constantTarget->setEnabled(true);
    scheduleUpdate();
}

// Loads a further log into the correction. It joins m_logs only after its table and its math
// channels are both ready; on any failure the unfinished object is freed on return and the other
// logs are unaffected.
bool FuelCorrectionPage::addLogFile(const QString &fileName)
{
    // Allocated on the heap so that the table keeps its address when m_logs grows or is erased
    // from; the math channels are built on that table.
    auto log = std::make_unique<AddedLog>();
    log->fileName = fileName;
    const StoreStatus status = DataLogData().loadFromFile(log->table, fileName);
    if (!status.ok()) {
        showMessage(tr("%1: %2").arg(fileName, status.message()));
        return false;
    }
    log->math = std::make_unique<MathChannels>(log->table);
    QString error;
    // The setup names channels by text, so an added log needs the same math definitions as the
    // open one for a math channel or a formula to be found in it.
    if (!log->math->setDefinitions(m_channels.definitions(), &error)) {
        showMessage(tr("%1: %2").arg(fileName, error));
        return false;
    }
    m_logs.push_back(std::move(log));
    recompute();
    return true;
}

// The index counts the added logs from 0, not the rows of the list, which begins with the open
// log. An index out of range is ignored.
void FuelCorrectionPage::removeLog(int index)
{
    if (index < 0 || std::size_t(index) >= m_logs.size())
        return;
    m_logs.erase(m_logs.begin() + index);
    recompute();
}

void FuelCorrectionPage::setCellLocked(int xi, int yi, bool locked)
{
    // Cells lie row by row, X running fastest: with 14 columns, xi 3 and yi 2 give 2 * 14 + 3 =
    // 31. An index beyond the lock list is ignored.
    const std::size_t i = std::size_t(yi * m_setup.xCount() + xi);
    if (i >= m_locked.size())
        return;
    m_locked[i] = locked ? 1 : 0;
    recompute();
}

// Sends out the rows behind a cell. They are looked up in m_channels alone, so only rows of the
// open log are chosen even when added logs contributed to the cell.
void FuelCorrectionPage::chooseCell(int xi, int yi)
{
    if (xi < 0 || yi < 0 || xi >= m_setup.xCount() || yi >= m_setup.yCount())
        return;
    emit rowsChosen(rowsInCorrectionCell(m_channels, m_setup, xi, yi));
}

void FuelCorrectionPage::contextMenu(QTableView *view, const QPoint &position)
{
    const QModelIndex index = view->indexAt(position);
    if (!index.isValid())
        return;
    // Row and column are copied before the menu opens: exec runs its own event loop, in which a
    // pending recompute can reset the model and make the index stale.
    const int xi = index.column(), yi = index.row();
    const bool locked = m_setup.isLocked(xi, yi);
    QMenu menu(this);
    QAction *lock = menu.addAction(locked ? tr("Unlock cell") : tr("Lock cell"));
    // Dismissing the menu returns a null action, which never equals lock, so nothing changes then.
    if (menu.exec(view->viewport()->mapToGlobal(position)) == lock)
        setCellLocked(xi, yi, !locked);
}

// Catches the copy shortcut on the three tables and puts the whole map on the clipboard. Returning
// true keeps the table from handling the key as well. The event type is tested first because the
// cast is valid only for key events.
bool FuelCorrectionPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy) &&
        std::find(m_tables.begin(), m_tables.end(), watched) != m_tables.end()) {
        QGuiApplication::clipboard()->setText(copiedText());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Gives the new map when there is one, otherwise the changes in percent, separated by tabs so that
// a spreadsheet splits it into cells.
QString FuelCorrectionPage::copiedText() const
{
    return mapText(m_newMap ? *m_newMap : percentMap(m_result, m_setup), u'\t');
}

// Saves either the changes in percent, which need no current map, or the new map. The check comes
// before the dialog, so the user is not asked for a file name in vain, and it also guarantees that
// m_newMap holds a value when it is read below.
void FuelCorrectionPage::saveMap(bool changes)
{
    if (!changes && !m_newMap) {
        showMessage(tr("Load or paste the current map first: the new map is made from it."));
        return;
    }
    const QString file =
        QFileDialog::getSaveFileName(this, changes ? tr("Save changes") : tr("Save new map"),
                                     QString(), tr("CSV (*.csv);;Tab-separated (*.tsv)"));
    if (file.isEmpty())
        return;
    // The separator follows the name's ending, not the filter picked in the dialog: ".tsv" in any
    // case gives tabs, every other ending commas.
    const bool tabs = file.endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive);
    const FuelMap map = changes ? percentMap(m_result, m_setup) : *m_newMap;
    QString error;
    if (!writeTextFile(file, mapText(map, tabs ? u'\t' : u',').toUtf8(), &error))
        showMessage(error);
}

} // namespace tq
