// SPDX-License-Identifier: GPL-3.0-or-later
// The import's columns beyond their layout: which are derived or hold markers, the units guessed
// and chosen, the mapping the user corrects, and the notes that say what the import will do.
#include "import/ImportNames.h"
#include "import/LogImport.h"
#include "import/TextCells.h"
#include "store/LogTable.h"

#include <algorithm>
#include <cmath>

namespace tq {

using namespace text;
using namespace importnames;

namespace {
// Decides what becomes of each column once its caption is known. findColumns() calls markDerived()
// before it guesses the mapping and guessUnits() after it; the setters and applyMappingText() then
// change the result. Captions, mapping, units and derived flags are parallel lists indexed by
// column, so they must keep the same length. notes() and unimportedColumns() work from the current
// state and store nothing, so they have to be asked again after a change.
constexpr int kFieldCount = 13;
} // namespace

// The limit counts characters of the source, not of the result: a control character such as 7 is
// written as the four characters \x07, so the result can be longer than maxChars.
QString visibleText(QStringView text, qsizetype maxChars)
{
    QString out;
    const qsizetype n = std::min(text.size(), maxChars);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            out += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        else
            out += text[i];
    }
    if (text.size() > maxChars)
        out += QStringLiteral("...");
    return out;
}

// Runs at two moments: from findColumns(), when the mapping is still empty, and from
// setDerivedNames(), when a column may already have a field or hold the markers and must give them
// up. The size checks serve the first case. A column whose name leaves the list does not get its
// field back here; that takes a new guess of the columns.
void LogImport::markDerived()
{
    for (int c = 0; c < m_captions.size() && c < m_derived.size(); ++c) {
        // Without a header the captions are made up ("Column 1"), so a match with a channel's name
        // would mean nothing.
        m_derived[c] =
            m_format.hasHeader &&
            std::any_of(m_derivedNames.begin(), m_derivedNames.end(), [&](const QString &n) {
                return n.compare(m_captions[c], Qt::CaseInsensitive) == 0;
            });
        if (m_derived[c]) {
            if (c < m_mapping.size())
                m_mapping[c] = kNoField;
            if (c == m_markerColumn)
                m_markerColumn = -1;
        }
    }
}

void LogImport::setDerivedNames(const QStringList &names)
{
    m_derivedNames = names;
    markDerived();
}

