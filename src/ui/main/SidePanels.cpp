// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/SidePanels.h"

#include "chart/ChartChannels.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tq {

namespace {
// Builds three side panels: channel lists for four chart bands, the logger controls and the file
// commands. The channel lists report a user's choice through channelChosen, while the buttons are
// not connected here and are reached through the panels' accessors. The logger and save panels
// remember their conditions as flags, and each setter works out the affected buttons again from
// all of them, so the conditions may change in any order. Only the logger's progress display
// depends on the order of calls.
QLabel *boldTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QString clockText(double seconds)
{
    // Rounding comes before the split so that the seconds never read 60: 119.6 becomes 120 and
    // gives "2:00". Minutes are not carried into hours, so 3725 gives "62:05".
    const int s = int(std::lround(seconds));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

ChartDisplayPanel::ChartDisplayPanel(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(boldTitle(QStringLiteral("Chart Display"), this));
    const QStringList names = chartChannelNames();
    for (int band = 0; band < 4; ++band) {
        // Bands count from 0 but their labels from 1; the ampersand makes the digit a shortcut
        // that moves the focus to the buddy list.
        auto *label = new QLabel(QStringLiteral("Axis &%1").arg(band + 1), this);
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("Axis%1Combo").arg(band + 1));
        combo->setAccessibleName(QStringLiteral("Axis %1 channel").arg(band + 1));
        combo->addItems(names);
        label->setBuddy(combo);
        layout->addWidget(label);
        layout->addWidget(combo);
        m_combos[std::size_t(band)] = combo;
        // activated comes only from the user, not from setCurrentIndex(), so setting a channel in
        // code is not reported as a choice.
        connect(combo, &QComboBox::activated, this,
                [this, band](int entry) { emit channelChosen(band, entry); });
    }
    layout->addStretch(1);
}

// Replaces the entries after the fixed channels without any signal, so a caller has to read
// channel() to learn that a band's index moved or became -1.
void ChartDisplayPanel::setMathChannelNames(const QStringList &names)
{
    for (QComboBox *c : m_combos) {
        QSignalBlocker block(c);
        // Read before the removal below, which would move the selection off a math channel.
        const QString shown = c->currentText();
        const int entry = c->currentIndex();
        while (c->count() > kChartChannels)
            c->removeItem(c->count() - 1);
        c->addItems(names);
        // A math channel keeps its band while it exists, by name.
        c->setCurrentIndex(entry < kChartChannels ? entry : c->findText(shown));
    }
}

int ChartDisplayPanel::channel(int band) const
{
    return combo(band)->currentIndex();
}

void ChartDisplayPanel::setChannel(int band, int entry)
{
    // Keeps currentIndexChanged from reaching anyone connected to the list through combo().
    QSignalBlocker block(combo(band));
    combo(band)->setCurrentIndex(entry);
}

LoggerPanel::LoggerPanel(QWidget *parent)
    : QWidget(parent), m_status(boldTitle(QString(), this)),
      m_read(new QPushButton(QStringLiteral("&Read logger"), this)),
      m_stop(new QPushButton(QStringLiteral("S&top Reading"), this)),
      m_erase(new QPushButton(QStringLiteral("&Erase logger"), this)),
      m_progress(new QProgressBar(this)), m_progressText(new QLabel(this))
{
    m_status->setObjectName(QStringLiteral("Label8"));
    m_status->setWordWrap(true); // "Logger ready: ..." with its device is wider than the column
    // A label reads out what it shows; what it is for goes into its accessible details.
    m_status->setAccessibleDescription(QStringLiteral("Logger status"));
    m_read->setObjectName(QStringLiteral("Button4"));
    m_stop->setObjectName(QStringLiteral("Button5"));
    m_erase->setObjectName(QStringLiteral("Button6"));
    QFont small = m_erase->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_erase->setFont(small);
    m_progress->setObjectName(QStringLiteral("DownloadProgress"));
    m_progress->setAccessibleName(QStringLiteral("Download progress"));
    m_progress->setTextVisible(false);
    m_progressText->setObjectName(QStringLiteral("DownloadProgressText"));
    m_progressText->setFont(small);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_read);
    buttons->addWidget(m_stop);
    auto *erase = new QHBoxLayout;
    erase->addStretch(1);
    erase->addWidget(m_erase);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    layout->addLayout(erase);
    layout->addWidget(m_progress);
    layout->addWidget(m_progressText);
    // These two calls set the idle state: all three buttons disabled, the bar and its text hidden.
    setUnitAttached(false);
    setDownloading(false);
}

void LoggerPanel::setStatusText(const QString &text)
{
    m_status->setText(text);
}

