// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The data module on a fake serial port answered by a scripted ECU, for the configuration
// windows and their controls.
#include "../../app/ScriptedLink.h"
#include "app/DMTarn1.h"
#include "link/TarnComPort.h"
#include "support/FakeEcu.h"
#include "support/FakeSerialPort.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace configtest {

using namespace tq;

// Puts the data module on a fake serial port whose requests go to a fake ECU, with switches that
// leave chosen reads or the erase unanswered. The port records what was sent, and the counting
// helpers decode that record by its command byte, so tests check real traffic and not what a
// window claims. The constructor opens the port, queries the unit if asked, then clears the
// record, so a test starts from an empty list. A palette helper tells a red control from a plain
// one.
struct Rig {
    QTemporaryDir dir;
    FakeEcu ecu;
    QSet<quint16> silent;         // locations whose reads get no answer
    bool eraseUnanswered = false; // the erase command gets no reply and erases nothing
    // Not owned: the data module takes the port over, so this pointer is good only while dm lives.
    FakeSerialPort *port = nullptr;
    // Declared last so that it is destroyed first, while the ECU and the switches that the
    // responder reads still exist.
    std::unique_ptr<TDMTarn1> dm;

    explicit Rig(bool attached = true)
    {
        auto p = std::make_unique<FakeSerialPort>();
        port = p.get();
        port->setResponder([this](const QByteArray &request) -> FakeReply {
            // The location travels low byte first: bytes D0 0F give 0x0FD0, which is 4048.
            const quint16 location = quint16(quint8(request[1]) | quint8(request[2]) << 8);
            if ((quint8(request[0]) & 0x60) == 0 && silent.contains(location))
                return {};
            if (quint8(request[0]) == 0x40 && eraseUnanswered)
                return {};
            return ecu.answer(request);
        });
        dm = std::make_unique<TDMTarn1>(dir.path(), dir.filePath(QStringLiteral("TARNQUILLO.INI")),
                                        std::move(p));
        if (!link()->SetComPortOpen(true))
            qFatal("fake port did not open");
        // The status query is what marks the unit as attached; with false the port is open but the
        // windows find no unit.
        if (attached) {
            QString text;
            link()->GetStatusText(2, text);
            if (!link()->UnitAttached())
                qFatal("status query failed");
        }
        port->clearRecord();
    }

    TTarnComPort *link() const { return dm->ComPort1(); }

    // Requests written, by kind.
    QList<int> reads() const { return requestsWith(0x00); }
    QList<int> writtenLocations() const { return requestsWith(0x20); }
    QList<std::pair<int, int>> writes() const
    {
        QList<std::pair<int, int>> out;
        for (const QByteArray &r : port->requests()) {
            if (quint8(r[0]) == 0x20)
                out.append({quint8(r[1]) | quint8(r[2]) << 8, quint8(r[3]) | quint8(r[4]) << 8});
        }
        return out;
    }
    int erases() const
    {
        int n = 0;
        for (const QByteArray &r : port->requests())
            n += quint8(r[0]) == 0x40;
        return n;
    }
    void enableOnly(const QList<int> &channels)
    {
        // Set straight in the ECU's memory, so no request is recorded; a window sees it at its
        // next read.
        for (int c = 0; c < 10; ++c)
            ecu.memory[quint16(4048 + c)] = channels.contains(c) ? 1 : 0;
    }

private:
    QList<int> requestsWith(quint8 command) const
    {
        QList<int> out;
        for (const QByteArray &r : port->requests()) {
            if (quint8(r[0]) == command)
                out << (quint8(r[1]) | quint8(r[2]) << 8);
        }
        return out;
    }
};

// The colour a bound control shows, read from the palette it paints with.
enum class Shown { Plain, Red, Other };
inline Shown shown(const QWidget *w)
{
    const QPalette p = w->palette();
    const QPalette style = QApplication::palette(w);
    const auto all = [&](auto same) {
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window}) {
            if (!same(role))
                return false;
        }
        return true;
    };
    // Red needs the background fill switched on too, so a red palette alone does not pass.
    if (w->autoFillBackground() &&
        all([&](QPalette::ColorRole r) { return p.color(r) == QColor(Qt::red); }))
        return Shown::Red;
    if (all([&](QPalette::ColorRole r) { return p.color(r) == style.color(r); }))
        return Shown::Plain;
    return Shown::Other;
}

inline void pinEnvironment()
{
    // The C locale writes the decimal point as a dot whatever the machine uses, and test mode
    // keeps standard paths away from the user's own files.
    QLocale::setDefault(QLocale::c());
    QStandardPaths::setTestModeEnabled(true);
}

} // namespace configtest
