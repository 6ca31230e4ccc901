// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace tq::test {

// Runs `act` once, at the first turn of the event loop (a blocking exchange's wait included)
// at which `condition` holds: a test acts on the state it waits for, not after a guessed delay
// that a loaded machine can overrun.
inline void whenTrue(QObject *context, std::function<bool()> condition, std::function<void()> act)
{
    auto *timer = new QTimer(context);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, context,
                     [timer, condition = std::move(condition), act = std::move(act)] {
                         if (!condition())
                             return;
                         timer->stop();
                         timer->deleteLater();
                         act();
                     });
    timer->start();
}

} // namespace tq::test
