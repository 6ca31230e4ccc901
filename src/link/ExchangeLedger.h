// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace tq {

// The accounting of the link's exchanges, free of I/O: which bytes belong to which exchange,
// whether a reply was noisy, whether the line paces its bytes, when the line is quiet, which
// records to name as possibly damaged. The protocol tells it what happened and when (a request
// sent, bytes arrived, a packet taken, an exchange closed); every time is a monotonic time in
// nanoseconds given by the caller, so that tables of timed events can drive it.
//
// An exchange runs from its request until the next request is sent; bytes of it that arrive
// while the next request is still going out count against it too.
class ExchangeLedger {
public:
    enum class Kind { None, Memory, Record, Erase };
    // Every request is 5 bytes: a command byte and two 2-byte words.
    static constexpr int RequestBytes = 5;
    static constexpr int MinPacedVotes = 4;

    // What to do with bytes that arrived.
    struct Arrival {
        // Bytes at the head that are leftovers of the exchange before: not the reply's.
        qsizetype leftovers = 0;
        // Bytes to hand to the packet matchers (those after the leftovers).
        qsizetype reply = 0;
        // These bytes began the reply.
        bool replyBegins = false;
        // The rest of an unpaced record may gather in the device: the read threshold to ask
        // for (0: leave it).
        int gatherBytes = 0;
        // A paced record's last byte cannot come before this time (-1: no such wait). Bytes
        // meanwhile can wait in the device and be judged together.
        qint64 restDueNs = -1;
    };

    void setBaudRate(int baud) { m_baudRate = baud; }
    int baudRate() const { return m_baudRate; }

    // A log read begins: the record count, the named records and the byte count start anew.
    void beginLogRead();
    // A request of the given kind is about to be handed to the port at nowNs; its reply is
    // replyBytes long. The exchange open until then is closed first.
    void requestSent(Kind kind, int replyBytes, qint64 nowNs);
    // The read threshold for the device once the request is out: a whole record on a line
    // not known to pace bytes, else each byte as it comes.
    int readThresholdAfterRequest() const;
    // count bytes were handed on at nowNs.
    Arrival bytesArrived(qsizetype count, qint64 nowNs);
    // A packet completed: true when a request waits for it (it is then answered); false when
    // it is stray (counted, and to be discarded).
    bool takeReply();
    // The open exchange ends (a later request does this too).
    void closeExchange();

    Kind exchange() const { return m_exchange; }
    bool exchangeNoisy() const { return m_exchangeBytes > m_replyBytes || m_replyTooSoon; }
    qint64 exchangeBytes() const { return m_exchangeBytes; }
    bool linePaced() const;
    // Before the next record request on a paced line: an exchange found noisy waits for a
    // quiet line, so that the rest of its burst counts against it and not against the next.
    // One whose reply only may have begun with the tail of the one before does not wait. If
    // it did begin so, the rest of its reply follows at once and reaches the next exchange
    // sooner than a reply can, so it counts as leftovers (see bytesArrived). A far end held
    // up meanwhile sends that rest bunched with the next reply's first bytes, more than the
    // line could carry by then, and it counts the same way.
    bool wantsQuietBeforeNextRecord() const;

    // The time of one byte on the line, and how long without a byte makes the line quiet: a
    // few byte times, at least 2 ms.
    qint64 byteNs() const;
    qint64 quietNs() const;
    // How much longer a wait for a quiet line that began at startNs must last at nowNs; 0 when
    // the line is quiet by now. Bytes that arrived just before the wait count as well.
    qint64 quietWaitLeftNs(qint64 startNs, qint64 nowNs) const;

    // Record exchanges of the current log read found noisy, in record order (1 is the start
    // command's record).
    const std::vector<int> &noisyRecords() const { return m_noisyRecords; }
    qint64 logReadBytes() const { return m_logReadBytes; }
    qint64 noisyExchanges() const { return m_noisyExchanges; }
    qint64 strayPackets() const { return m_strayPackets; }
    // Lines for the port's log (noisy records and why), oldest first, since the last call.
    std::vector<QString> takeNotes() { return std::exchange(m_notes, {}); }

private:
    struct ClosedExchange {
        Kind kind = Kind::None;
        int record = 0;
        bool noisy = false;
        bool startInDoubt = false;
    };
    void markPreviousNoisy(const QString &why);
    void markNoisy(ClosedExchange &exchange, const QString &why);
    void previousExchangeGotLeftovers(qsizetype count);

    int m_baudRate = 19200;
    Kind m_exchange = Kind::None;
    int m_replyBytes = 0;
    qint64 m_exchangeBytes = 0;
    bool m_replyWanted = false; // a request was sent and its packet has not come yet
    int m_recordExchange = 0;   // of the current log read
    std::vector<int> m_noisyRecords;
    qint64 m_logReadBytes = 0;
    qint64 m_noisyExchanges = 0;
    qint64 m_strayPackets = 0;
    qint64 m_sentNs = 0;          // just before the current request was handed to the port
    bool m_replyStarted = false;  // a byte of the current exchange was taken for its reply
    bool m_replyTooSoon = false;  // bytes taken for its reply came sooner than the line allows
    qint64 m_replyDelayNs = -1;   // from the request to the first byte of its reply
    int m_pacedVotes = 0;         // clean replies that began as late as a paced line makes them
    int m_unpacedVotes = 0;       // clean replies that began sooner
    bool m_pacingRefuted = false; // leftovers were set aside and then no reply came
    qint64 m_exchangeLeftovers = 0;
    ClosedExchange m_previous;       // the exchange that closed last
    ClosedExchange m_beforePrevious; // and the one before it
    bool m_startInDoubt = false;     // the reply's first bytes came together, after a hold-up
    bool m_quietBefore = false;      // no byte came for a few byte times before the request
    qint64 m_lastByteNs = -(qint64(1) << 40); // when the last bytes were handed on
    std::vector<QString> m_notes;
};

} // namespace tq
