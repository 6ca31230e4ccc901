// SPDX-License-Identifier: GPL-3.0-or-later
// tarnquillo-ecusim: a virtual ECU with an on-board logger, served on a pseudo-terminal.
// The first line on stdout is the device path to open; it runs until SIGINT or SIGTERM.

#include "app/Version.h"
#include "ecusim/EcuPtyServer.h"
#include "ecusim/EcuSimulator.h"

#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/socket.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

namespace {

// Turns command-line options into a simulator set-up and serves it from a Qt event loop until a
// signal ends the loop. The option parser fills one options object in place; texts that need more
// work are converted afterwards, and only then are the simulator and the server on top of it
// built. The socket pair here is the one piece of state shared with the signal handler: a signal
// writes a byte to one end, a notifier on the other end quits the loop, and main then closes the
// server and the report file. The pair must exist before the handlers are installed.
int g_signalPipe[2] = {-1, -1};

// Does no more than write one byte, because a handler may call only async-signal-safe functions:
// write() is one, while QCoreApplication::quit() is not. The real shutdown happens in the event
// loop once the notifier sees the byte.
void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &b, 1);
}

// "LOC=VAL", both decimal or 0x-prefixed hexadecimal, LOC up to 65535, VAL up to 65535.
bool parseSetting(const std::string &text, std::pair<quint16, quint16> &out)
{
    // Splits at the first '=', so "4036=5=6" leaves "5=6" as the value, which fails to parse.
    const auto eq = text.find('=');
    if (eq == std::string::npos)
        return false;
    // toUInt gives 0 on failure as well as for a real 0, so only these flags tell "4036=0" from
    // "4036=abc".
    bool okLoc = false, okVal = false;
    // Base 0 lets the prefix choose the base: "4036=5" and "0xFC4=5" name the same location.
    const uint loc = QString::fromStdString(text.substr(0, eq)).trimmed().toUInt(&okLoc, 0);
    const uint val = QString::fromStdString(text.substr(eq + 1)).trimmed().toUInt(&okVal, 0);
    // The range is checked before the narrowing below, where 65536 would otherwise wrap to 0. On
    // any failure out is left untouched.
    if (!okLoc || !okVal || loc > 0xFFFF || val > 0xFFFF)
        return false;
    out = {quint16(loc), quint16(val)};
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    tq::EcuSimulator::Options o;
    // Kept as raw text while the options are parsed; each entry is split and checked after that,
    // in the order given.
    std::vector<std::string> settings;
    // An int rather than a 16-bit value, so that -1 can mean "not given": 0 is itself a valid
    // location.
    int badEcho = -1;
    bool trace = false;

    CLI::App cli{"A virtual ECU with an on-board data logger on a pseudo-terminal.\n"
                 "Prints the device path to open as its first line on stdout, then serves\n"
                 "until SIGINT or SIGTERM. Memory defaults: ECU model 1 (4033), boost range 0\n"
                 "(4034), start 30 (4035), rate 5 (4036), stop 20 (4037), delay 10 (4038), all\n"
                 "ten channels enabled (4048-4057 = 1), identification 3216-3219 = 3, 1, 0, 7.",
                 "tarnquillo-ecusim"};
    cli.set_version_flag("--version",
                         tq::versionText(QStringLiteral("tarnquillo-ecusim")).toStdString());
    cli.footer(
        "Requests are 5 bytes. Memory: [cmd][loc lo][loc hi][val lo][val hi], cmd 0x00/0x20\n"
        "ON8 read/write, 0x10/0x30 OFF8, 0x80/0xA0 ON16, 0x90/0xB0 OFF16; reply 2 bytes, low\n"
        "byte first (a write echoes what the location then holds). Log: 41 00 41 00 41 start\n"
        "(first record), 42 00 42 00 42 next record, 40 00 40 00 40 erase (reply 00 00).\n"
        "Records: the enabled channels in order, 1 byte each, injector time 2 bytes high\n"
        "first; all 0xFF past the last record. Gauge stream: 11 00 00 00 00 starts it,\n"
        "13 00 00 00 00 stops it; \"SP1\", 15 bytes, \"EP1\" every 100 ms.\n"
        "Exit status: 0 after a signal, 1 when the pseudo-terminal fails, 2 on bad options.");
    // Options are bound by reference, so parsing writes straight into o. capture_default_str shows
    // in the help the value o holds at this moment, so a default changed in Options appears there
    // without an edit here.
    cli.add_option("--records", o.records,
                   "Records in the logger (at most what 53119 bytes hold at the record size "
                   "of the channel enables)")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--seed", o.seed, "Seed of the engine run in the log")->capture_default_str();
    cli.add_option("--lambda-dead-time", o.lambdaDeadTime,
                   "Seconds the logged air/fuel lags the engine's mixture before it moves")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 10.0));
    cli.add_option("--lambda-lag", o.lambdaLag,
                   "Time constant in seconds of the logged air/fuel's first-order lag")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 10.0));
    cli.add_option("--latency-ms", o.latencyMs, "Delay before every reply, in milliseconds")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--baud", o.baud,
                   "Pace the line at this rate, 10 bits a byte, both ways (0: unpaced)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--drop-reply", o.dropReply,
                   "The Nth record request of each download (the start command is the 1st) "
                   "is carried out but never answered: the read position moves on as if the "
                   "reply was lost on the line")
        ->check(CLI::PositiveNumber);
    cli.add_option("--stall-after", o.stallAfter,
                   "After K records of a download the unit answers nothing any more, memory "
                   "requests included (an unplugged unit)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--bad-echo", badEcho,
                   "Writes to this location are stored but echoed with the lowest bit flipped")
        ->check(CLI::Range(0, 65535));
    cli.add_flag("--erase-fails", o.eraseFails,
                 "The erase command gets no reply and leaves the logger as it is");
    cli.add_flag("--no-logger", o.noLogger,
                 "No logger: location 4036 reads 0 and log commands get no reply");
    cli.add_flag("--garbage", o.garbage,
                 "Stray bytes 55 AA 0D follow every reply and precede every gauge packet");
    cli.add_flag("--garbage-before", o.garbageBefore,
                 "Stray bytes 55 AA 0D precede every reply instead of following it");
    cli.add_option("--garbage-every", o.garbageEvery,
                   "Only every Nth reply gets the stray bytes of --garbage or --garbage-before")
        ->check(CLI::PositiveNumber);
    cli.add_option("--garbage-probability", o.garbageProbability,
                   "Instead of every Nth, disturb each reply with this probability (0 to 1), "
                   "drawn from a generator seeded by --seed")
        ->check(CLI::Range(0.0, 1.0));
    cli.add_option("--extra-record-bytes", o.extraRecordBytes,
                   "Serve records this many bytes longer than the channel enables say (0x00 "
                   "after the channels), or shorter when below 0: a layout that does not match "
                   "the enables")
        ->check(CLI::Range(-10, 1000));
    std::string garbageOn = "all";
    cli.add_option("--garbage-on", garbageOn,
                   "Which replies the stray bytes disturb: all, memory (memory reads and "
                   "writes: the status query and the settings) or records")
        ->check(CLI::IsMember({"all", "memory", "records"}));
    std::string report;
    cli.add_option("--report", report,
                   "Append what the unit does to this file as it happens, a line each: "
                   "\"start\" (a log read began), \"record K\" (record K was sent), \"memory "
                   "LOC\" (a memory reply); a reply disturbed by stray bytes ends in \" noise\"");
    cli.add_option("--blank-at", o.blankAt, "Store record K (from 1) as all 0xFF; repeatable")
        ->check(CLI::PositiveNumber);
    cli.add_option("--set", settings,
                   "Set an on-board memory location, LOC=VAL (decimal or 0x hex; a value above "
                   "255 takes LOC and LOC+1, low byte first); repeatable, applied after the "
                   "defaults and before the log is recorded");
    cli.add_flag("--trace", trace, "Print every byte received and sent on stderr");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // cli.exit also prints the help, version or error text. It returns 0 for the first two,
        // and its various error codes are folded into the single status 2 that the footer
        // promises.
        return cli.exit(e) == 0 ? 0 : 2; // --help is not an error; the rest are usage errors
    }

    for (const auto &s : settings) {
        std::pair<quint16, quint16> setting;
        if (!parseSetting(s, setting)) {
            std::fprintf(stderr, "tarnquillo-ecusim: --set expects LOC=VAL, got \"%s\"\n",
                         s.c_str());
            return 2;
        }
        o.memory.push_back(setting);
    }
    // The option's range check has already limited the value to 0 to 65535, so the cast loses
    // nothing.
    if (badEcho >= 0)
        o.badEchoLocation = quint16(badEcho);
    using On = tq::EcuSimulator::Options::GarbageOn;
    // IsMember has rejected any other word, so the last branch is reached only for "all".
    o.garbageOn = garbageOn == "memory"    ? On::Memory
                  : garbageOn == "records" ? On::Records
                                           : On::All;

    // The plain Unix event dispatcher wakes faster than the GLib one, and a program without
    // windows has nothing to share a GLib main loop with; every record exchange waits on it.
    qputenv("QT_NO_GLIB", "1");
    // Created after the environment variable is set, because the application picks its event
    // dispatcher on construction. The notifier and the server's event handling need it to exist
    // first.
    QCoreApplication app(argc, argv);
    if (trace)
        QLoggingCategory::setFilterRules(QStringLiteral("tq.ecusim.debug=true"));

    tq::EcuSimulator simulator(o);
    // Stays null without --report; the shutdown code tests for that.
    std::FILE *reportFile = nullptr;
    if (!report.empty()) {
        // Append mode keeps the lines of earlier runs. The callback is set before the server
        // opens, so the first reply is reported too.
        reportFile = std::fopen(report.c_str(), "a");
        if (!reportFile) {
            std::fprintf(stderr, "tarnquillo-ecusim: cannot write %s\n", report.c_str());
            return 1;
        }
        // Line by line, so that a reader sees each reply as soon as it is on the line.
        simulator.onReport = [reportFile](const QByteArray &line) {
            std::fprintf(reportFile, "%s\n", line.constData());
            std::fflush(reportFile);
        };
    }
    const int size = simulator.recordSize();
    const int capacity = tq::EcuSimulator::capacityRecords(size);
    // Only a notice; the run goes on. With all ten channels enabled a record takes 11 bytes, as
    // injector time needs two, so 53119 bytes hold 4829 records, and asking for 5000 prints this
    // message.
    if (!o.noLogger && size > 0 && o.records > capacity)
        std::fprintf(stderr,
                     "tarnquillo-ecusim: the logger holds at most %d records of %d bytes; "
                     "serving %d\n",
                     capacity, size, capacity);

#ifdef __linux__
    // The default 50 us of timer slack would be added to every paced byte's wake-up: at
    // 19200 baud that alone costs about 1 % of the line's speed.
    if (o.baud > 0)
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    tq::EcuPtyServer server(simulator);
    if (!server.open()) {
        std::fprintf(stderr, "tarnquillo-ecusim: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        std::perror("tarnquillo-ecusim: socketpair");
        return 1;
    }
    QSocketNotifier quitNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls interrupted by the signal resume where they can, instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    // Installed before the path is printed, so a parent may send a signal as soon as it has read
    // the path. A byte written before exec() waits in the socket and ends the loop once it starts.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::printf("%s\n", qPrintable(server.slavePath()));
    // When stdout is a pipe it is fully buffered, and without the flush the reader would wait for
    // the path indefinitely.
    std::fflush(stdout);
    std::fprintf(stderr, "tarnquillo-ecusim: %zu records of %d bytes, seed %u\n",
                 simulator.records().size(), size, o.seed);

    const int rc = app.exec();
    // Closed before the report file, since the report callback writes through that file pointer.
    server.close();
    if (reportFile)
        std::fclose(reportFile);
    return rc;
}
