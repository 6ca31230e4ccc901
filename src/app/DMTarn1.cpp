// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DMTarn1.h"

#include "analysis/MathChannels.h"
#include "app/UserSettings.h"
#include "link/TarnComPort.h"
#include "store/LogTable.h"

#include <algorithm>
#include <utility>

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
      m_startup(readStartupSettings(programFolder, settingsFileName)),
      m_math(new MathChannels(*m_dataLog, this))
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
    watchMathChannels();
}

void TDMTarn1::watchMathChannels()
{
    // A new list is announced before its values are computed: the views hear of it once they
    // are, whoever set the list (this module or an editor working on the channels).
    connect(m_math, &MathChannels::definitionsChanged, this,
            [this] { m_definitionsChanged = true; });
    connect(m_math, &MathChannels::valuesReset, this, [this] {
        if (std::exchange(m_definitionsChanged, false))
            emit logChanged();
    });
    // The filter's rows are of the log they were counted on.
    connect(m_dataLog, &LogTable::tableReset, this, [this] {
        if (!m_filterMask.pass.empty() &&
            m_filterMask.pass.size() != std::size_t(m_dataLog->recordCount()))
            SetFilterMask({});
    });
}

bool TDMTarn1::SetMathChannels(const QList<MathChannel> &list, QString *error, bool keep)
{
    if (!m_math->setDefinitions(list, error))
        return false;
    if (keep)
        KeepMathChannels();
    return true;
}

void TDMTarn1::KeepMathChannels() const
{
    UserSettings().setMathChannelsJson(mathChannelsToJson(m_math->definitions()));
}

bool TDMTarn1::RestoreMathChannels(QString *error)
{
    const QByteArray json = UserSettings().mathChannelsJson();
    if (json.isEmpty())
        return true;
    QList<MathChannel> kept;
    QString why;
    if (parseMathChannels(json, &kept, &why) && m_math->setDefinitions(kept, &why))
        return true;
    if (error)
        *error = why;
    return false;
}

void TDMTarn1::SetMarkers(QList<LogMarker> markers)
{
    // In time order, those at one time as they came: the order their notes are joined in.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const LogMarker &a, const LogMarker &b) { return a.time < b.time; });
    if (markers == m_markers)
        return;
    m_markers = std::move(markers);
    emit markersChanged();
}

void TDMTarn1::SetFilterMask(RowMask mask)
{
    m_filterMask = std::move(mask);
    emit filterChanged();
}

void TDMTarn1::LogReplaced()
{
    emit logChanged();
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
