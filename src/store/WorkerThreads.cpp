// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/WorkerThreads.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tq {

namespace {

// Picks the thread count: a positive limit set by the program comes first, then a positive
// TQ_THREADS, then the processor's own count.
std::atomic<int> g_limit{0};

int defaultThreads()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("TQ_THREADS", &ok);
    if (ok && fromEnvironment > 0)
        return fromEnvironment;
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

} // namespace

int workerThreads()
{
    const int limit = g_limit.load(std::memory_order_relaxed);
    return limit > 0 ? limit : defaultThreads();
}

void setWorkerThreads(int n)
{
    g_limit.store(std::max(n, 0), std::memory_order_relaxed);
}

} // namespace tq
