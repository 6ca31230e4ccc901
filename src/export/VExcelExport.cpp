// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/VExcelExport.h"

#include "store/AnsiCodePage.h"
#include "export/ExportError.h"
#include "export/VExportStream.h"

#include <cstring>

namespace tq {

namespace {

// Writes an Excel 2.1 worksheet as a sequence of binary records. CheckBeforeCreate tests the
// limits and numbers the formats and cell styles; WriteBody then writes fonts, formats and styles
// in that same order, because cells refer to them only by position. Records follow row by row
// through writeRecord, which stores plain values directly and sends nulls, texts and values a
// handler may change through writeCellFromText. Column widths and the end record come last, in a
// finished or a stopped export.
void put16(QByteArray &b, unsigned v) {
    const char bytes[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    b.append(bytes, 2);
}

// A record whose data is a length byte and ANSI text (page texts, formats), at most 255
// characters.
void putTextRecord(QByteArray &b, unsigned id, const QString &text) {
    // The length must fit in one byte, hence the cut at 255. "General" gives a record length of 8:
    // the count byte 7 and seven characters.
    const QByteArray bytes = toAnsi(QStringView(text).left(255));
    put16(b, id);
    put16(b, unsigned(1 + bytes.size()));
    b.append(char(bytes.size()));
    b.append(bytes);
}

void putFont(QByteArray &b, const TExcelFont &f) {
    // Five bytes come before the name, so a name of 250 keeps the record data at 255 bytes.
    const QByteArray name = toAnsi(QStringView(f.name).left(250));
    put16(b, 0x31);
    put16(b, unsigned(5 + name.size()));
    // 1/20 points, computed in 64 bits: no size can overflow it.
    put16(b, unsigned(std::clamp<qint64>(qint64(f.size) * 20, 0, 0xFFFF)));
    // One bit a property: bold and underlined together give 5.
    put16(b, (f.bold ? 1u : 0u) | (f.italic ? 2u : 0u) | (f.underline ? 4u : 0u) |
                 (f.strikeOut ? 8u : 0u));
    b.append(char(name.size()));
    b.append(name);
}

// Fills the 11 bytes that the cell records here begin with: id, data length, row and column, each
// low byte first, then three attribute bytes. `len` counts what follows the length itself, so it
// includes the last 7 of these bytes. The style is added to 0x40 and must stay below 64 to leave
// the upper bits alone.
inline void putCellHead(char *p, unsigned id, unsigned len, int row, int col, int style) {
    p[0] = char(id);
    p[1] = char(id >> 8);
    p[2] = char(len);
    p[3] = char(len >> 8);
    p[4] = char(row);
    p[5] = char(row >> 8);
    p[6] = char(col);
    p[7] = char(col >> 8);
    p[8] = char(0x40 + style);
    p[9] = 0;
    p[10] = 0;
}

inline void putInteger(QByteArray &b, int row, int col, int style, unsigned v) {
    char p[13];
    // The data is 7 bytes of position and attributes plus a 2-byte value, so the record takes 13
    // bytes with its 4-byte start.
    putCellHead(p, 0x02, 9, row, col, style);
    p[11] = char(v);
    p[12] = char(v >> 8);
    b.append(p, 13);
}

inline void putNumber(QByteArray &b, int row, int col, int style, double v) {
    char p[19];
    putCellHead(p, 0x03, 15, row, col, style);
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // Shifting puts the low byte first whatever the byte order of the machine: 1.0 ends in F0 3F.
    for (int i = 0; i < 8; ++i)
        p[11 + i] = char(bits >> (8 * i));
    b.append(p, 19);
}

void putText(QByteArray &b, int row, int col, int style, QStringView text) {
    // Cut before the lengths are computed, since the character count goes into one byte. The data
    // length is 8 plus the text.
    text = text.left(255);
    char p[12];
    putCellHead(p, 0x04, unsigned(8 + text.size()), row, col, style);
    p[11] = char(text.size());
    b.append(p, 12);
    appendAnsi(b, text);
}

bool isIntegerType(FieldType t) {
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Word ||
           t == FieldType::AutoInc;
}

} // namespace

TVExcelExport::TVExcelExport(const QLocale &locale) : TVExport(locale) {}

// Picks how a field's values are stored. Types without a case of their own, such as LargeInt,
// Boolean and strings, become text cells.
TVExcelExport::CellType TVExcelExport::cellType(int field) const {
    const FieldType t = table().field(field).type;
    if (isIntegerType(t))
        return CellType::Integer;
    switch (t) {
    case FieldType::Float:
    case FieldType::BCD:
        return CellType::Float;
    case FieldType::Currency:
        return CellType::Currency;
    case FieldType::Date:
        return CellType::Date;
    case FieldType::Time:
        return CellType::Time;
    case FieldType::DateTime:
        return CellType::DateTime;
    default:
        return CellType::Text;
    }
}

void TVExcelExport::CheckBeforeCreate() {
    const ExportRows &t = table();
    const qsizetype columns = qsizetype(exportedFields().size());
    if (columns > kMaxColumns) {
        throw ExportError(QStringLiteral("Too many columns for an Excel 2.1 worksheet: %1 "
                                         "columns, the limit is %2.")
                              .arg(columns)
                              .arg(kMaxColumns));
    }
    // Counts the rows of the sheet, not of the table: 3 header lines, captions, 1000 records and 2
    // footer lines make 1006.
    const qsizetype rows =
        Header().size() + (ColHeaders() ? 1 : 0) + (t.recordCount() - m_row) + Footer().size();
    if (rows > kMaxRows) {
        throw ExportError(QStringLiteral("Too many rows for an Excel 2.1 worksheet: %1 rows, "
                                         "the limit is %2.")
                              .arg(rows)
                              .arg(kMaxRows));
    }

    // Formats 1..U: the user lines naming a table field; a field uses the last one.
    m_userFormatPatterns.clear();
    std::vector<int> fieldFormat(std::size_t(t.fieldCount()), -1);
    for (const QString &line : effectiveUserFormats()) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const int f = t.fieldIndex(line.left(eq).trimmed());
        if (f < 0)
            continue;
        // Two lines for one field both add a format, and the field keeps the later number. Numbers
        // start at 1 because format 0 is "General".
        m_userFormatPatterns.append(line.mid(eq + 1).trimmed());
        fieldFormat[std::size_t(f)] = int(m_userFormatPatterns.size());
    }
    m_colour = m_excelOptions.RowHeaderFontColor() != TExcelColor::eclDefault;
    m_fieldStyle.assign(std::size_t(t.fieldCount()), -1);
    m_cellTypes.assign(std::size_t(t.fieldCount()), CellType::Text);
    m_fieldsWithFormat = 0;
    for (int f : exportedFields()) {
        m_cellTypes[std::size_t(f)] = cellType(f);
        if (fieldFormat[std::size_t(f)] > 0)
            m_fieldStyle[std::size_t(f)] = 2 + m_fieldsWithFormat++;
    }
    // With two formatted fields and a caption colour there are 1 + 2 + 6 + 1 = 10 formats and 2 +
    // 2 + 6 + 1 = 11 styles.
    const qsizetype formats = 1 + m_userFormatPatterns.size() + 6 + (m_colour ? 1 : 0);
    const qsizetype styles = 2 + m_fieldsWithFormat + 6 + (m_colour ? 1 : 0);
    if (formats > kMaxFormats || styles > kMaxFormats) {
        throw ExportError(QStringLiteral("Too many number formats for an Excel 2.1 worksheet: "
                                         "%1 formats and %2 cell styles, the limit is %3.")
                              .arg(formats)
                              .arg(styles)
                              .arg(kMaxFormats));
    }
    // Remember each field's format index for its style record.
    for (int f : exportedFields()) {
        // The style goes into the low byte and the format above it: style 3 with format 2 becomes
        // 515. styleFor masks out the 3, and WriteBody shifts out the 2.
        if (m_fieldStyle[std::size_t(f)] >= 0)
            m_fieldStyle[std::size_t(f)] |= fieldFormat[std::size_t(f)] << 8;
    }
}

// A field's own style wins whatever the cell type. Otherwise the six shared styles follow the
// fields' own ones, in the order in which WriteBody writes their formats. With no own styles
// Integer is 2 and Currency is 7.
int TVExcelExport::styleFor(int field, CellType type) const {
    const int own = m_fieldStyle[std::size_t(field)];
    if (own >= 0)
        return own & 0xFF;
    const int f = m_fieldsWithFormat;
    switch (type) {
    case CellType::Integer:
        return f + 2;
    case CellType::Float:
        return f + 3;
    case CellType::Date:
        return f + 4;
    case CellType::Time:
        return f + 5;
    case CellType::DateTime:
        return f + 6;
    case CellType::Currency:
        return f + 7;
    case CellType::Text:
        return 0;
    }
    return 0;
}

bool TVExcelExport::WriteBody(TVExportStream &stream) {
    m_stream = &stream;
    // Clears the pointer on every exit, so that DoStopExport outside an export finds no stream to
    // write to.
    struct Reset {
        TVExcelExport &w;
        ~Reset() { w.m_stream = nullptr; }
    } reset{*this};
    const ExportRows &t = table();
    const TVFormats &fmt = Formats();
    QByteArray &b = stream.buffer();

    static const char kBof[] = {0x09, 0x08, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
    static const char kDimensions[] = {0x00, 0x02, 0x0A, 0x00, 0x00, 0x00, 0x04,
                                       0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00};
    b.append(kBof, sizeof kBof);
    b.append(kDimensions, sizeof kDimensions);
    // Fonts are numbered by their order: the styles below use 1 for cells and 2 for captions.
    putFont(b, TExcelFont{});
    putFont(b, m_excelOptions.DefaultFont());
    putFont(b, m_excelOptions.RowHeaderFont());
    if (!m_excelOptions.PageHeader().isEmpty())
        putTextRecord(b, 0x14, m_excelOptions.PageHeader());
    if (!m_excelOptions.PageFooter().isEmpty())
        putTextRecord(b, 0x15, m_excelOptions.PageFooter());
    // The format records must keep this order: "General", the user's patterns, the six shared
    // formats, then the caption colour. A style names its format by this position.
    putTextRecord(b, 0x1E, QStringLiteral("General"));
    for (const QString &p : m_userFormatPatterns)
        putTextRecord(b, 0x1E, p);
    for (const QString &p : {fmt.IntegerFormat(), fmt.FloatFormat(), fmt.DateFormat(),
                             fmt.TimeFormat(), fmt.DateTimeFormat(), fmt.CurrencyFormat()})
        putTextRecord(b, 0x1E, p);
    if (m_colour) {
        putTextRecord(
            b, 0x1E,
            QStringLiteral("[%1]General").arg(excelColorName(m_excelOptions.RowHeaderFontColor())));
    }
    auto putStyle = [&](int font, int format) {
        const char p[8] = {0x43, 0x00, 0x04, 0x00, char(font), 0, char(0x40 + format), 0};
        b.append(p, 8);
    };
    const int u = int(m_userFormatPatterns.size());
    // Style 0 is the plain cell and style 1 the caption without a colour.
    putStyle(1, 0);
    putStyle(2, 0);
    for (int f : exportedFields()) {
        if (m_fieldStyle[std::size_t(f)] >= 0)
            putStyle(1, m_fieldStyle[std::size_t(f)] >> 8);
    }
    // The shared formats follow the user's: with 2 user patterns they are 3 to 8, and the colour
    // format is 9.
    for (int i = 1; i <= 6; ++i)
        putStyle(1, u + i);
    if (m_colour)
        putStyle(2, u + 7);

    // The row in the sheet runs apart from m_row, as header lines and captions take rows too.
    int row = 0;
    for (const QString &line : Header())
        putText(b, row++, 0, 0, line);
    if (ColHeaders()) {
        // The colour style is the last one: two base styles, the fields' own and six shared ones
        // come before it.
        const int style = m_colour ? m_fieldsWithFormat + 8 : 1;
        int col = 0;
        for (int f : exportedFields())
            putText(b, row, col++, style, ColumnCaptions().at(f));
        ++row;
    }
    stream.maybeFlush();

    for (; m_row < t.recordCount(); ++m_row) {
        writeRecord(stream.buffer(), row++);
        stream.maybeFlush();
        // A stopped sheet gets no footer; its column widths and end record come from DoStopExport.
        if (recordDone())
            return true;
    }
    if (m_row > 0)
        --m_row;
    for (const QString &line : Footer())
        putText(stream.buffer(), row++, 0, 0, line);
    writeColumnWidths(false);
    stream.WriteBytes(QByteArrayView("\x0A\x00\x00\x00", 4));
    return false;
}

// The column number advances for each exported field, also for nulls and BLOB fields, so that
// values stay under their captions.
void TVExcelExport::writeRecord(QByteArray &b, int outRow) {
    const ExportRows &t = table();
    const bool handler = hasTextHandler();
    int col = 0;
    for (int f : exportedFields()) {
        const CellType type = m_cellTypes[std::size_t(f)];
        const bool null = t.isNull(m_row, f);
        if (!handler && !null) {
            if (type == CellType::Integer) {
                const qint64 v = t.intValue(m_row, f);
                // The integer record holds 0 to 65535. Values such as -1 or 65536 are written as
                // floating point, with the field's own style if it has one and style 0 otherwise.
                if (v >= 0 && v <= 65535)
                    putInteger(b, outRow, col, styleFor(f, type), unsigned(v));
                else
                    putNumber(b, outRow, col,
                              m_fieldStyle[std::size_t(f)] >= 0 ? styleFor(f, type) : 0, double(v));
                ++col;
                continue;
            }
            if (type == CellType::Float || type == CellType::Currency) {
                putNumber(b, outRow, col++, styleFor(f, type),
                          roundTo15Digits(t.floatValue(m_row, f)));
                continue;
            }
            if (type == CellType::Date || type == CellType::Time || type == CellType::DateTime) {
                putNumber(b, outRow, col++, styleFor(f, type), t.floatValue(m_row, f));
                continue;
            }
        }
        // The text path: nulls, text cells, and values a handler may change.
        QString text;
        // A null becomes an empty text cell. Its type is text so that the empty string, or
        // whatever a handler puts there, is not parsed as a number or date.
        CellType ct = null ? CellType::Text : type;
        if (!null) {
            if (t.field(f).type == FieldType::Boolean) {
                text = t.boolValue(m_row, f) ? Formats().BooleanTrue() : Formats().BooleanFalse();
            } else if (type == CellType::Float || type == CellType::Currency) {
                // Numbers and dates are written out in the export's locale because
                // writeCellFromText reads them back with that same locale.
                text =
                    generalText(t.floatValue(m_row, f), localeChar(Locale().decimalPoint(), u'.'));
            } else if (type == CellType::Date || type == CellType::Time ||
                       type == CellType::DateTime) {
                const QDateTime dt = dateTimeFromDays(t.floatValue(m_row, f));
                text = type == CellType::Date   ? Locale().toString(dt.date(), QLocale::ShortFormat)
                       : type == CellType::Time ? Locale().toString(dt.time(), QLocale::LongFormat)
                                                : Locale().toString(dt, QLocale::ShortFormat);
            } else if (!isBlobFieldType(t.field(f).type)) {
                text = t.text(m_row, f).trimmed().left(255);
            }
        }
        DoGetExportText(f, text);
        writeCellFromText(b, outRow, col++, f, ct, text);
    }
}

// Turns the text back into a value of the cell's type. A handler may have changed it to something
// that no longer parses, an empty string included; for integers, numbers and dates that ends the
// export with an error.
void TVExcelExport::writeCellFromText(QByteArray &b, int outRow, int col, int field, CellType type,
                                      const QString &text) {
    const int style = styleFor(field, type);
    bool ok = false;
    switch (type) {
    case CellType::Text:
        putText(b, outRow, col, style, text);
        return;
    case CellType::Integer: {
        const qint64 v = text.toLongLong(&ok);
        if (!ok)
            throw ExportError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        if (v >= 0 && v <= 65535)
            putInteger(b, outRow, col, style, unsigned(v));
        else
            putNumber(b, outRow, col, m_fieldStyle[std::size_t(field)] >= 0 ? style : 0, double(v));
        return;
    }
    case CellType::Float:
    case CellType::Currency: {
        QLocale l = Locale();
        // Group separators are refused, so in a German locale "1.234" is an error and does not
        // quietly become 1234.
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        const double v = l.toDouble(text, &ok);
        if (!ok)
            throw ExportError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        putNumber(b, outRow, col, style, v);
        return;
    }
    case CellType::Date:
    case CellType::Time:
    case CellType::DateTime: {
        // The forms are tried from the fullest to the barest: date with time, date alone, time
        // alone. A date alone means midnight.
        QDateTime dt = Locale().toDateTime(text, QLocale::ShortFormat);
        if (!dt.isValid())
            dt = Locale().toDateTime(text, QLocale::LongFormat);
        if (!dt.isValid()) {
            const QDate d = Locale().toDate(text, QLocale::ShortFormat);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
        if (!dt.isValid()) {
            QTime tm = Locale().toTime(text, QLocale::LongFormat);
            if (!tm.isValid())
                tm = Locale().toTime(text, QLocale::ShortFormat);
            // A time alone is put on a fixed day, not today's, so the same text gives the same
            // number on each run.
            if (tm.isValid())
                dt = QDateTime(QDate(1899, 12, 30), tm);
        }
        if (!dt.isValid())
            throw ExportError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        putNumber(b, outRow, col, style, daysFromDateTime(dt));
        return;
    }
    }
}

// Widths are in 1/256 of a character. A stopped export takes each width from the caption alone; a
// finished one uses the field size for strings.
void TVExcelExport::writeColumnWidths(bool stopped) {
    const ExportRows &t = table();
    QByteArray &b = m_stream->buffer();
    int col = 0;
    for (int f : exportedFields()) {
        const QString &caption = ColumnCaptions().at(f);
        qint64 width = 0;
        if (stopped)
            width = caption.size() * 256;
        else if (isStringField(f))
            width = qint64(t.field(f).size) * 256;
        else
            width = caption.size() <= 12 ? 0x0C00 : caption.size() * 256;
        // The lines are matched by the field's display name and override the computed width in
        // both cases. The last valid one wins.
        for (const QString &line : m_columnsWidth) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0 ||
                line.left(eq).trimmed().compare(t.field(f).displayName(), Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            const int w = line.mid(eq + 1).trimmed().toInt(&ok);
            if (ok)
                width = qint64(w) * 256;
        }
        // The record has two bytes for the width: 300 characters would be 76800 and are cut to
        // 65535, and a negative width becomes 0.
        width = std::clamp<qint64>(width, 0, 0xFFFF);
        const char p[8] = {
            0x24, 0x00, 0x04, 0x00, char(col), char(col), char(width & 0xFF), char(width >> 8)};
        b.append(p, 8);
        ++col;
    }
    m_stream->maybeFlush();
}

// Completes the sheet before the base class handles the stop, so the rows written so far are
// followed by their widths and the end record.
void TVExcelExport::DoStopExport() {
    if (m_stream) {
        writeColumnWidths(true);
        m_stream->WriteBytes(QByteArrayView("\x0A\x00\x00\x00", 4));
    }
    TVExport::DoStopExport();
}

} // namespace tq
