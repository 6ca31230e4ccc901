// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A disk that fills up after a few bytes, for this process (or a child) only and for any user:
// a file-size limit makes every write past it fail with EFBIG ("File too large") the way a
// full file system fails with ENOSPC, on any machine, without mounting anything.
// Windows has no such limit: there TQ_TEST_FULL_DISK stays undefined and the tests that need
// it are left out.
#ifndef _WIN32
#define TQ_TEST_FULL_DISK 1
#include <QProcess>

#include <csignal>
#include <sys/resource.h>

namespace tq::test {

inline constexpr auto kFileTooLarge = "File too large"; // strerror(EFBIG) of the C library

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;
    bool ok() const { return m_ok; }

    // The same limit for a child process alone (set between fork and exec).
    static void limitChild(QProcess &p, rlim_t bytes)
    {
        p.setChildProcessModifier([bytes] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace tq::test

#endif // _WIN32
