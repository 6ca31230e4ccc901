// SPDX-License-Identifier: GPL-3.0-or-later
#include "ecusim/EcuPtyServer.h"

#include "ecusim/EcuSimulator.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/timerfd.h>
#endif

Q_LOGGING_CATEGORY(lcEcusim, "tq.ecusim", QtWarningMsg)

namespace tq {

namespace {

// Bytes refused by a full pseudo-terminal (nobody reading the slave) are kept up to this
// much, then dropped: a unit talking to an unplugged line loses its words.
constexpr qsizetype kMaxUnwritten = 64 * 1024;

QByteArray hex(QByteArrayView b)
{
    return b.toByteArray().toHex(' ');
}

} // namespace

EcuPtyServer::EcuPtyServer(EcuSimulator &simulator, QObject *parent)
    : QObject(parent), m_simulator(simulator), m_clock(simulator.options().baud),
      m_latencyNs(qint64(std::max(0, simulator.options().latencyMs)) * 1'000'000)
{
    m_dueTimer.setSingleShot(true);
    m_dueTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_dueTimer, &QTimer::timeout, this, &EcuPtyServer::pump);
    m_gaugeTimer.setInterval(GaugeIntervalMs);
    connect(&m_gaugeTimer, &QTimer::timeout, this, &EcuPtyServer::onGaugeTick);
    m_partialTimer.setSingleShot(true);
    m_partialTimer.setInterval(PartialRequestTimeoutMs);
    connect(&m_partialTimer, &QTimer::timeout, this, &EcuPtyServer::onPartialTimeout);
}

EcuPtyServer::~EcuPtyServer()
{
    close();
}

bool EcuPtyServer::fail(const QString &what)
{
    m_error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
    close();
    return false;
}

bool EcuPtyServer::open()
{
    if (isOpen())
        return true;
    m_error.clear();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail(QStringLiteral("cannot create a pseudo-terminal"));
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(QStringLiteral("cannot unlock the pseudo-terminal"));
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return fail(QStringLiteral("cannot name the pseudo-terminal"));
    m_slavePath = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);

    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        return fail(QStringLiteral("cannot open %1").arg(m_slavePath));
    // Raw from the start: with the default line discipline the client's first bytes would be
    // echoed back to it and 0x0D translated.
    termios tio{};
    if (::tcgetattr(m_slave, &tio) != 0)
        return fail(QStringLiteral("cannot read the terminal settings"));
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
    if (::tcsetattr(m_slave, TCSANOW, &tio) != 0)
        return fail(QStringLiteral("cannot set raw mode"));

#ifdef __linux__
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd < 0)
        return fail(QStringLiteral("cannot create a timer"));
    m_timerNotifier = new QSocketNotifier(m_timerFd, QSocketNotifier::Read, this);
    connect(m_timerNotifier, &QSocketNotifier::activated, this, [this] {
        quint64 expirations = 0;
        [[maybe_unused]] const auto n = ::read(m_timerFd, &expirations, sizeof expirations);
        // The wake-up comes later than the timer by the system's scheduling latency, which a
        // real line does not have. Arm the timer earlier by the usual latency: follow drops
        // at once and rises slowly, so a latency spike does not make the line fast, and never
        // lead by more than 100 us (a fifth of a byte at 19200 baud).
        const qint64 latency = nowNs() - m_armedAtNs;
        m_wakeLeadNs =
            latency < m_wakeLeadNs ? latency : m_wakeLeadNs + (latency - m_wakeLeadNs) / 16;
        m_wakeLeadNs =
            std::clamp<qint64>(m_wakeLeadNs, 0, std::min<qint64>(100'000, m_clock.byteNs() / 2));
        pump();
    });
#endif
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &EcuPtyServer::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &EcuPtyServer::onWritable);
    return true;
}

