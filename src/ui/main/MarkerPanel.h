// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/LogNotes.h"

#include <QListWidget>

#include <functional>

namespace tq {

class FourBandPlot;

// The markers of the shown log, in time order, and their list on the chart page (object name
// "MarkerList", one line "TIME s  NOTE" per marker). It is the one place that holds them: it
// draws them on the chart and reports every change the user makes (changed) so that the main
// window can store them. A click (or Enter) on a line asks to move the cursor to the marker
// (jumpRequested); Delete or the context menu removes one, a double click or the context menu
// edits its note. The list hides while there are no markers.
class MarkerPanel : public QListWidget {
    Q_OBJECT
public:
    MarkerPanel(FourBandPlot &plot, QWidget *parent = nullptr);

    const QList<LogMarker> &markers() const { return m_markers; }
    // Replaces the markers (a log opened or a download started); not a user's change.
    void setMarkers(QList<LogMarker> markers);

    // Asks for a note and adds a marker at the time; nothing when the question is cancelled.
    void addMarker(double time);
    // Adds markers whose notes are known (findings turned into markers): one change.
    void addMarkers(const QList<LogMarker> &markers);
    // Asks for marker i's new note; nothing when cancelled.
    void editMarker(int i);
    void removeMarker(int i);

    // The note for a new marker at a time; a null string cancels. An input dialog unless set.
    std::function<QString(double time)> askMarkerNote;
    // A marker's new note, starting from its note; a null string cancels. A dialog unless set.
    std::function<QString(const LogMarker &marker)> editMarkerNote;

signals:
    void changed();
    void jumpRequested(double time);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    void showMarkers();
    static QString lineText(const LogMarker &m);
    QString noteDialog(double time, const QString &note);

    FourBandPlot &m_plot;
    QList<LogMarker> m_markers;
};

} // namespace tq
