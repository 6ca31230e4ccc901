// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ExchangeLedger.h"

#include <algorithm>

namespace tq {

void ExchangeLedger::beginLogRead()
{
    m_recordExchange = 0;
    m_noisyRecords.clear();
    m_logReadBytes = 0;
}

void ExchangeLedger::requestSent(Kind kind, int replyBytes, qint64 nowNs)
{
    closeExchange();
    m_exchange = kind;
    m_replyBytes = replyBytes;
    m_exchangeBytes = 0;
    m_replyWanted = true;
    m_replyStarted = false;
    m_startInDoubt = false;
    m_replyTooSoon = false;
    m_exchangeLeftovers = 0;
    m_replyDelayNs = -1;
    // Taken before the request is written: a delay measured from here is never too short.
    m_sentNs = nowNs;
    // The flush before the request handed on every byte that had come: when none came for a
    // few byte times, no byte of the exchange before should still be on its way, and what
    // comes is taken as this exchange's (see bytesArrived for when it comes too soon).
    m_quietBefore = m_sentNs - m_lastByteNs >= quietNs();
    if (kind == Kind::Record)
        ++m_recordExchange;
}

int ExchangeLedger::readThresholdAfterRequest() const
{
    // After the request, not before it: the reply cannot come sooner than the request takes to
    // go out. On a line not known to pace bytes a whole record may gather at once; on a paced
    // one each byte's time counts until the reply begins (see bytesArrived). Other replies are
    // short, and what follows them matters.
    const bool gatherRecord = m_exchange == Kind::Record && !linePaced();
    return gatherRecord ? m_replyBytes : 1;
}

ExchangeLedger::Arrival ExchangeLedger::bytesArrived(qsizetype count, qint64 nowNs)
{
    Arrival a;
    m_lastByteNs = nowNs;
    if (m_exchange == Kind::Record)
        m_logReadBytes += count;
    qsizetype reply = count;
    if (m_exchange != Kind::None && linePaced()) {
        // On a paced line no byte of the reply can come while the request is still going out,
        // and after that at most one per byte time (half a byte of slack for timing). Bytes
        // beyond that are older: the tail of the exchange before, which already has its
        // packet. They come first, so they are the head of what arrived.
        const qint64 since = nowNs - m_sentNs;
        const qint64 possible =
            std::max<qint64>(0, (since + byteNs() / 2) / byteNs() - RequestBytes);
        const qint64 excess = m_exchangeBytes + reply - possible;
        if (excess > 0 && m_exchangeBytes == 0 && m_quietBefore) {
            // Too soon on a line seen quiet before the request: either the line is not paced
            // at the rate assumed (a busy processor made unpaced replies look paced), or the
            // tail of the exchange before was held up on the way. The bytes are taken as the
            // reply, neither exchange is trusted, and it is a vote against pacing: enough of
            // them undo a wrong guess, one held-up tail does not.
            markPreviousNoisy(QStringLiteral("bytes came sooner than the line carries them"));
            m_replyTooSoon = true;
            ++m_unpacedVotes;
        } else if (excess > 0 && m_exchangeBytes == 0) {
            a.leftovers = qsizetype(std::min<qint64>(excess, reply));
            previousExchangeGotLeftovers(a.leftovers);
            reply -= a.leftovers;
        } else if (excess > 0) {
            // Bytes already taken for the reply were some of them (they reached us late), so
            // the packet is not the reply alone. Nothing more is set aside: what comes now is
            // the reply's, and the packet must still complete.
            previousExchangeGotLeftovers(0);
            m_replyTooSoon = true;
        }
    }
    a.reply = reply;
    if (reply == 0)
        return a;
    if (m_exchange != Kind::None && !m_replyStarted) {
        m_replyStarted = true;
        a.replyBegins = true;
        // On a paced line the reply's first byte comes alone unless we were held up: then
        // the leftovers of the exchange before could not be told from it by their time. A
        // line seen quiet does not settle it: the far end may have been held up as well.
        m_startInDoubt = linePaced() && count > 1;
        m_replyDelayNs = nowNs - m_sentNs;
        // The rest of a record may gather in the device: one wake-up instead of one per byte.
        const int rest = m_replyBytes - int(reply);
        if (m_exchange == Kind::Record && linePaced()) {
            // A wait on the device is woken by every byte even so, only to find too few: on a
            // paced line the rest is due one byte time after another, and shortly before the
            // last one is the time to look again. The read threshold stays at one byte, so the
            // last byte is handed on as it comes, and the next request goes out with no change
            // of terminal settings before or after it.
            if (rest > 2)
                a.restDueNs = nowNs + (rest - 1) * byteNs() - byteNs() / 2;
        } else if (m_exchange == Kind::Record) {
            a.gatherBytes = std::max(1, rest);
        }
    }
    m_exchangeBytes += reply;
    return a;
}

qint64 ExchangeLedger::quietNs() const
{
    return std::max<qint64>(2'000'000, 4 * byteNs());
}

qint64 ExchangeLedger::byteNs() const
{
    return m_baudRate > 0 ? 10'000'000'000LL / m_baudRate : 0;
}

qint64 ExchangeLedger::quietWaitLeftNs(qint64 startNs, qint64 nowNs) const
{
    const qint64 quiet = quietNs();
    const qint64 quietFor = nowNs - std::max(m_lastByteNs, startNs - quiet);
    return std::max<qint64>(0, quiet - quietFor);
}

bool ExchangeLedger::linePaced() const
{
    // A clean reply that began no sooner than the request's own bytes take at the line's rate
    // is a vote for a paced line, one that began sooner (a pseudo-terminal without pacing) a
    // vote against. A busy processor can only make replies look late, never early, and taking
    // an unpaced line for a paced one would throw its replies away: so the paced votes must
    // be many and outnumber the others by far.
    return !m_pacingRefuted && m_pacedVotes >= MinPacedVotes && m_pacedVotes > 4 * m_unpacedVotes;
}

bool ExchangeLedger::wantsQuietBeforeNextRecord() const
{
    if (m_exchange != Kind::Record || !linePaced())
        return false;
    return exchangeNoisy() || m_exchangeLeftovers > 0;
}

void ExchangeLedger::closeExchange()
{
    const bool unanswered = m_replyWanted;
    m_replyWanted = false;
    if (m_exchange == Kind::None)
        return;
    // Bytes set aside as leftovers and then no reply: they may have been the reply after all.
    if (unanswered && m_exchangeLeftovers > 0)
        m_pacingRefuted = true;
    m_beforePrevious = m_previous;
    m_previous = {m_exchange, m_recordExchange, false, m_startInDoubt};
    if (exchangeNoisy()) {
        markPreviousNoisy(
            QStringLiteral("%1 bytes for a %2-byte reply").arg(m_exchangeBytes).arg(m_replyBytes));
    } else if (m_replyDelayNs >= 0 && m_exchangeBytes == m_replyBytes) {
        if (m_replyDelayNs >= RequestBytes * byteNs())
            ++m_pacedVotes;
        else
            ++m_unpacedVotes;
    }
    m_exchange = Kind::None;
}

void ExchangeLedger::markPreviousNoisy(const QString &why)
{
    markNoisy(m_previous, why);
    // Its extra bytes may have been the tail of the one before it, taken for its reply.
    if (m_previous.startInDoubt)
        markNoisy(m_beforePrevious, QStringLiteral("its end may have gone into the next reply"));
}

void ExchangeLedger::markNoisy(ClosedExchange &exchange, const QString &why)
{
    if (exchange.noisy || exchange.kind == Kind::None)
        return;
    exchange.noisy = true;
    ++m_noisyExchanges;
    if (exchange.kind == Kind::Record) {
        // In record order: a record can be found noisy after the one that follows it.
        m_noisyRecords.insert(
            std::lower_bound(m_noisyRecords.begin(), m_noisyRecords.end(), exchange.record),
            exchange.record);
        m_notes.push_back(QStringLiteral("Noisy record %1: %2").arg(exchange.record).arg(why));
    }
}

void ExchangeLedger::previousExchangeGotLeftovers(qsizetype count)
{
    m_exchangeLeftovers += count;
    markPreviousNoisy(QStringLiteral("more bytes came while the next request went out"));
}

bool ExchangeLedger::takeReply()
{
    if (m_replyWanted) {
        m_replyWanted = false;
        return true;
    }
    // A late or stray packet: the exchange it might belong to has ended or already has its
    // reply, and must keep it.
    ++m_strayPackets;
    return false;
}

} // namespace tq