// Collects the numbers of up to 500 rows of the sample and sets one unit per column. The caption
// decides before the values do.
void LogImport::guessUnits(const std::vector<Line> &lines)
{
    const auto columns = std::size_t(m_captions.size());
    std::vector<std::vector<double>> values(columns);
    // Sample lines and m_dataBegin point into the same text, so equal pointers mean the same line.
    // When no sample line is the first data line, no values are read and the captions alone
    // decide.
    auto first = std::find_if(lines.begin(), lines.end(),
                              [this](const Line &l) { return l.begin == m_dataBegin; });
    LineCells line;
    QString why;
    int read = 0;
    for (auto l = first; l != lines.end() && read < 500; ++l) {
        if (isBlank(l->begin, l->end)) {
            // The blank line after the rows closes a fixed-width table; what follows it is not
            // data.
            if (m_format.layout == LogImportFormat::Layout::FixedWidth && read > 0)
                break;
            continue;
        }
        line.cells.clear();
        if (m_format.layout == LogImportFormat::Layout::Delimited) {
            DelimitedSplitter{m_format.delimiter}.split(l->begin, l->end, line, why);
        } else {
            int start = 0;
            const qsizetype length = l->end - l->begin;
            for (int end : m_columnEnds) {
                line.cells.push_back({l->begin + std::min<qsizetype>(start, length),
                                      l->begin + std::min<qsizetype>(end, length)});
                start = end;
            }
        }
        // A malformed row would shift values into the wrong columns. It is left out and does not
        // count towards the 500.
        if (line.cells.size() != columns)
            continue;
        ++read;
        for (std::size_t c = 0; c < columns; ++c) {
            double v = 0;
            // Empty cells and text are passed over, so a step below runs from one number to the
            // next, even across rows without one.
            if (parseNumber(line.cells[c].begin, line.cells[c].end, m_format.decimalPoint, v) ==
                Number::Ok)
                values[c].push_back(v);
        }
    }
    m_units.clear();
    for (std::size_t c = 0; c < columns; ++c) {
        const QString caption = m_captions[qsizetype(c)].trimmed().toLower();
        // "Time (ms)" ends in a bracket, not in "ms", so the bracketed forms need tests of their
        // own.
        const bool msByName =
            m_format.hasHeader &&
            (caption.endsWith(u"ms") || caption.endsWith(u"(ms)") || caption.endsWith(u"[ms]"));
        // The simplified name lets "Lambda 1" and "LAMBDA_1" match alike.
        const bool lambdaByName = m_format.hasHeader && simplifiedName(caption).contains(u"lambda");
        const std::vector<double> &v = values[c];
        std::vector<double> steps;
        for (std::size_t i = 1; i < v.size(); ++i)
            steps.push_back(v[i] - v[i - 1]);
        // The values tell only when there are a few of them.
        constexpr std::size_t kEvidence = 4;
        bool msByValues = false;
        // Four values give at least three steps, so the middle element exists.
        if (v.size() >= kEvidence) {
            auto mid = steps.begin() + std::ptrdiff_t(steps.size() / 2);
            // The median keeps one gap in the log from deciding. The values 0, 0.1, 0.2 and 60.2
            // have the steps 0.1, 0.1 and 60; the middle one is 0.1, so the column is not taken as
            // milliseconds. 0, 20, 40 and 60 give 20, which is.
            std::nth_element(steps.begin(), mid, steps.end());
            msByValues = *mid > 10;
        }
        // One value outside the range is enough to rule lambda out: 0.98, 1.02, 1.0 and 14.7 stay
        // as they are.
        const bool lambdaByValues =
            v.size() >= kEvidence &&
            std::all_of(v.begin(), v.end(), [](double x) { return x >= 0.5 && x <= 2; });
        // The unit is set whatever field the column fills. It may be wrong for an unrelated
        // column, such as a counter in large steps, but notes() heeds milliseconds only for
        // LogTime and lambda only for FR1 and FR2.
        ColumnUnit unit = ColumnUnit::AsIs;
        if (msByName)
            unit = ColumnUnit::Milliseconds;
        else if (lambdaByName)
            unit = ColumnUnit::Lambda;
        else if (msByValues)
            unit = ColumnUnit::Milliseconds;
        else if (lambdaByValues)
            unit = ColumnUnit::Lambda;
        m_units << unit;
    }
}

// A column out of range is ignored.
void LogImport::setColumnUnit(int column, ColumnUnit unit)
{
    if (column >= 0 && column < m_units.size())
        m_units[column] = unit;
}

void LogImport::setRowRate(double rowsPerSecond)
{
    // The rate is a divisor. Zero, negative, infinite and NaN rates are ignored and the last good
    // one stays.
    if (rowsPerSecond > 0 && std::isfinite(rowsPerSecond))
        m_rowRate = rowsPerSecond;
}

void LogImport::setStoichiometric(double ratio)
{
    // A ratio that is not a positive finite number leaves the old one in place.
    if (ratio > 0 && std::isfinite(ratio))
        m_stoichiometric = ratio;
}

// m_markerColumn is the guess from the caption, and a field given to that column overrides it.
// setMapping() leaves the guess alone, so taking the field away again makes the column the
// markers' once more.
int LogImport::markerColumn() const
{
    return m_markerColumn >= 0 && m_mapping.value(m_markerColumn, kNoField) == kNoField
               ? m_markerColumn
               : -1;
}

