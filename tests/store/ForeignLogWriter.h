// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A log file writer of another make than ours, written from the stream format alone and sharing
// no code with the store: other field types (Word, SmallInt, Currency, Boolean, LargeInt,
// String), short strings, fields a download never has, integers always in their 4-byte form,
// and a first row unlike the rest (a long note, no nulls). Tests load its files to check
// values; bench_big_log writes large ones with it.

#include <QByteArray>
#include <QIODevice>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace foreign {

struct Row {
    std::int32_t recordNumber;
    double logTime;
    std::int32_t rpm; // Word
    double pressure;  // Currency, four decimals
    double fr1;       // null on every seventh row
    std::int32_t tps; // SmallInt
    double wtemp;
    bool closedLoop;
    std::int32_t gear;  // SmallInt, null on every fifth row
    std::int64_t stamp; // LargeInt
    std::string note;   // String: empty, 1 to 3 letters; the first row's is long
    bool fr1Null;
    bool gearNull;
};

inline constexpr int kFieldCount = 11;

// Row i (0-based) of a log; both the writer and the tests use it.
inline Row row(std::int64_t i)
{
    static const char *const kNotes[] = {"", "a", "ok", "lo", "hi!", "", "x"};
    Row r;
    r.recordNumber = std::int32_t(i + 1);
    r.logTime = double(i) * 0.25;
    r.rpm = std::int32_t(600 + (i * 53) % 9000);
    r.pressure = double(((i * 7) % 4000 - 1000) * 3) / 10000.0; // four decimals
    r.fr1 = 9.5 + double(i % 113) * 0.05;
    r.tps = std::int32_t(i % 101);
    r.wtemp = -10.0 + double(i % 1200) / 10.0;
    r.closedLoop = i % 3 != 0;
    r.gear = std::int32_t(i % 6);
    r.stamp = 1'700'000'000'000LL + i * 250;
    r.note = i == 0 ? std::string(200, 'N') : std::string(kNotes[i % 7]);
    r.fr1Null = i > 0 && i % 7 == 3;
    r.gearNull = i > 0 && i % 5 == 4;
    return r;
}

class Writer {
public:
    explicit Writer(QIODevice &out) : m_out(out) {}

    // Header and field list; version 250 (field kinds, no default expressions).
    void begin()
    {
        put("TPF0", 4);
        int32(250);
        byte(0x01);
        field("RecordNumber", "Integer");
        field("LogTime", "Float");
        field("RPM", "Word");
        field("Pressure", "Currency");
        field("FR1", "Float");
        field("TPS", "SmallInt");
        field("WTemp", "Float");
        field("ClosedLoop", "Boolean");
        field("Gear", "SmallInt");
        field("Stamp", "LargeInt");
        field("Note", "String", 24);
        byte(0x00);
        byte(0x01); // index definitions: none
        byte(0x00);
        byte(0x01); // rows
    }

    void write(const Row &r)
    {
        byte(0x01);
        int32(0); // status
        value(r.recordNumber);
        value(r.logTime);
        value(r.rpm);
        value(r.pressure);
        if (r.fr1Null)
            byte(0x09);
        else
            value(r.fr1);
        value(r.tps);
        value(r.wtemp);
        byte(0x08);
        byte(r.closedLoop ? 0x09 : 0x08);
        if (r.gearNull)
            byte(0x09);
        else
            value(r.gear);
        byte(0x08);
        byte(0x13); // LargeInt as a plain 8-byte integer
        put64(std::uint64_t(r.stamp));
        byte(0x08);
        byte(0x06);
        byte(std::uint8_t(r.note.size()));
        put(r.note.data(), r.note.size());
        byte(0x00);
        if (m_buffer.size() >= (1 << 16))
            flush();
    }

