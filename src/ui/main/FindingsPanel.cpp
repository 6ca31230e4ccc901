// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/FindingsPanel.h"

#include "analysis/MathChannels.h"
#include "app/Prompts.h"
#include "app/UserSettings.h"
#include "ui/analysis/HealthChecksDialog.h"
#include "ui/main/ChartPage.h"
#include "ui/main/FourBandPlot.h"
#include "ui/main/MarkerPanel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tq {

namespace {

// Keeps a clickable list of what the analysis finds in the shown log. Changes in the source start
// a timer, recompute() runs the analysis with the current checks, and show() stores the result and
// rebuilds the list from it. Each list item carries only an index into m_findings, so the two must
// be replaced together. Clicks and the marker button look the line up by that index and emit
// signals, which attachTo() connects to a chart page.
constexpr int kLineRole = Qt::UserRole; // the line's index in the findings
// While a download grows the log, the list is computed again at most this often.
constexpr int kRecomputeMs = 400;

} // namespace

FindingsPanel::FindingsPanel(MathChannels &source, int temperatureUnit, Prompts &prompts,
                             QWidget *parent)
    : QWidget(parent), m_source(source), m_temperatureUnit(temperatureUnit), m_prompts(prompts)
{
    setObjectName(QStringLiteral("FindingsPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(tr("Findings"), this);
    layout->addWidget(title);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("FindingsList"));
    m_list->setAccessibleName(tr("Findings"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setWordWrap(true);
    m_list->setAlternatingRowColors(true); // a finding often takes several lines
    title->setBuddy(m_list);
    layout->addWidget(m_list, 1);
    m_errors = new QLabel(this);
    m_errors->setObjectName(QStringLiteral("FindingsErrors"));
    m_errors->setWordWrap(true);
    m_errors->setStyleSheet(QStringLiteral("color: #b00020"));
    m_errors->hide();
    layout->addWidget(m_errors);

    auto *buttons = new QHBoxLayout;
    m_addMarkers = new QPushButton(tr("Add as markers"), this);
    m_addMarkers->setObjectName(QStringLiteral("AddFindingsAsMarkers"));
    auto *copyButton = new QPushButton(tr("Copy"), this);
    copyButton->setObjectName(QStringLiteral("CopyFindings"));
    auto *checksButton = new QPushButton(tr("Checks..."), this);
    checksButton->setObjectName(QStringLiteral("EditChecks"));
    for (QPushButton *b : {m_addMarkers, copyButton, checksButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Both signals are needed: itemClicked covers the mouse and itemActivated the keyboard.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { activate(item->data(kLineRole).toInt()); });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { activate(item->data(kLineRole).toInt()); });
    connect(m_addMarkers, &QPushButton::clicked, this, &FindingsPanel::addSelectedAsMarkers);
    connect(copyButton, &QPushButton::clicked, this, &FindingsPanel::copy);
    connect(checksButton, &QPushButton::clicked, this, &FindingsPanel::editChecks);

    // The starter checks stand unless stored ones can be read. Parsing fills a separate list, so a
    // failed parse cannot leave m_checks half replaced.
    m_checks = starterHealthChecks(m_temperatureUnit);
    QList<HealthCheck> kept;
    QString error;
    const QByteArray json = UserSettings().healthChecksJson();
    if (!json.isEmpty() && parseHealthChecks(json, &kept, &error))
        m_checks = kept;

    m_later = new QTimer(this);
    m_later->setSingleShot(true);
    m_later->setInterval(kRecomputeMs);
    connect(m_later, &QTimer::timeout, this, &FindingsPanel::recompute);
    // A reset restarts the timer, so a burst of resets leads to one computation, 400 ms after the
    // last.
    connect(&m_source, &MathChannels::valuesReset, m_later, qOverload<>(&QTimer::start));
    // New rows do not restart a running timer, otherwise a steady download would put the update
    // off for as long as it lasts. With rows at 0, 100 and 200 ms, the list is computed at 400 ms,
    // not at 600.
    connect(&m_source, &MathChannels::rowsComputed, this, [this] {
        if (!m_later->isActive())
            m_later->start();
    });
    recompute();
}

// The page is the receiver of both connections, so they end when it is destroyed.
void FindingsPanel::attachTo(ChartPage &page)
{
    ChartPage *p = &page;
    connect(this, &FindingsPanel::goToRequested, p, [p](const StretchRows &rows) {
        // The margin is a tenth of the stretch but at least 1, which keeps very short findings
        // from filling the chart: a duration of 30 gives 3, and one of 4 gives 1.
        const double margin = std::max(1.0, 0.1 * rows.duration());
        p->chart()->zoomTo(rows.start - margin, rows.end + margin, false);
        p->placeCursorA(rows.first);
        p->placeCursorB(rows.last);
    });
    connect(this, &FindingsPanel::markersRequested, p,
            [p](const QList<LogMarker> &markers) { p->markers()->addMarkers(markers); });
}

// Takes the new checks, stores them for later sessions and refreshes the list at once, without
// waiting for the timer.
void FindingsPanel::setChecks(const QList<HealthCheck> &checks)
{
    m_checks = checks;
    UserSettings().setHealthChecksJson(healthChecksToJson(m_checks));
    recompute();
}

void FindingsPanel::recompute()
{
    // A pending timer run would only repeat the work done now.
    m_later->stop();
    show(findLogFindings(m_source, m_checks));
}

void FindingsPanel::show(const LogFindings &findings)
{
    m_findings = findings;
    m_list->clear();
    for (std::size_t i = 0; i < m_findings.lines.size(); ++i) {
        const FindingLine &line = m_findings.lines[i];
        // Passing the list to the constructor appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(line.text, m_list);
        item->setData(kLineRole, int(i));
        // Lines without rows have no place in the log, so they cannot be selected for markers.
        // They stay enabled and can still be clicked, which is why activate() checks again.
        if (!line.hasRows)
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        // Alarms are red and other check severities amber; lines of other kinds keep the normal
        // text colour.
        if (line.kind == FindingLine::Kind::Check)
            item->setForeground(line.severity == Severity::Alarm ? QColor(0xb0, 0x00, 0x20)
                                                                 : QColor(0x9a, 0x5b, 0x00));
    }
    QStringList errors;
    for (const CheckError &e : m_findings.errors)
        errors << tr("Check \"%1\": %2").arg(e.checkName, e.error.message);
    m_errors->setText(errors.join(u'\n'));
    m_errors->setVisible(!errors.isEmpty());
}

// Out-of-range indexes and lines without rows are ignored, so the receivers of goToRequested get a
// real stretch.
void FindingsPanel::activate(int line)
{
    if (line < 0 || line >= int(m_findings.lines.size()) ||
        !m_findings.lines[std::size_t(line)].hasRows)
        return;
    emit goToRequested(m_findings.lines[std::size_t(line)].rows);
}

void FindingsPanel::addSelectedAsMarkers()
{
    QList<LogMarker> markers;
    for (const QListWidgetItem *item : m_list->selectedItems()) {
        const FindingLine &line = m_findings.lines[std::size_t(item->data(kLineRole).toInt())];
        if (line.hasRows)
            markers << LogMarker{line.rows.start, line.text};
    }
    // The selected items come in no promised order, so the markers are sorted by time; those with
    // equal times keep the order they had.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const LogMarker &a, const LogMarker &b) { return a.time < b.time; });
    if (!markers.isEmpty())
        emit markersRequested(markers);
}

// Copies the whole list, whatever is selected.
void FindingsPanel::copy()
{
    QGuiApplication::clipboard()->setText(findingsPlainText(m_findings.lines));
}

// When the hook is set it takes over completely, so it must call setChecks() itself if the checks
// are to change. Otherwise the dialog starts from the current checks, and cancelling it leaves
// them and the stored settings as they were.
void FindingsPanel::editChecks()
{
    if (editChecksHook) {
        editChecksHook(*this);
        return;
    }
    HealthChecksDialog dialog(m_source, m_checks, m_temperatureUnit, m_prompts, this);
    if (dialog.exec() == QDialog::Accepted)
        setChecks(dialog.checks());
}

} // namespace tq
