// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/MarkerPanel.h"

#include "common/FormatPattern.h"
#include "ui/main/FourBandPlot.h"

#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace tq {

// Keeps log markers sorted by time and shows them as list rows, where row i is marker i; the
// click, key and menu handlers rely on that match. Adding and removing change m_markers first and
// then call showMarkers(), which rebuilds the rows and passes the markers to the plot, while a
// note edit touches just its own row. User edits end in changed(), whereas setMarkers() stays
// silent so that loading a log does not count as an edit.
MarkerPanel::MarkerPanel(FourBandPlot &plot, QWidget *parent) : QListWidget(parent), m_plot(plot)
{
    setObjectName(QStringLiteral("MarkerList"));
    setAccessibleName(tr("Markers"));
    setToolTip(tr("Markers: click one to move the cursor there; Delete removes it, a double "
                  "click edits its note"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int i = row(item);
        if (i >= 0 && i < m_markers.size())
            emit jumpRequested(m_markers.at(i).time);
    });
    // Enter arrives here; on some platforms a click or double click does too, so the same jump may
    // be requested more than once.
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const int i = row(item);
        if (i >= 0 && i < m_markers.size())
            emit jumpRequested(m_markers.at(i).time);
    });
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { editMarker(row(item)); });
    showMarkers();
}

void MarkerPanel::setMarkers(QList<LogMarker> markers)
{
    // Stable, so markers of equal time keep their given order, as they do in addMarkers().
    std::stable_sort(markers.begin(), markers.end(),
                     [](const LogMarker &a, const LogMarker &b) { return a.time < b.time; });
    m_markers = std::move(markers);
    showMarkers();
}

void MarkerPanel::addMarker(double time)
{
    const QString note = askMarkerNote ? askMarkerNote(time) : noteDialog(time, QString());
    // An empty note still adds a marker; only a null one means cancelled.
    if (!note.isNull())
        addMarkers({LogMarker{time, note}});
}

void MarkerPanel::addMarkers(const QList<LogMarker> &markers)
{
    if (markers.isEmpty())
        return;
    int i = 0;
    for (const LogMarker &m : markers) {
        // After the markers of the same time: the order they were given in.
        const auto at = std::upper_bound(m_markers.begin(), m_markers.end(), m.time,
                                         [](double t, const LogMarker &x) { return t < x.time; });
        // The search needs m_markers sorted, and inserting here keeps it so. With times 1, 2, 2, 5
        // a new 2 goes to index 3.
        i = int(at - m_markers.begin());
        m_markers.insert(i, m);
    }
    showMarkers();
    // Rebuilding the list lost the current row, so the last marker inserted is selected
    // afterwards.
    setCurrentRow(i);
    emit changed();
}

void MarkerPanel::editMarker(int i)
{
    if (i < 0 || i >= m_markers.size())
        return;
    const LogMarker &m = m_markers.at(i);
    const QString note = editMarkerNote ? editMarkerNote(m) : noteDialog(m.time, m.note);
    if (note.isNull() || note == m.note)
        return;
    m_markers[i].note = note;
    // The line changes in place: a double click's item stays valid for the view's own handling.
    item(i)->setText(lineText(m_markers.at(i)));
    // showMarkers() is not called on this path, so the plot has to be told here.
    m_plot.setMarkers(m_markers);
    emit changed();
}

void MarkerPanel::removeMarker(int i)
{
    if (i < 0 || i >= m_markers.size())
        return;
    m_markers.removeAt(i);
    showMarkers();
    // The marker that moved up becomes current, or the new last one. Removing the only marker
    // gives -1, which means no current row.
    setCurrentRow(std::min(i, int(m_markers.size()) - 1));
    emit changed();
}

QString MarkerPanel::noteDialog(double time, const QString &note)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, tr("Marker"), tr("Note at %1 s:").arg(generalText(time)),
                              QLineEdit::Normal, note, &ok);
    // OK on an empty box must not look like Cancel, so a null text is turned into an empty,
    // non-null one.
    return ok ? (text.isNull() ? QStringLiteral("") : text) : QString();
}

void MarkerPanel::showMarkers()
{
    clear();
    for (const LogMarker &m : std::as_const(m_markers))
        addItem(lineText(m));
    setVisible(!m_markers.isEmpty());
    m_plot.setMarkers(m_markers);
}

QString MarkerPanel::lineText(const LogMarker &m)
{
    return tr("%1 s  %2").arg(generalText(m.time), m.note);
}

bool MarkerPanel::event(QEvent *e)
{
    // Delete here removes a marker; the chart page's Delete (clear cursors A and B) must not
    // take the key first.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt send the key as an ordinary press, which
            // keyPressEvent() then handles.
            e->accept();
            return true;
        }
    }
    return QListWidget::event(e);
}

void MarkerPanel::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
        // Without a current row this passes -1, which removeMarker() ignores, as editMarker() does
        // below.
        removeMarker(currentRow());
        return;
    }
    if (e->key() == Qt::Key_F2 && e->modifiers() == Qt::NoModifier) {
        editMarker(currentRow());
        return;
    }
    QListWidget::keyPressEvent(e);
}

void MarkerPanel::contextMenuEvent(QContextMenuEvent *e)
{
    // From the keyboard the menu is for the current marker, wherever the pointer is.
    QListWidgetItem *at =
        e->reason() == QContextMenuEvent::Keyboard ? currentItem() : itemAt(e->pos());
    // The actions capture the row number rather than the item, because removal rebuilds the list
    // and deletes its items. A click beside the rows opens no menu.
    const int i = at ? row(at) : -1;
    if (i < 0)
        return;
    QMenu menu(this);
    menu.addAction(tr("&Edit note..."), this, [this, i] { editMarker(i); });
    menu.addAction(tr("&Delete marker"), this, [this, i] { removeMarker(i); });
    menu.exec(e->reason() == QContextMenuEvent::Keyboard
                  ? viewport()->mapToGlobal(visualItemRect(at).center())
                  : e->globalPos());
}

} // namespace tq
