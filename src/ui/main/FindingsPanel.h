// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/HealthChecks.h"
#include "analysis/LogFindings.h"
#include "store/LogNotes.h"

#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace tq {

class ChartPage;
class MathChannels;
class Prompts;

// "Findings", beside the markers on the chart page: the health checks' findings, the
// full-throttle pulls and the sensor delay of the shown log, computed in the core. A click (or
// Enter) on a finding asks to go to its stretch; "Add as markers" turns the selected findings
// into markers with their text; "Copy" puts the list on the clipboard as plain text; "Checks..."
// edits the checks, which are kept in the per-user settings.
class FindingsPanel : public QWidget {
    Q_OBJECT
public:
    FindingsPanel(MathChannels &source, int temperatureUnit, Prompts &prompts,
                  QWidget *parent = nullptr);

    // Connects the panel to the chart page: a finding zooms the chart to its stretch with a
    // margin and places cursors A and B at its ends; "Add as markers" adds them to its markers.
    void attachTo(ChartPage &page);

    const QList<HealthCheck> &checks() const { return m_checks; }
    void setChecks(const QList<HealthCheck> &checks); // kept, and the list computed again
    const LogFindings &findings() const { return m_findings; }
    // Computes the list again now (it follows the log by itself, a moment after it changes).
    void recompute();

    QListWidget *list() const { return m_list; }
    // Shows the checks dialog; tests replace it (it gets the panel and returns nothing).
    std::function<void(FindingsPanel &)> editChecksHook;

signals:
    void goToRequested(const tq::StretchRows &rows);
    void markersRequested(const QList<tq::LogMarker> &markers);

private:
    void show(const LogFindings &findings);
    void activate(int line);
    void addSelectedAsMarkers();
    void copy();
    void editChecks();

    MathChannels &m_source;
    int m_temperatureUnit;
    Prompts &m_prompts;
    QList<HealthCheck> m_checks;
    LogFindings m_findings;
    QListWidget *m_list = nullptr;
    QLabel *m_errors = nullptr;
    QPushButton *m_addMarkers = nullptr;
    QTimer *m_later = nullptr;
};

} // namespace tq
