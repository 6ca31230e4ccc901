// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TarnLoggerLink.h"

#include "common/SaveFile.h"
#include "link/EcuMemoryMap.h"
#include "link/TarnComPort.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tq {

namespace {
// Adapts TTarnComPort to the LoggerLink interface, mostly by forwarding calls and converting
// integer types. It also keeps the mark for records that no longer fit the ECU's layout: the port
// holds it in memory, and a JSON file, once named, keeps it between runs with one entry per device
// name. Open the link before relying on the record layout, since open() runs the status query that
// learns it.
const QString kOn8 = QStringLiteral("ON8");
}

TarnLoggerLink::TarnLoggerLink(const LinkChoice &choice)
    : m_owned(std::make_unique<TTarnComPort>()), m_port(m_owned.get())
{
    (void)m_port->SetComPortNum(choice.port);
    (void)m_port->SerialPort()->setDevicePath(choice.device);
    m_port->SetBaudRate(19200);
}

// Borrows the port: m_owned stays empty, so the caller must keep the port alive as long as this
// link.
TarnLoggerLink::TarnLoggerLink(TTarnComPort &port) : m_port(&port) {}

TarnLoggerLink::~TarnLoggerLink() = default;

bool TarnLoggerLink::open(QString *error)
{
    // A port that is already open is used as it is. It also stays open when no unit answers below,
    // so a second call goes straight to the status query.
    if (!m_port->ComPortOpen() && !m_port->SetComPortOpen(true)) {
        if (error)
            *error = m_port->SerialPort()->errorString();
        return false;
    }
    const QString text = statusText(2);
    if (!m_port->UnitAttached()) {
        if (error) {
            *error = QStringLiteral("%1 on %2")
                         .arg(text.isEmpty() ? QStringLiteral("NO LOGGER") : text, deviceName());
            if (statusFailedByNoise())
                *error += u'\n' + QString::fromLatin1(kNoisyLineHint);
        }
        return false;
    }
    return true;
}

// Prefers the device actually open, then the configured path, then the name derived from the port
// number. The result is also the key of the stale-records file, so a change in this order would
// make saved marks unfindable.
QString TarnLoggerLink::deviceName() const
{
    const SerialPortLayer *p = m_port->SerialPort();
    if (!p->openDevice().isEmpty())
        return p->openDevice();
    if (!p->devicePath().isEmpty())
        return p->devicePath();
    return SerialPortLayer::deviceForPortNumber(p->portNumber());
}

bool TarnLoggerLink::readFromEcu(int location, int tries, int *value)
{
    // The port call works on a 16-bit copy, so the caller's value changes only after a successful
    // read.
    quint16 v = quint16(*value);
    if (!m_port->ReadFromECU(quint16(location), quint16(tries), kOn8, v))
        return false;
    *value = v;
    return true;
}

bool TarnLoggerLink::startLogRead()
{
    return m_port->StartLogRead();
}

bool TarnLoggerLink::readNextLogRecord()
{
    return m_port->ReadNextLogRecord();
}

void TarnLoggerLink::finishLogRead()
{
    m_port->FinishLogRead();
}

std::vector<int> TarnLoggerLink::noisyLogRecords() const
{
    return m_port->NoisyLogRecords();
}

qint64 TarnLoggerLink::logReadBytes() const
{
    return m_port->LogReadBytes();
}

bool TarnLoggerLink::logReadFinished() const
{
    return m_port->LogReadFinished();
}

bool TarnLoggerLink::logRecordEmpty() const
{
    return m_port->LogRecordEmpty();
}

int TarnLoggerLink::channelValue(int channel) const
{
    return m_port->GetChannelValue(channel);
}

int TarnLoggerLink::logRecordSize() const
{
    return m_port->LogRecordSize();
}

unsigned TarnLoggerLink::channelMask() const
{
    // Channels 0 and 3 present give 1 + 8 = 9.
    unsigned mask = 0;
    for (int c = 0; c < LogChannelCount; ++c) {
        if (m_port->ChannelPresent(c) == 1)
            mask |= 1u << c;
    }
    return mask;
}

bool TarnLoggerLink::eraseLog()
{
    return m_port->EraseLog();
}

bool TarnLoggerLink::writeToEcu(int location, int tries, int value)
{
    return m_port->WriteToECU(quint16(location), quint16(tries), kOn8, quint16(value));
}

QString TarnLoggerLink::statusText(int tries)
{
    QString text;
    m_port->GetStatusText(quint16(tries), text);
    return text;
}

bool TarnLoggerLink::unitAttached() const
{
    return m_port->UnitAttached();
}

bool TarnLoggerLink::statusFailedByNoise() const
{
    return m_port->StatusFailedByNoise();
}

bool TarnLoggerLink::linkBusy() const
{
    return m_port->Bussy();
}

namespace {
// A file that is absent, cannot be opened or holds no JSON object yields an empty object, which
// callers treat as no marks.
QJsonObject readStaleFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

std::optional<std::map<int, int>> TarnLoggerLink::staleRecordsLayout() const
{
    // The mark lives in the port, not in the base class, so links that share one port see the same
    // mark.
    return m_port->StaleRecordsLayout();
}

void TarnLoggerLink::setStaleRecordsLayout(std::optional<std::map<int, int>> layout)
{
    // The port gets the mark before any file work, so it holds for this session even without a
    // file or when the save fails.
    m_port->SetStaleRecordsLayout(layout);
    if (m_staleFile.isEmpty())
        return;
    // The whole file is read and written back so that the entries of other devices survive.
    QJsonObject all = readStaleFile(m_staleFile);
    if (layout) {
        QJsonObject values;
        for (const auto &[location, value] : *layout)
            values.insert(QString::number(location), value);
        all.insert(deviceName(), values);
    } else if (all.contains(deviceName())) {
        all.remove(deviceName());
    } else {
        // Clearing a mark that was not stored leaves the file untouched.
        return;
    }
    QString cause;
    if (!saveWholeFile(m_staleFile, QJsonDocument(all).toJson(), &cause))
        qWarning("cannot keep the logger's record layout mark in %s: %s", qPrintable(m_staleFile),
                 qPrintable(cause));
}

void TarnLoggerLink::setStaleRecordsFile(const QString &path)
{
    // Loading looks up the current deviceName(), so the link must already name the device whose
    // mark is wanted.
    m_staleFile = path;
    loadStaleRecordsLayout();
}

void TarnLoggerLink::loadStaleRecordsLayout()
{
    if (m_staleFile.isEmpty())
        return;
    const QJsonValue entry = readStaleFile(m_staleFile).value(deviceName());
    // No entry for this device leaves whatever mark the port already has.
    if (!entry.isObject())
        return;
    std::map<int, int> layout;
    const QJsonObject values = entry.toObject();
    // JSON keys are text, so location 12 was stored as "12" and is turned back into a number here.
    for (auto it = values.begin(); it != values.end(); ++it)
        layout[it.key().toInt()] = it.value().toInt();
    // Goes to the port directly; setStaleRecordsLayout would write the file that was just read.
    m_port->SetStaleRecordsLayout(layout);
}

} // namespace tq