QStringList LogImport::unimportedColumns() const
{
    QStringList out;
    for (int c = 0; c < m_captions.size(); ++c) {
        if (m_mapping.value(c, kNoField) == kNoField && !m_derived.value(c) && c != markerColumn())
            out << m_captions[c];
    }
    return out;
}

namespace {

QString numberText(double v)
{
    // Ten significant digits without trailing zeros: 10.0 is shown as "10" and 14.7 as "14.7".
    return QString::number(v, 'g', 10);
}

} // namespace

QStringList LogImport::notes() const
{
    QStringList out;
    int timeColumn = -1, recordColumn = -1;
    // Should two columns hold the same field, the later one is named.
    for (int c = 0; c < m_mapping.size(); ++c) {
        if (m_mapping[c] == LogTable::LogTime)
            timeColumn = c;
        if (m_mapping[c] == LogTable::RecordNumber)
            recordColumn = c;
    }
    if (m_captions.isEmpty())
        return out;
    // The note names what the time is counted from: a mapped RecordNumber column when there is
    // one, otherwise the row number.
    if (timeColumn < 0) {
        out << QStringLiteral("No time column: LogTime is %1 divided by %2 rows/s.")
                   .arg(recordColumn < 0 ? QStringLiteral("the row number")
                                         : QStringLiteral("RecordNumber"),
                        numberText(m_rowRate));
    } else if (columnUnit(timeColumn) == ColumnUnit::Milliseconds) {
        out << QStringLiteral("\"%1\" is in milliseconds: converted to seconds.")
                   .arg(visibleText(m_captions[timeColumn]));
    }
    for (int c = 0; c < m_mapping.size(); ++c) {
        const int f = m_mapping[c];
        if ((f == LogTable::FR1 || f == LogTable::FR2) && columnUnit(c) == ColumnUnit::Lambda)
            out << QStringLiteral("\"%1\" holds lambda: multiplied by %2 into %3.")
                       .arg(visibleText(m_captions[c]), numberText(m_stoichiometric), fieldName(f));
    }
    QStringList derived;
    for (int c = 0; c < m_captions.size(); ++c) {
        // A derived column that was given a field by hand is imported after all, so it is not
        // listed.
        if (m_derived.value(c) && m_mapping.value(c, kNoField) == kNoField)
            derived << m_captions[c];
    }
    if (!derived.isEmpty())
        out << QStringLiteral("%1 math channel column%2 not imported (derived from the log's "
                              "fields): %3")
                   .arg(derived.size())
                   .arg(derived.size() == 1 ? QString() : QStringLiteral("s"),
                        captionList(derived));
    if (markerColumn() >= 0)
        out << QStringLiteral("\"%1\" is read as markers.")
                   .arg(visibleText(m_captions[markerColumn()]));
    const QStringList left = unimportedColumns();
    if (!left.isEmpty())
        out << QStringLiteral("%1 column%2 not imported: %3")
                   .arg(left.size())
                   .arg(left.size() == 1 ? QString() : QStringLiteral("s"), captionList(left));
    return out;
}

void LogImport::setMapping(const QList<int> &mapping)
{
    m_mapping = mapping;
    // Keeps one entry per column: a shorter list is filled up with kNoField and a longer one is
    // cut.
    m_mapping.resize(m_captions.size(), kNoField);
}

