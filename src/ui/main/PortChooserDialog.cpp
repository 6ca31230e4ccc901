// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/PortChooserDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace tq {

// Asks for a serial port in a modal dialog and hands the choice back as text. choose() collects a
// device path for each port Qt reports, puts them in the combo box and, once OK closes the dialog,
// reads the selection through device().
PortChooserDialog::PortChooserDialog(const QStringList &devices, QWidget *parent)
    : QDialog(parent), m_ports(new QComboBox(this))
{
    setObjectName(QStringLiteral("SelectPort"));
    setWindowTitle(QStringLiteral("Select Port"));
    m_ports->setObjectName(QStringLiteral("PortList"));
    m_ports->setAccessibleName(QStringLiteral("Serial port"));
    m_ports->addItems(devices);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    // With no ports there is nothing to select, so OK stays off and the dialog can only be
    // dismissed.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!devices.isEmpty());
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The configured serial port is not valid."), this));
    layout->addWidget(new QLabel(QStringLiteral("Please choose another port."), this));
    layout->addWidget(m_ports);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString PortChooserDialog::device() const
{
    return m_ports->currentText();
}

QString PortChooserDialog::choose(QWidget *parent)
{
    QStringList devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    PortChooserDialog dialog(devices, parent);
    // exec() blocks until the dialog closes. The dialog lives on the stack, so its selection has
    // to be read before this function returns.
    return dialog.exec() == QDialog::Accepted ? dialog.device() : QString();
}

} // namespace tq
