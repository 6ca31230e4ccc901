// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace tq {

class LoggerLink;

// Notices a logger that goes away after it was found. The status query runs when a unit is
// looked for; once one answers, nothing else would see it unplugged until a command failed.
// So while a unit is attached and its owner is idle, this reads one location (the log rate,
// loc::LogRate) every few seconds; a read that goes unanswered says lost(), and the owner runs the
// status query again, which then shows that no logger answers.
class UnitWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5000;
    static constexpr int kTries = 2; // as the status query's reads

    explicit UnitWatch(LoggerLink &link, QObject *parent = nullptr);

    // True while nothing else needs the link: no download, no settings window, no command. A
    // check then could be refused by the busy link, and a refusal is no lost unit.
    std::function<bool()> idle;

    // The owner says after each status query whether a unit answered; the checks run every
    // kIntervalMs while one is attached (the timer's object name is "UnitWatchTimer").
    void setAttached(bool attached);
    QTimer *timer() const { return m_timer; }

    // One check, as the timer runs it: nothing unless a unit is attached and the owner idle;
    // otherwise the log rate is read: rateRead() when it answers, lost() when it does not.
    void check();
    // The log rate read now, with no lost(): for the line that says the unit is ready right
    // after the status query found it. nullopt when it does not answer.
    std::optional<int> readRate();
    // The last rate read, nullopt until one was.
    std::optional<int> lastRate() const { return m_rate; }

signals:
    void rateRead(int rate);
    void lost();

private:
    LoggerLink &m_link;
    QTimer *m_timer;
    std::optional<int> m_rate;
};

// "Logger ready: 11-byte records at 5/s on /dev/ttyUSB0"; without a rate read, the rate is left
// out, and a rate of 0 (the logger records nothing) says so.
QString loggerReadyText(int recordBytes, std::optional<int> rate, const QString &device);

} // namespace tq
