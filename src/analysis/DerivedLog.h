// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tq {

class LogTable;
class MathChannels;
struct RowMask;

// The log with its math channels appended as Float fields (named after the channels, with their
// patterns), keeping only the rows the mask lets through (every row without one): what the
// exports write, so that every export kind carries the math channels.
void derivedLog(const LogTable &log, const MathChannels &channels, const RowMask *mask,
                LogTable &out);

} // namespace tq