// The one place that enables the three buttons; setPolling() and setDownloading() come here with
// the stored m_attached after changing their own flag.
void LoggerPanel::setUnitAttached(bool attached)
{
    m_attached = attached;
    m_read->setEnabled(attached && !m_downloading && !m_polling);
    // Stays enabled when the unit is detached in the middle of a download, so that the download
    // can still be stopped.
    m_stop->setEnabled(attached || m_downloading);
    m_erase->setEnabled(attached && !m_downloading && !m_polling);
}

void LoggerPanel::setPolling(bool polling)
{
    m_polling = polling;
    setUnitAttached(m_attached);
}

void LoggerPanel::setDownloading(bool downloading)
{
    m_downloading = downloading;
    // startProgress() is what shows the bar, so a visible bar means the download got as far as
    // reading. isVisibleTo() answers this even while the whole panel is hidden.
    if (!downloading) {
        // A progress line ends with the download; a download that never started (the replace
        // question answered No) leaves the last summary standing.
        if (m_progress->isVisibleTo(this) || m_progressText->text().isEmpty())
            m_progressText->setVisible(false);
        // Hidden only after the test above has read its visibility; otherwise a finished progress
        // line would stay.
        m_progress->setVisible(false);
    }
    // The stop button stays usable during a download even though the link is busy.
    setUnitAttached(m_attached);
}

void LoggerPanel::startProgress()
{
    // An empty range makes the bar a busy indicator until showProgress() knows a total.
    m_progress->setRange(0, 0);
    m_progress->setVisible(true);
    m_progressText->setText(QStringLiteral("Starting the download..."));
    m_progressText->setVisible(true);
}

// Call this after setDownloading(false), which hides the text if the bar is still showing.
void LoggerPanel::showSummary(const QString &text)
{
    m_progressText->setText(text);
    m_progressText->setWordWrap(true);
    m_progressText->setVisible(!text.isEmpty());
}

void LoggerPanel::showProgress(const DownloadProgress &p)
{
    // The count can pass the estimate: 1200 records against an estimated 1000 give a range of 1200
    // and a full bar. While both are 0 the bar stays busy.
    const qsizetype total = qMax(p.estimatedTotal, p.records);
    if (total > 0) {
        m_progress->setRange(0, int(total));
        m_progress->setValue(int(p.records));
    }
    // The logger does not say how full it is: the time is that of a full logger.
    m_progressText->setText(QStringLiteral("%1 records, %2 records/s, at most %3 left")
                                .arg(p.records)
                                .arg(p.recordsPerSecond, 0, 'f', 1)
                                .arg(clockText(p.secondsLeft)));
}

SavePanel::SavePanel(QWidget *parent)
    : QWidget(parent), m_name(new QLineEdit(this)),
      m_save(new QPushButton(QStringLiteral("&Save to file"), this)),
      m_read(new QPushButton(QStringLiteral("Read fro&m file"), this)),
      m_export(new QPushButton(QStringLiteral("E&xport"), this))
{
    auto *label = new QLabel(QStringLiteral("Log File &Name to Save"), this);
    label->setBuddy(m_name);
    m_name->setObjectName(QStringLiteral("Edit1"));
    m_name->setAccessibleName(QStringLiteral("Log File Name to Save"));
    m_save->setObjectName(QStringLiteral("BitBtn1"));
    m_read->setObjectName(QStringLiteral("BitBtn10"));
    m_export->setObjectName(QStringLiteral("BitBtn2"));

    auto *buttons = new QGridLayout;
    buttons->addWidget(m_save, 0, 0);
    buttons->addWidget(m_read, 0, 1);
    buttons->addWidget(m_export, 1, 0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(boldTitle(QStringLiteral("Save logging sessions"), this));
    layout->addWidget(label);
    layout->addWidget(m_name);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(m_name, &QLineEdit::textChanged, this, &SavePanel::Edit1Change);
    // The box starts empty and textChanged has not fired yet, so the first state is set by hand.
    m_save->setEnabled(false);
    m_read->setEnabled(false);
}

void SavePanel::Edit1Change(const QString &)
{
    // Reads the box instead of the argument; a name of blanks trims to nothing and keeps the
    // button disabled.
    m_save->setEnabled(!m_downloading && !m_name->text().trimmed().isEmpty());
}

void SavePanel::setReadEnabled(bool enabled)
{
    // The request is kept apart from the button's state: enabling during a download leaves the
    // button off, and setDownloading(false) then turns it on.
    m_readEnabled = enabled;
    m_read->setEnabled(enabled && !m_downloading);
}

void SavePanel::setDownloading(bool downloading)
{
    // Must be set before the two calls at the end, which read it to update Save and Read.
    m_downloading = downloading;
    m_export->setEnabled(!downloading);
    m_name->setReadOnly(downloading);
    Edit1Change(m_name->text());
    setReadEnabled(m_readEnabled);
}

} // namespace tq
