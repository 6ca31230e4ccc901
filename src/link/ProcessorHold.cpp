// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ProcessorHold.h"

#if defined(Q_OS_LINUX)
#include <pthread.h>
#include <sched.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace tq {

struct ProcessorHold::Saved {
#if defined(Q_OS_LINUX)
    cpu_set_t allowed{};
#elif defined(Q_OS_WIN)
    DWORD_PTR allowed = 0;
#endif
};

ProcessorHold::ProcessorHold() : m_saved(std::make_unique<Saved>()) {}

ProcessorHold::~ProcessorHold() = default;

int ProcessorHold::currentProcessor()
{
#if defined(Q_OS_LINUX)
    return ::sched_getcpu();
#elif defined(Q_OS_WIN)
    // Within the thread's processor group, which is where its affinity mask applies.
    return int(::GetCurrentProcessorNumber());
#else
    return -1;
#endif
}

bool ProcessorHold::holdTo(int processor)
{
    if (processor < 0)
        return false;
#if defined(Q_OS_LINUX)
    if (processor >= CPU_SETSIZE)
        return false;
    if (!m_held &&
        ::pthread_getaffinity_np(::pthread_self(), sizeof m_saved->allowed, &m_saved->allowed) != 0)
        return false;
    // Only a processor the thread was allowed: a hold never widens what it may use.
    if (!CPU_ISSET(processor, &m_saved->allowed))
        return m_held;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (::pthread_setaffinity_np(::pthread_self(), sizeof one, &one) != 0)
        return m_held;
    m_held = true;
    return true;
#elif defined(Q_OS_WIN)
    if (processor >= int(sizeof(DWORD_PTR) * 8))
        return false;
    // Windows says what a thread was allowed only as it sets it anew: a processor it was not
    // allowed is put back at once.
    const DWORD_PTR one = DWORD_PTR(1) << processor;
    const DWORD_PTR before = ::SetThreadAffinityMask(::GetCurrentThread(), one);
    if (before == 0)
        return m_held;
    const DWORD_PTR allowed = m_held ? m_saved->allowed : before;
    if ((allowed & one) == 0) {
        (void)::SetThreadAffinityMask(::GetCurrentThread(), before);
        return m_held;
    }
    m_saved->allowed = allowed;
    m_held = true;
    return true;
#else
    return false;
#endif
}

void ProcessorHold::release()
{
    if (!m_held)
        return;
    m_held = false;
#if defined(Q_OS_LINUX)
    (void)::pthread_setaffinity_np(::pthread_self(), sizeof m_saved->allowed, &m_saved->allowed);
#elif defined(Q_OS_WIN)
    (void)::SetThreadAffinityMask(::GetCurrentThread(), m_saved->allowed);
#endif
}

} // namespace tq
