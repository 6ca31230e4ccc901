// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/HealthChecks.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tq {

class ChannelSource;
class Prompts;

// "Checks": the health checks as a table, one row each (name, formula, seconds, severity),
// edited in place, with rows added and removed, the starter set, and loading and saving a
// checks file. The list is checked against the log as the user types: the cell at fault is red,
// its error under the table, and OK is off until it checks.
class HealthChecksDialog : public QDialog {
    Q_OBJECT
public:
    HealthChecksDialog(const ChannelSource &source, const QList<HealthCheck> &checks,
                       int temperatureUnit, Prompts &prompts, QWidget *parent = nullptr);

    // The list as edited (valid or not).
    QList<HealthCheck> checks() const;
    QTableWidget *table() const { return m_table; }
    QString error() const;

    // File choosers (tests set them; file dialogs by default).
    std::function<QString()> chooseFileToLoad;
    std::function<QString()> chooseFileToSave;

private:
    void setChecks(const QList<HealthCheck> &checks);
    void validate();
    void addCheck();
    void removeCheck();
    void loadChecks();
    void saveChecks();

    const ChannelSource &m_source;
    int m_temperatureUnit;
    Prompts &m_prompts;
    QTableWidget *m_table = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_filling = false;
};

} // namespace tq
