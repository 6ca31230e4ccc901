// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tq {

// How many threads the reading of a large log and the walks over its columns may use at once:
// the processor's threads unless limited, by setWorkerThreads() (the command line's
// --threads) or else the TQ_THREADS environment variable. Always at least 1.
int workerThreads();
// n < 1 goes back to the default.
void setWorkerThreads(int n);

} // namespace tq
