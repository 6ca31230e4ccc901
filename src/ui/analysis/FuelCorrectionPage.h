// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/FuelCorrection.h"
#include "common/AirFuel.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;

namespace tq {

class CorrectionTableModel;
class LogTable;
class MathChannels;

// The page "Fuel correction": the open log (and any logs added to it) turned into proposed
// changes of the ECU's fuel map per cell, from the mixture measured against a target. The user
// brings the map's axes and values by pasting or loading a map, and takes the new map back by
// copying or saving it. Every number comes from the analysis core; the page holds controls and
// draws. It is brought up to date as a setting changes.
class FuelCorrectionPage : public QWidget {
    Q_OBJECT
public:
    explicit FuelCorrectionPage(MathChannels &channels, QWidget *parent = nullptr);
    ~FuelCorrectionPage() override;

    // The target is typed as lambda while the ratios are shown as lambda.
    void setAirFuel(const AirFuelDisplay &display);
    // Reads a map (as a paste or a file gives it): it becomes the current map, and its axes the
    // correction's. On failure the message is shown and nothing changes.
    bool setMapText(const QByteArray &text);
    bool loadMapFile(const QString &fileName);
    void pasteMap(); // from the clipboard
    // Adds a log file's rows to the correction (the open log is always in it).
    bool addLogFile(const QString &fileName);
    void removeLog(int index); // index among the added logs
    void setCellLocked(int xi, int yi, bool locked);
    // The cell's rows of the open log become the chosen rows (as a click on the cell does).
    void chooseCell(int xi, int yi);
    // Computes everything again now (a change of a setting does it on the next turn).
    void recompute();

    const CorrectionSetup &setup() const { return m_setup; }
    const CorrectionResult &result() const { return m_result; }
    const std::optional<FuelMap> &currentMap() const { return m_map; }
    const std::optional<FuelMap> &newMap() const { return m_newMap; }
    // What Ctrl+C copies: the new map with its axes, tab-separated (the percent table while no
    // map is given).
    QString copiedText() const;
    QString message() const;

signals:
    // A cell's rows of the open log, ascending.
    void rowsChosen(const std::vector<qsizetype> &rows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct AddedLog;
    QWidget *buildControls();
    void fillChannelLists();
    void scheduleUpdate();
    bool readSetup(QString *error);
    void showMessage(const QString &text);
    void saveMap(bool changes);
    void loadTarget();
    void contextMenu(QTableView *view, const QPoint &position);

    MathChannels &m_channels;
    AirFuelDisplay m_airFuel;
    CorrectionSetup m_setup;
    CorrectionResult m_result;
    std::optional<FuelMap> m_map, m_newMap, m_targetTable;
    QString m_targetFile;
    std::vector<std::unique_ptr<AddedLog>> m_logs;
    std::vector<std::uint8_t> m_locked;
    QTimer *m_update = nullptr;

    QComboBox *m_x = nullptr, *m_y = nullptr, *m_measured = nullptr, *m_method = nullptr;
    QLineEdit *m_xAxis = nullptr, *m_yAxis = nullptr, *m_target = nullptr, *m_delay = nullptr,
              *m_filter = nullptr;
    QLabel *m_targetLabel = nullptr, *m_targetTableLabel = nullptr, *m_mapLabel = nullptr,
           *m_message = nullptr, *m_summary = nullptr;
    QPushButton *m_constantTarget = nullptr;
    QFormLayout *m_form = nullptr;
    std::array<QCheckBox *, kCorrectionRuleCount> m_ruleOn{};
    std::array<QLineEdit *, kCorrectionRuleCount> m_ruleValue{};
    std::array<QLabel *, kCorrectionRuleCount> m_ruleCount{};
    QSpinBox *m_minHits = nullptr;
    QDoubleSpinBox *m_minWeight = nullptr, *m_maxChange = nullptr, *m_deadTime = nullptr;
    QListWidget *m_logList = nullptr;
    QTabWidget *m_views = nullptr;
    std::array<CorrectionTableModel *, 3> m_models{};
    std::array<QTableView *, 3> m_tables{};
};

} // namespace tq
