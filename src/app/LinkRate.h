// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tq {

// Record exchanges a second that the serial line allows: each exchange sends a 5-byte request
// and receives one record, at 10 bits a byte (start bit, 8 data bits, stop bit).
double lineExchangeRate(int baud, int recordSize);

// The protocol waits for every reply before the next request, so an adapter that holds
// received bytes back slows every exchange. When the measured rate stays under 60 % of the
// line's, this is the sentence that says so; otherwise it is empty.
QString slowLinkHint(double exchangesPerSecond, int baud, int recordSize);

} // namespace tq
