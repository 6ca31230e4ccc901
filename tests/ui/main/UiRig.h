// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A main window on a fake serial port answered by a scripted ECU, with scripted answers to its
// questions.
#include "app/DMTarn1.h"
#include "app/Prompts.h"
#include "app/UserSettings.h"
#include "support/FakeEcu.h"
#include "support/FakeSerialPort.h"
#include "ui/main/FrmDataLog.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>

namespace uitest {
using namespace tq;

class QueuedPrompts : public Prompts {
public:
    QStringList notices, questions;
    std::deque<bool> answers; // next answers; No when none is left
    // Called with each question as it is asked (what the window shows at that moment).
    std::function<void(const QString &)> onAsk;
    void notice(const QString &t) override { notices << t; }
    bool ask(const QString &t) override
    {
        questions << t;
        if (onAsk)
            onAsk(t);
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Raw record bytes for the fake ECU with all ten channels on (11 bytes: the injector word is
// two bytes, high byte first).
inline QByteArray record(int rpm, int load = 100)
{
    QByteArray r(11, '\0');
    r[0] = char(rpm);
    r[1] = char(load);
    r[2] = char(147); // A/F 14.7
    r[5] = char(0x03);
    r[6] = char(0xE8); // injector 1000 -> 2 ms
    return r;
}

// Window tests keep the user's settings in the test locations, and each starts without them.
inline void forgetUserSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(UserSettings().fileName());
}

struct Rig {
    QTemporaryDir folder;
    FakeEcu ecu;
    FakeSerialPort *port = nullptr;
    QueuedPrompts prompts;
    // When set (by `configure`), the window asks through these instead (message boxes).
    Prompts *windowPrompts = nullptr;
    std::unique_ptr<TDMTarn1> dm;
    std::unique_ptr<TFrmDataLog> window;

    // settings: the text of the settings file ("" = none); configure: changes to the port or
    // the ECU before the window opens it; programFolder: where the program runs from ("" = the
    // rig's folder, which holds the settings file).
    explicit Rig(const QByteArray &settings = {}, const std::function<void(Rig &)> &configure = {},
                 const QString &programFolder = {})
    {
        QStandardPaths::setTestModeEnabled(true);
        auto p = std::make_unique<FakeSerialPort>();
        port = p.get();
        port->setResponder(ecu.responder());
        const QString ini = folder.filePath(QStringLiteral("TARNQUILLO.INI"));
        if (!settings.isEmpty()) {
            QFile f(ini);
            if (!f.open(QIODevice::WriteOnly) || f.write(settings) != settings.size())
                qFatal("cannot write the settings file");
        }
        dm = std::make_unique<TDMTarn1>(programFolder.isEmpty() ? folder.path() : programFolder,
                                        ini, std::move(p));
        if (configure)
            configure(*this);
        window = std::make_unique<TFrmDataLog>(*dm, windowPrompts ? *windowPrompts : prompts);
    }
    template <typename T> T *find(const char *name) const
    {
        T *w = window->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
};

} // namespace uitest
