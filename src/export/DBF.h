// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDate>
#include <QStringView>

#include <cstring>
#include <vector>

namespace tq {

class TVExportStream;

// A dBASE III table (no memo file) written onto an export stream: the 32-byte header with the
// date, one 32-byte descriptor per field, 0x0D, the records, 0x1A.
class TDBF {
public:
    struct Descriptor {
        char name[11] = {};
        char type = 'C';
        quint32 position = 0;
        quint8 length = 0;
        quint8 decimals = 0;
    };

    TDBF(TVExportStream &stream, QDate date);

    void AddDescriptor(QStringView name, char type, int length, int decimals);
    const std::vector<Descriptor> &descriptors() const { return m_fields; }
    int headerLength() const { return 32 * int(m_fields.size()) + 33; }
    int recordLength() const;

    // Header, descriptors and terminator. `initialCount` is the record count the header starts
    // with (0 unless the output cannot be rewritten later).
    void WriteHeader(quint32 initialCount = 0);
    // Records: appendBlankRecords lays `count` of them out at the end of `out` (deletion flag
    // and every field blank), and the setters put values into the fields of such a record, by
    // their index among the record's fields. They touch nothing but the record, so records may
    // be made on several threads at once; AppendRecord then writes them in order.
    void appendBlankRecords(QByteArray &out, qsizetype count) const;
    void SetValue(char *record, int index, QStringView text) const;
    // The same for a number's ASCII text (the writer's fast path).
    void SetNumber(char *record, int index, const char *text, int n) const;
    // SetNumber in two steps, for a writer that keeps fitted texts: fitNumber fits a text
    // (at most 60 characters, in place) to the field, and placeNumber puts a fitted text in.
    int fitNumber(int index, char *text, int n) const;
    void placeNumber(char *record, int index, const char *text, int n) const {
        char *to = field(record, index) + m_fields[std::size_t(index)].length - n;
        // Fields are short: two overlapping copies of a fixed size instead of a call.
        if (n >= 8) {
            std::memcpy(to, text, 8);
            std::memcpy(to + n - 8, text + n - 8, 8);
            if (n > 16)
                std::memcpy(to + 8, text + 8, std::size_t(n - 16));
        } else if (n >= 4) {
            std::memcpy(to, text, 4);
            std::memcpy(to + n - 4, text + n - 4, 4);
        } else {
            for (int i = 0; i < n; ++i)
                to[i] = text[i];
        }
    }
    void AppendRecord(QByteArrayView record);
    // The final 0x1A.
    void WriteEnd();
    // Brings the header's record count up to date (before the stream is closed).
    void UpdateRecordCount();
    quint32 recordCount() const { return m_count; }

private:
    char *field(char *record, int index) const {
        return record + 1 + m_fields[std::size_t(index)].position;
    }

    TVExportStream &m_stream;
    QDate m_date;
    std::vector<Descriptor> m_fields;
    quint32 m_count = 0;
    qint64 m_headerPos = 0;
};

// Fits a number's text into a field of `length` characters: decimals are cut from the right
// first; a number whose integer part alone is too long is written in exponent form with its
// mantissa cut; only when even that does not fit (or the text is no number) is the field filled
// with '*'. A non-finite number ("nan", "inf") gives 0: a blank field. Returns the new length.
int fitNumberText(char *text, int n, int length);

} // namespace tq
