// SPDX-License-Identifier: GPL-3.0-or-later
// The fastest the record exchange can run over a serial device on this machine: a bare client
// that sends the logger's start request, then reads whole records with blocking reads and
// answers each with the next-record request. No event loop, no flushes, no noise accounting.
// bench/download.sh runs it against the same virtual ECU as the real download, so that the
// real client's share of the wire limit can be set against what the machine allows just then.
//
// Usage: bench_link_floor DEVICE EXCHANGES RECORD_BYTES [BAUD]
// Prints the exchanges per second and their share of the wire limit (16 bytes an exchange at
// BAUD, 10 bits a byte; default 19200).

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A log request is the command byte, then a zero and the command byte twice.
constexpr unsigned char StartRequest[5] = {0x41, 0x00, 0x41, 0x00, 0x41};
constexpr unsigned char NextRequest[5] = {0x42, 0x00, 0x42, 0x00, 0x42};
constexpr int RequestBytes = 5;

// Runs op(done) until count bytes have gone through it, retrying after a signal. op is a read
// or a write of the bytes from done on; false if the device ends or fails.
template <typename Op> bool whole(int count, Op op)
{
    for (int done = 0; done < count;) {
        const ssize_t n = op(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

void gaveUp(int)
{
    static constexpr char message[] = "bench_link_floor: no answer in twice the wire time\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DEVICE EXCHANGES RECORD_BYTES [BAUD]\n", argv[0]);
        return 2;
    }
    const char *device = argv[1];
    const long exchanges = std::strtol(argv[2], nullptr, 10);
    const int recordBytes = int(std::strtol(argv[3], nullptr, 10));
    const long baud = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 19200;
    if (exchanges < 1 || recordBytes < 1 || recordBytes > 64 || baud < 1) {
        std::fprintf(stderr, "%s: bad arguments\n", argv[0]);
        return 2;
    }

    const int fd = ::open(device, O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", argv[0], device, std::strerror(errno));
        return 1;
    }
    // Raw, and a read returns only once a whole record is there.
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        std::fprintf(stderr, "%s: %s is not a terminal\n", argv[0], device);
        return 1;
    }
    ::cfmakeraw(&tio);
    tio.c_cc[VMIN] = cc_t(recordBytes);
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);

    // A unit that stops answering ends the run instead of leaving it waiting for good.
    ::signal(SIGALRM, gaveUp);
    // One exchange's bytes on the wire, 10 bits a byte: the wire limit is one over this.
    const double exchangeWireSeconds = (RequestBytes + recordBytes) * 10.0 / double(baud);
    ::alarm(unsigned(2 * double(exchanges) * exchangeWireSeconds) + 10);

    unsigned char record[64];
    const auto start = std::chrono::steady_clock::now();
    const auto send = [fd](const unsigned char *request) {
        return whole(RequestBytes, [&](int done) {
            return ::write(fd, request + done, size_t(RequestBytes - done));
        });
    };
    bool ok = send(StartRequest);
    for (long i = 0; ok && i < exchanges; ++i) {
        ok = whole(recordBytes,
                   [&](int done) { return ::read(fd, record + done, size_t(recordBytes - done)); });
        if (ok && i + 1 < exchanges)
            ok = send(NextRequest);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    if (!ok) {
        std::fprintf(stderr, "%s: the exchange broke off\n", argv[0]);
        return 1;
    }
    const double rate = double(exchanges) / seconds;
    std::printf("%ld exchanges in %.2f s = %.1f records/s = %.1f %% of the wire limit\n", exchanges,
                seconds, rate, 100.0 * rate * exchangeWireSeconds);
    return 0;
}
