// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/MathChannelList.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableView;

namespace tq {

class MathChannels;
class MathChannelTableModel;
class Prompts;

// "Math channels": the list as a table, one row per channel (name, formula, unit, pattern, min,
// max), edited in place, with rows added, removed and moved, the starter set, and loading and
// saving the math channel file. The list is checked against the log as the user types: the cell
// at fault is red, its error under the table, and OK is off; the first values of the current
// channel are previewed. OK puts the list into use.
class MathChannelsDialog : public QDialog {
    Q_OBJECT
public:
    MathChannelsDialog(MathChannels &channels, Prompts &prompts, QWidget *parent = nullptr);

    // The list as edited, when it checks; the error otherwise.
    bool currentList(QList<MathChannel> *list, QString *error) const;
    MathChannelTableModel *model() const { return m_model; }

    // File choosers (tests set them; file dialogs by default).
    std::function<QString()> chooseFileToLoad;
    std::function<QString()> chooseFileToSave;

    void accept() override;

private:
    void validate();
    void showPreview();
    void updateButtons();
    int currentRow() const;
    void setCurrentRow(int row, int column);
    void addChannel();
    void removeChannel();
    void moveChannel(int by);
    void loadChannels();
    void saveChannels();

    MathChannels &m_channels;
    Prompts &m_prompts;
    MathChannelTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QPushButton *m_starter = nullptr;
    QPushButton *m_ok = nullptr;
    QList<MathChannel> m_checked; // the list as last checked, when it checks
    bool m_listOk = true;
};

} // namespace tq
