// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/SerialPortLayer.h"

#include <memory>

namespace tq {

// The serial port layer of this system: plain Win32 calls on Windows, QSerialPort elsewhere.
std::unique_ptr<SerialPortLayer> makeSystemSerialPort();

} // namespace tq
