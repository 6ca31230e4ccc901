// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DMTarn1.h"

#include "link/TarnComPort.h"
#include "store/LogTable.h"

namespace tq {

namespace {
TDMTarn1 *g_instance = nullptr;
}

TDMTarn1 *DMTarn1()
{
    return g_instance;
}

TDMTarn1::TDMTarn1(const QString &programFolder, QObject *parent)
    : TDMTarn1(programFolder, settingsFileNameFor(programFolder), parent)
{
    m_startup.saveFileName = settingsFilesFor(programFolder).save;
}

TDMTarn1::TDMTarn1(const QString &programFolder, const QString &settingsFileName,
                   QObject *parent)
    : TDMTarn1(programFolder, settingsFileName, nullptr, parent)
{
}

TDMTarn1::TDMTarn1(const QString &programFolder, const QString &settingsFileName,
                   std::unique_ptr<SerialPortLayer> port, QObject *parent)
    : QObject(parent), m_dataLog(new LogTable(this)),
      m_comPort1(port ? new TTarnComPort(std::move(port), this) : new TTarnComPort(this)),
      m_startup(readStartupSettings(programFolder, settingsFileName))
{
    m_dataLog->setObjectName(QStringLiteral("DataLog"));
    m_comPort1->setObjectName(QStringLiteral("ComPort1"));
    // The port is closed, so these only record where it will open.
    (void)m_comPort1->SetComPortNum(m_startup.comPort);
    (void)m_comPort1->SerialPort()->setDevicePath(m_startup.device);
    // The link always runs at 19200 baud, whatever the settings file says.
    m_comPort1->SetBaudRate(19200);
    // The program runs the logger; the gauge stream stays off until something asks for it.
    m_comPort1->SetGaugesActive(false);
    if (!g_instance)
        g_instance = this;
}

bool TDMTarn1::reopenLink(int port, const QString &device, QString *error)
{
    (void)m_comPort1->SetComPortOpen(false);
    // The port is closed now, so these only record where it opens.
    (void)m_comPort1->SetComPortNum(port);
    (void)m_comPort1->SerialPort()->setDevicePath(device);
    if (m_comPort1->SetComPortOpen(true))
        return true;
    if (error)
        *error = m_comPort1->SerialPort()->errorString();
    return false;
}

TDMTarn1::~TDMTarn1()
{
    if (g_instance == this)
        g_instance = nullptr;
}

} // namespace tq