void EcuPtyServer::close()
{
    m_dueTimer.stop();
    m_gaugeTimer.stop();
    m_partialTimer.stop();
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    delete m_timerNotifier;
    m_timerNotifier = nullptr;
    for (int *fd : {&m_timerFd, &m_slave, &m_master}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_queue.clear();
    m_unwritten.clear();
}

qint64 EcuPtyServer::nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void EcuPtyServer::onReadable()
{
    char buf[4096];
    const ssize_t n = ::read(m_master, buf, sizeof buf);
    if (n <= 0)
        return; // EAGAIN or EINTR; the notifier fires again when there is more
    m_bytesReceived += n;
    const QByteArrayView chunk(buf, n);
    qCDebug(lcEcusim) << "<-" << hex(chunk);

    // The bytes reached the pseudo-terminal about one wake-up latency before we could read
    // them; on a real line the unit's UART would have had them then.
    const qint64 start = m_clock.receive(nowNs() - m_wakeLeadNs, n);
    for (const auto &reply : m_simulator.feed(chunk)) {
        const qint64 ready = start + reply.requestEnd * m_clock.byteNs() + m_latencyNs;
        enqueue(ready, reply.leading + reply.bytes, reply.trailing);
    }

    if (m_simulator.pendingRequestBytes() > 0)
        m_partialTimer.start();
    else
        m_partialTimer.stop();
    if (m_simulator.gaugeStreamOn() && !m_gaugeTimer.isActive())
        m_gaugeTimer.start();
    else if (!m_simulator.gaugeStreamOn())
        m_gaugeTimer.stop();

    pump();
    emit bytesHandled(qsizetype(n));
}

void EcuPtyServer::onPartialTimeout()
{
    qCDebug(lcEcusim) << "dropping a partial request of" << m_simulator.pendingRequestBytes()
                      << "bytes";
    m_simulator.abandonPartialRequest();
}

void EcuPtyServer::onGaugeTick()
{
    if (!m_simulator.gaugeStreamOn()) {
        m_gaugeTimer.stop();
        return;
    }
    enqueue(nowNs(), m_simulator.nextGaugePacket(), {});
    pump();
}

void EcuPtyServer::enqueue(qint64 readyNs, const QByteArray &bytes, const QByteArray &trailing)
{
    // Stray bytes take line time like any other: on a paced line those after a reply are
    // still arriving when the client has already sent its next request.
    const QByteArray all = bytes + trailing;
    const std::vector<qint64> due = m_clock.transmit(readyNs, all.size());
    if (due.empty())
        return;
    if (!m_clock.paced()) {
        m_queue.push_back({due.back(), all});
        return;
    }
    for (qsizetype i = 0; i < all.size(); ++i)
        m_queue.push_back({due[std::size_t(i)], all.mid(i, 1)});
}

void EcuPtyServer::pump()
{
    if (!isOpen())
        return;
    // A byte is released once its compensated wake-up time has passed (see the timer).
    const qint64 now = nowNs() + m_wakeLeadNs;
    while (!m_queue.empty() && m_queue.front().dueNs <= now) {
        m_unwritten += m_queue.front().bytes;
        m_queue.pop_front();
    }
    writeOut();
    if (!m_queue.empty())
        armTimer(m_queue.front().dueNs);
}

void EcuPtyServer::armTimer(qint64 dueNs)
{
#ifdef __linux__
    dueNs -= m_wakeLeadNs;
    m_armedAtNs = dueNs;
    itimerspec when{};
    when.it_value.tv_sec = time_t(dueNs / 1'000'000'000);
    when.it_value.tv_nsec = long(dueNs % 1'000'000'000);
    ::timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &when, nullptr);
#else
    const qint64 waitNs = std::max<qint64>(0, dueNs - nowNs());
    m_dueTimer.start(int((waitNs + 999'999) / 1'000'000));
#endif
}

void EcuPtyServer::writeOut()
{
    while (!m_unwritten.isEmpty()) {
        const ssize_t n = ::write(m_master, m_unwritten.constData(), size_t(m_unwritten.size()));
        if (n > 0) {
            qCDebug(lcEcusim) << "->" << hex(QByteArrayView(m_unwritten).first(n));
            m_bytesSent += n;
            m_unwritten.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            qCWarning(lcEcusim) << "write failed:" << std::strerror(errno);
            m_unwritten.clear();
        }
        break;
    }
    if (m_unwritten.size() > kMaxUnwritten) {
        qCWarning(lcEcusim) << "nobody is reading the line; dropping" << m_unwritten.size()
                            << "bytes";
        m_unwritten.clear();
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_unwritten.isEmpty());
}

void EcuPtyServer::onWritable()
{
    writeOut();
}

} // namespace tq
