// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs tarnquillo-ecusim as a child process for end-to-end tests and hands out the device
// path it prints on its first line.
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace tq::testing {

class EcuProcess {
public:
    explicit EcuProcess(const QStringList &args)
    {
        m_process.setProgram(QStringLiteral(TQ_ECUSIM_PATH));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
    }
    ~EcuProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    // The pseudo-terminal the virtual ECU listens on; empty when it did not start.
    QString device()
    {
        if (m_device.isEmpty() && m_process.waitForStarted(5000)) {
            while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
            }
            m_device = QString::fromUtf8(m_process.readLine()).trimmed();
        }
        return m_device;
    }

private:
    QProcess m_process;
    QString m_device;
};

} // namespace tq::testing
