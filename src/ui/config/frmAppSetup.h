// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/CommsSettings.h"
#include "common/AirFuel.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QTabWidget;

namespace tq {

class Prompts;
class TDMTarn1;

// The serial settings of the settings file: five lists, the device field and two radio groups
// on pages whose tabs are hidden. Every showing loads the file; OK writes all the keys back.
// A stored value that no list offers appears as an extra entry and is written back unchanged.
// Created once, hidden, and shown modally.
class TfrmAppSetup : public QDialog {
    Q_OBJECT
public:
    TfrmAppSetup(TDMTarn1 &dm, Prompts &prompts, QWidget *parent = nullptr);
    ~TfrmAppSetup() override;

    // What the last OK saved, and whether the user changed the port or device in the window.
    bool linkSettingsChanged() const { return m_linkChanged; }
    int comPort() const { return m_savedPort; }
    QString device() const { return m_saved.device; }
    // The air/fuel showing the last OK saved.
    AirFuelDisplay airFuel() const { return m_savedAirFuel; }

    // Loads the settings file into the window (done on every showing).
    void FormActivate();
    // Saves and closes; on a failed save the user is told and the window stays open.
    void OKBtnClick();

    // The index of the chosen radio button, -1 for none.
    int TempIndex() const;
    int PressIndex() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    QComboBox *addList(const char *name, const QString &label, const QStringList &entries);
    static void selectText(QComboBox *list, const QStringList &entries, const QString &value);
    static void selectChoice(QButtonGroup *group, int index);
    static int choiceIndex(const QButtonGroup *group);

    TDMTarn1 &m_dm;
    Prompts &m_prompts;
    QTabWidget *m_pages = nullptr;
    std::array<QComboBox *, 5> m_lists{};
    std::array<QStringList, 5> m_entries;
    QComboBox *m_device = nullptr;
    QButtonGroup *m_temp = nullptr;
    QButtonGroup *m_press = nullptr;
    QLabel *m_fileLine = nullptr;
    QComboBox *m_airFuel = nullptr; // "AFR" or "Lambda"
    QComboBox *m_stoich = nullptr;  // the stoichiometric ratio: a fuel's, or any number
    AirFuelDisplay m_savedAirFuel;

    QString m_fileName;     // the settings file in use: read on showing, replaced on OK
    CommsSettings m_loaded; // what the showing read
    CommsSettings m_saved;
    int m_savedPort = 1;
    bool m_linkChanged = false;
};

} // namespace tq
