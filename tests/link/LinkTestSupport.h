// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/TarnComPort.h"
#include "support/FakeEcu.h"
#include "support/FakeSerialPort.h"
#include "support/ManualClock.h"

#include <QLocale>
#include <QSet>
#include <QStandardPaths>

#include <memory>

namespace linktest {

using namespace tq;

// A link on a fake port answered by a scripted ECU. Locations in `silent` get no answer. Both
// run on a clock of the test's: time moves on whenever the link waits with nothing else to do,
// so time-outs of seconds take no real time.
struct Rig {
    ManualClock clock; // first: the link and its port use it until they are gone
    FakeEcu ecu;
    QSet<quint16> silent;
    FakeSerialPort *port = nullptr;
    std::unique_ptr<TTarnComPort> link;

    explicit Rig(bool open = true, bool attached = true)
    {
        clock.setAutoAdvance(true);
        auto p = std::make_unique<FakeSerialPort>();
        port = p.get();
        port->setClock(clock);
        port->setResponder([this](const QByteArray &request) -> FakeReply {
            const quint16 location = quint16(quint8(request[1]) | quint8(request[2]) << 8);
            if ((quint8(request[0]) & 0x40) == 0 && silent.contains(location))
                return {};
            return ecu.answer(request);
        });
        link = std::make_unique<TTarnComPort>(std::move(p), clock);
        if (!link->SetComPortNum(1))
            qFatal("port number");
        if (open && !link->SetComPortOpen(true))
            qFatal("fake port did not open");
        // Attached as the application does it: by a status query, which learns the layout.
        if (attached && open && !status().isEmpty())
            qFatal("status query failed");
        if (attached && !open)
            link->SetUnitAttached(true);
        port->clearRecord();
    }

    // Requests written, as hex strings ("00c40f0000").
    QStringList requests() const
    {
        QStringList out;
        for (const QByteArray &r : port->requests())
            out << QString::fromLatin1(r.toHex());
        return out;
    }
    // Locations of the memory requests written, in order.
    QList<int> locations() const
    {
        QList<int> out;
        for (const QByteArray &r : port->requests())
            out << (quint8(r[1]) | quint8(r[2]) << 8);
        return out;
    }
    void enableOnly(const QList<int> &channels)
    {
        for (int c = 0; c < 10; ++c)
            ecu.memory[quint16(4048 + c)] = channels.contains(c) ? 1 : 0;
    }
    // Runs a status query (2 attempts per read) and returns its text.
    QString status()
    {
        QString text;
        link->GetStatusText(2, text);
        return text;
    }
};

inline void pinEnvironment()
{
    QLocale::setDefault(QLocale::c());
    QStandardPaths::setTestModeEnabled(true);
}

} // namespace linktest
