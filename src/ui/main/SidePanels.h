// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/LogDownload.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tq {

// "Chart Display": the channel lists "Axis1Combo" ... "Axis4Combo" of the four chart bands.
class ChartDisplayPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChartDisplayPanel(QWidget *parent = nullptr);
    QComboBox *combo(int band) const { return m_combos.at(std::size_t(band)); }
    int channel(int band) const;
    // Selects an entry without emitting channelChosen.
    void setChannel(int band, int entry);
    // The math channels, listed after the ten channels (entries 10, 11, ...); a band whose math
    // channel is gone falls back to no entry.
    void setMathChannelNames(const QStringList &names);

signals:
    // The user chose an entry in the list of a band.
    void channelChosen(int band, int entry);

private:
    std::array<QComboBox *, 4> m_combos{};
};

// The logger panel: status line "Label8", "Read logger" (Button4), "Stop Reading" (Button5),
// "Erase logger" (Button6), and the download's progress.
class LoggerPanel : public QWidget {
    Q_OBJECT
public:
    explicit LoggerPanel(QWidget *parent = nullptr);
    QLabel *statusLine() const { return m_status; }
    QPushButton *readButton() const { return m_read; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *eraseButton() const { return m_erase; }

    void setStatusText(const QString &text);
    void setUnitAttached(bool attached);
    // While a download runs Read and Erase are disabled; the progress shows from
    // startProgress() on (after the replace question, when the records are read).
    void setDownloading(bool downloading);
    void startProgress();
    // While a status query runs, Read and Erase wait for it.
    void setPolling(bool polling);
    void showProgress(const DownloadProgress &progress);
    // The closing line of the last download (rows, time, rate), shown until the next one.
    void showSummary(const QString &text);

private:
    QLabel *m_status;
    QPushButton *m_read;
    QPushButton *m_stop;
    QPushButton *m_erase;
    QProgressBar *m_progress;
    QLabel *m_progressText;
    bool m_attached = false;
    bool m_downloading = false;
    bool m_polling = false;
};

// "Save logging sessions": the name box "Edit1", "Save to file" (BitBtn1), "Read from file"
// (BitBtn10) and "Export" (BitBtn2).
class SavePanel : public QWidget {
    Q_OBJECT
public:
    explicit SavePanel(QWidget *parent = nullptr);
    QLineEdit *nameBox() const { return m_name; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *readButton() const { return m_read; }
    QPushButton *exportButton() const { return m_export; }

    // Save to file is enabled exactly while the name holds more than blanks.
    void Edit1Change(const QString &text);
    // While a download runs every command here is disabled.
    void setDownloading(bool downloading);
    void setReadEnabled(bool enabled);

private:
    QLineEdit *m_name;
    QPushButton *m_save;
    QPushButton *m_read;
    QPushButton *m_export;
    bool m_downloading = false;
    bool m_readEnabled = false;
};

} // namespace tq
