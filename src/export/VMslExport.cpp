// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/VMslExport.h"

#include "export/ExportError.h"
#include "export/VExportStream.h"
#include "store/AnsiCodePage.h"

#include <charconv>

namespace tq {

namespace {

// Tabs and line breaks would shift the columns; double quotes would end the title early.
QString cleanCell(QString text) {
    // The parameter is a copy, so it can be edited in place. Characters are swapped one for one: a
    // CR LF pair becomes two spaces.
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

// Without a precision argument, std::to_chars writes the shortest text that reads back as the same
// double, so 14.70 becomes "14.7". The longest such text has 24 characters and fits the buffer, so
// the error code needs no check.
void appendShortest(QByteArray &out, double value) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr - buf);
}

void appendInteger(QByteArray &out, qint64 value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr - buf);
}

} // namespace

TVMslExport::TVMslExport(const QLocale &locale) : TVExport(locale) {}

QString TVMslExport::unitOf(const QString &fieldName) {
    static const std::pair<const char16_t *, const char16_t *> units[] = {
        {u"LogTime", u"s"}, {u"RPM", u"rpm"},    {u"IgnTiming", u"deg"},
        {u"InjMS", u"ms"},  {u"BatVolts", u"V"},
    };
    for (const auto &[name, unit] : units) {
        if (fieldName.compare(QStringView(name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(unit);
    }
    return QString();
}

// Must run before WriteBody, which uses m_timeField as a valid field index without testing it
// again.
void TVMslExport::CheckBeforeCreate() {
    m_timeField = table().fieldIndex(u"LogTime");
    if (m_timeField < 0)
        throw ExportError(QStringLiteral("A log viewer text needs the LogTime field."));
}

bool TVMslExport::WriteBody(TVExportStream &out) {
    const ExportRows &t = table();
    // The time field is left out here because it is written first on every line, whether or not it
    // is among the exported fields.
    std::vector<int> channels;
    for (int f : exportedFields()) {
        if (f != m_timeField)
            channels.push_back(f);
    }

    QString title = cleanCell(Title());
    title.replace(u'"', u'\'');
    out.WriteLine(u'"' + title + u'"');
    QString names = QStringLiteral("Time");
    QString units = unitOf(t.field(m_timeField).name);
    for (int f : channels) {
        // Captions are looked up by field index, not by the place of the column in the output.
        names += u'\t' + cleanCell(ColumnCaptions().at(f));
        units += u'\t' + unitOf(t.field(f).name);
    }
    out.WriteLine(names);
    out.WriteLine(units);

    std::vector<bool> isDouble;
    for (int f : channels)
        isDouble.push_back(t.field(f).storage() == StorageClass::Double);
    for (m_row = 0; m_row < t.recordCount(); ++m_row) {
        QByteArray &buf = out.buffer();
        if (!t.isNull(m_row, m_timeField))
            appendShortest(buf, t.floatValue(m_row, m_timeField));
        for (std::size_t i = 0; i < channels.size(); ++i) {
            // The tab is written before the null test, so a null value leaves an empty cell and
            // the later columns stay in place.
            buf.append('\t');
            const int f = channels[i];
            if (t.isNull(m_row, f))
                continue;
            if (isDouble[i])
                appendShortest(buf, t.floatValue(m_row, f));
            else if (t.field(f).storage() == StorageClass::Bool)
                buf.append(t.boolValue(m_row, f) ? '1' : '0');
            else if (t.field(f).storage() == StorageClass::String)
                appendAnsi(buf, cleanCell(t.stringValue(m_row, f)));
            else
                appendInteger(buf, t.intValue(m_row, f));
        }
        buf.append("\r\n", 2);
        out.maybeFlush();
        // The record's line is complete by now, so stopping here leaves no partial row.
        if (recordDone())
            return true;
    }
    // After a full run m_row equals the record count; step back to the last record. An empty table
    // leaves it at 0.
    if (m_row > 0)
        --m_row;
    return false;
}

} // namespace tq
