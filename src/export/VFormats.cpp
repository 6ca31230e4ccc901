// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/VFormats.h"

#include "common/FormatPattern.h"

namespace tq {

// Holds one pattern text per value type and turns an empty text given to a pattern setter into a
// fallback. The static functions build the patterns that depend on the locale, and both the
// constructor and the setters draw on them. The locale is fixed at construction, so later
// fallbacks follow it even after Assign().
QString TVFormats::shortDatePattern(const QLocale &locale) {
    return patternFromLocaleFormat(locale.dateFormat(QLocale::ShortFormat));
}

QString TVFormats::shortTimePattern(const QLocale &locale) {
    return patternFromLocaleFormat(locale.timeFormat(QLocale::ShortFormat));
}

// The symbol follows the digits directly: a German locale with a decimal comma and the euro sign
// gives "00,00€".
QString TVFormats::currencyPattern(const QLocale &locale) {
    return QStringLiteral("00") + locale.decimalPoint() + QStringLiteral("00") +
           locale.currencySymbol();
}

TVFormats::TVFormats(const QLocale &locale)
    : m_locale(locale), m_dateTime(shortDatePattern(locale) + u' ' + shortTimePattern(locale)),
      m_integer(QStringLiteral("#,###,##0")), m_currency(currencyPattern(locale)),
      m_float(QStringLiteral("#,###,##0.00")), m_date(shortDatePattern(locale)),
      m_time(shortTimePattern(locale)) {}

void TVFormats::SetDateTimeFormat(const QString &value) {
    m_dateTime = value.isEmpty() ? shortDatePattern(m_locale) : value;
}

void TVFormats::SetIntegerFormat(const QString &value) {
    const QString sep = m_locale.groupSeparator();
    m_integer = value.isEmpty() ? QStringLiteral("#") + sep + QStringLiteral("###") + sep +
                                      QStringLiteral("##0")
                                : value;
}

void TVFormats::SetCurrencyFormat(const QString &value) {
    m_currency = value.isEmpty() ? currencyPattern(m_locale) : value;
}

void TVFormats::SetFloatFormat(const QString &value) {
    m_float = value.isEmpty() ? QStringLiteral("#,###,###0.00") : value;
}

void TVFormats::SetDateFormat(const QString &value) {
    m_date = value.isEmpty() ? shortDatePattern(m_locale) : value;
}

void TVFormats::SetTimeFormat(const QString &value) {
    m_time = value.isEmpty() ? shortTimePattern(m_locale) : value;
}

// A pattern that is not empty is copied as it stands, so one built from the source's locale keeps
// that form here. Only the pattern texts and Boolean texts change, not m_locale.
void TVFormats::Assign(const TVFormats &source) {
    SetDateTimeFormat(source.m_dateTime);
    SetIntegerFormat(source.m_integer);
    SetCurrencyFormat(source.m_currency);
    SetFloatFormat(source.m_float);
    SetDateFormat(source.m_date);
    SetTimeFormat(source.m_time);
    m_true = source.m_true;
    m_false = source.m_false;
}

} // namespace tq
