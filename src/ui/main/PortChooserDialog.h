// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QComboBox;

namespace tq {

// "Select Port": asked when the settings file names port 0. Lists the serial ports found on
// this system, the first selected; the chosen device path, or "" on Cancel.
class PortChooserDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortChooserDialog(const QStringList &devices, QWidget *parent = nullptr);
    QString device() const;
    // Shows the dialog over the ports Qt finds.
    static QString choose(QWidget *parent);

private:
    QComboBox *m_ports;
};

} // namespace tq