    // Ends the row list; false when the device refused bytes.
    bool end()
    {
        byte(0x00);
        return flush();
    }

private:
    void field(const char *name, const char *type, std::int32_t size = 0)
    {
        text(name);
        text(type);
        int32(size);
        text(name);
        text("");
        int32(10);
        byte(0x08);
        byte(0x08);
        text("Data");
    }
    void value(std::int32_t v)
    {
        byte(0x08); // not null
        int32(v);
    }
    void value(double v)
    {
        byte(0x08);
        byte(0x05);
        extended(v);
    }
    void text(const char *s)
    {
        byte(0x06);
        byte(std::uint8_t(std::strlen(s)));
        put(s, std::strlen(s));
    }
    void int32(std::int32_t v)
    {
        byte(0x04);
        for (int i = 0; i < 4; ++i)
            byte(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    }
    void put64(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            byte(std::uint8_t(v >> (8 * i)));
    }
    // 80-bit extended: 64-bit mantissa with its integer bit, 15-bit exponent biased by 16383.
    void extended(double v)
    {
        std::uint64_t mantissa = 0;
        std::uint16_t signExp = std::signbit(v) ? 0x8000 : 0;
        if (v != 0.0) {
            int e = 0;
            const double m = std::frexp(std::fabs(v), &e); // m in [0.5, 1)
            mantissa = std::uint64_t(std::ldexp(m, 64));   // exact: 53 bits shifted up
            signExp |= std::uint16_t(e - 1 + 16383);
        }
        put64(mantissa);
        byte(std::uint8_t(signExp));
        byte(std::uint8_t(signExp >> 8));
    }
    void byte(std::uint8_t b) { m_buffer.append(char(b)); }
    void put(const void *p, std::size_t n)
    {
        m_buffer.append(static_cast<const char *>(p), qsizetype(n));
    }
    bool flush()
    {
        const bool ok = m_out.write(m_buffer) == m_buffer.size();
        m_buffer.resize(0);
        return ok;
    }

    QIODevice &m_out;
    QByteArray m_buffer;
};

// A log of the thirteen fields a download makes, as another program writes it: integers in
// their narrowest form, FR2 null, and the rows of a base log of `baseRows` rows written out
// `copies` times, one copy after another, so record numbers start again at 1 with each copy.
// The first row (record 1, engine at rest) is shorter than most: its integers take two bytes
// where later ones take three or five.
struct LogRow {
    std::int32_t recordNumber;
    double channels[9]; // LogTime, Pressure, FR1, IgnTiming, TPS, InjMS, BatVolts, WTemp, ATemp
    std::int32_t rpm;
    std::int32_t stagedInj;
};

inline LogRow logRow(std::int64_t i, std::int64_t baseRows)
{
    const std::int64_t b = i % baseRows; // row within its copy
    LogRow r;
    r.recordNumber = std::int32_t(b + 1);
    r.channels[0] = double(b + 1) / 10.0;
    r.channels[1] = double((b * 11) % 300) - 100.0;
    r.channels[2] = 10.0 + double(b % 97) / 10.0;
    r.channels[3] = double(b % 61) / 5.0;
    r.channels[4] = double(b % 101);
    r.channels[5] = double(b % 1500) / 500.0;
    r.channels[6] = 12.0 + double(b % 30) / 10.0;
    r.channels[7] = double(b % 120) - 20.0;
    r.channels[8] = double(b % 60) - 20.0;
    r.rpm = b == 0 ? 0 : std::int32_t(800 + (b * 37) % 7000);
    r.stagedInj = std::int32_t(b % 3);
    return r;
}

class LogWriter {
public:
    explicit LogWriter(QIODevice &out) : m_out(out) {}

    // Header and field list, version 251 as a download's file has it.
    void begin()
    {
        put("TPF0", 4);
        integer(251);
        byte(0x01);
        static const char *const kFields[13][2] = {
            {"RecordNumber", "Integer"}, {"LogTime", "Float"}, {"RPM", "Integer"},
            {"Pressure", "Float"},       {"FR1", "Float"},     {"FR2", "Float"},
            {"IgnTiming", "Float"},      {"TPS", "Float"},     {"InjMS", "Float"},
            {"BatVolts", "Float"},       {"WTemp", "Float"},   {"ATemp", "Float"},
            {"StagedInj", "Integer"},
        };
        for (const auto &f : kFields) {
            text(f[0]);
            text(f[1]);
            integer(0);
            text(f[0]);
            text("");
            integer(10);
            byte(0x08);
            byte(0x08);
            text("Data");
            text("");
        }
        byte(0x00);
        byte(0x01); // index definitions: none
        byte(0x00);
        byte(0x01); // rows
    }

    void write(const LogRow &r)
    {
        byte(0x01);
        integer(0); // status
        byte(0x08);
        integer(r.recordNumber);
        floatValue(r.channels[0]);
        byte(0x08);
        integer(r.rpm);
        floatValue(r.channels[1]);
        floatValue(r.channels[2]);
        byte(0x09); // FR2
        for (int c = 3; c < 9; ++c)
            floatValue(r.channels[c]);
        byte(0x08);
        integer(r.stagedInj);
        byte(0x00);
        if (m_buffer.size() >= (1 << 16))
            flush();
    }

    bool end()
    {
        byte(0x00);
        return flush();
    }

private:
    void integer(std::int32_t v)
    {
        if (v >= -128 && v <= 127) {
            byte(0x02);
            byte(std::uint8_t(v));
        } else if (v >= -32768 && v <= 32767) {
            byte(0x03);
            byte(std::uint8_t(v));
            byte(std::uint8_t(v >> 8));
        } else {
            byte(0x04);
            for (int i = 0; i < 4; ++i)
                byte(std::uint8_t(std::uint32_t(v) >> (8 * i)));
        }
    }
    void floatValue(double v)
    {
        byte(0x08);
        byte(0x05);
        std::uint64_t mantissa = 0;
        std::uint16_t signExp = std::signbit(v) ? 0x8000 : 0;
        if (v != 0.0) {
            int e = 0;
            const double m = std::frexp(std::fabs(v), &e);
            mantissa = std::uint64_t(std::ldexp(m, 64));
            signExp |= std::uint16_t(e - 1 + 16383);
        }
        for (int i = 0; i < 8; ++i)
            byte(std::uint8_t(mantissa >> (8 * i)));
        byte(std::uint8_t(signExp));
        byte(std::uint8_t(signExp >> 8));
    }
    void text(const char *s)
    {
        byte(0x06);
        byte(std::uint8_t(std::strlen(s)));
        put(s, std::strlen(s));
    }
    void byte(std::uint8_t b) { m_buffer.append(char(b)); }
    void put(const void *p, std::size_t n)
    {
        m_buffer.append(static_cast<const char *>(p), qsizetype(n));
    }
    bool flush()
    {
        const bool ok = m_out.write(m_buffer) == m_buffer.size();
        m_buffer.resize(0);
        return ok;
    }

    QIODevice &m_out;
    QByteArray m_buffer;
};

} // namespace foreign
