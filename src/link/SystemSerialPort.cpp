// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SystemSerialPort.h"

#ifdef Q_OS_WIN
#include "link/Win32SerialPortLayer.h"
#else
#include "link/QtSerialPortLayer.h"
#endif

namespace tq {

std::unique_ptr<SerialPortLayer> makeSystemSerialPort()
{
#ifdef Q_OS_WIN
    // QSerialPort waits on modem-status events for its reads, which some ports (a
    // pseudo-terminal mapped by wine among them) never raise: plain blocking reads do not.
    return std::make_unique<Win32SerialPortLayer>();
#else
    return std::make_unique<QtSerialPortLayer>();
#endif
}

} // namespace tq