// Works on copies of the mapping, the units and the marker column, so a bad pair leaves all three
// as they were. Pairs apply in order, and a later one can take a field from an earlier one.
// `error` must not be null, since each failure writes to it.
bool LogImport::applyMappingText(const QString &text, QString *error)
{
    QList<int> mapping = m_mapping;
    QList<ColumnUnit> units = m_units;
    int markerColumn = m_markerColumn;
    // Commas separate the pairs, so a column with a comma in its caption has to be given by its
    // number.
    for (const QString &pairText : text.split(u',', Qt::SkipEmptyParts)) {
        // The last "=" splits the pair, so a caption may contain one: "A=B=LogTime" maps the
        // column "A=B".
        const qsizetype eq = pairText.lastIndexOf(u'=');
        const QString column = eq < 0 ? QString() : pairText.left(eq).trimmed();
        QString fieldText = eq < 0 ? QString() : pairText.mid(eq + 1).trimmed();
        // FIELD:UNIT: s or ms for LogTime, afr or lambda for FR1 and FR2.
        QString unitText;
        // "Time=LogTime:ms" gives the field LogTime and the unit ms.
        if (const qsizetype colon = fieldText.lastIndexOf(u':'); colon >= 0) {
            unitText = fieldText.mid(colon + 1).trimmed().toLower();
            fieldText = fieldText.left(colon).trimmed();
        }
        if (column.isEmpty() || fieldText.isEmpty()) {
            *error = QStringLiteral("expected COLUMN=FIELD, got \"%1\"").arg(pairText.trimmed());
            return false;
        }
        int index = -1;
        // The first of several equal captions wins; the others can be reached by number.
        for (int c = 0; c < m_captions.size() && index < 0; ++c) {
            if (m_captions[c].compare(column, Qt::CaseInsensitive) == 0)
                index = c;
        }
        bool isNumber = false;
        const int number = column.toInt(&isNumber);
        // Tried after the captions, so a column captioned "3" is found by that name even when it
        // is not the third. Number 1 is index 0.
        if (index < 0 && isNumber && number >= 1 && number <= m_captions.size())
            index = number - 1;
        if (index < 0) {
            *error = QStringLiteral("the file has no column \"%1\" (its columns: %2)")
                         .arg(visibleText(column), captionList(m_captions));
            return false;
        }
        int field = kNoField;
        if (fieldText.compare(u"none", Qt::CaseInsensitive) != 0) {
            field = fieldForCaption(fieldText);
            if (field == kNoField) {
                QStringList names;
                for (int f = 0; f < kFieldCount; ++f)
                    names << fieldName(f);
                *error = QStringLiteral("\"%1\" is not a log field (%2, or none)")
                             .arg(visibleText(fieldText), names.join(QStringLiteral(", ")));
                return false;
            }
            // The field is taken from its holder before this column gets it below; the other way
            // round, the loop would clear the new entry too.
            for (int &m : mapping) {
                if (m == field)
                    m = kNoField;
            }
        }
        // Without a unit in the pair the guessed one stays. "s" and "afr" set AsIs, which is how a
        // wrong guess is undone.
        if (!unitText.isEmpty()) {
            const bool time = field == LogTable::LogTime;
            const bool ratio = field == LogTable::FR1 || field == LogTable::FR2;
            ColumnUnit unit = ColumnUnit::AsIs;
            if (time && (unitText == u"s" || unitText == u"ms"))
                unit = unitText == u"ms" ? ColumnUnit::Milliseconds : ColumnUnit::AsIs;
            else if (ratio && (unitText == u"afr" || unitText == u"lambda"))
                unit = unitText == u"lambda" ? ColumnUnit::Lambda : ColumnUnit::AsIs;
            else {
                *error = time ? QStringLiteral("the unit of LogTime is s or ms, not \"%1\"")
                                    .arg(visibleText(unitText))
                         : ratio ? QStringLiteral("the unit of %1 is afr or lambda, not \"%2\"")
                                       .arg(fieldName(field), visibleText(unitText))
                                 : QStringLiteral("only LogTime (s, ms), FR1 and FR2 (afr, "
                                                  "lambda) take a unit");
                return false;
            }
            units[index] = unit;
        }
        mapping[index] = field;
        // Unlike setMapping(), this gives up the marker role for good: a later "none" leaves the
        // column unimported.
        if (index == markerColumn && field != kNoField)
            markerColumn = -1;
    }
    // Reached when all pairs were valid.
    m_mapping = mapping;
    m_units = units;
    m_markerColumn = markerColumn;
    return true;
}

} // namespace tq
