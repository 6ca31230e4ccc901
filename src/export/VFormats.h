// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>

namespace tq {

// The default output pattern per value type. Setting a pattern to the empty string stores its
// locale fallback; the Boolean texts have none.
class TVFormats {
public:
    explicit TVFormats(const QLocale &locale = QLocale());

    QString DateTimeFormat() const { return m_dateTime; }
    QString IntegerFormat() const { return m_integer; }
    QString CurrencyFormat() const { return m_currency; }
    QString FloatFormat() const { return m_float; }
    QString DateFormat() const { return m_date; }
    QString TimeFormat() const { return m_time; }
    QString BooleanTrue() const { return m_true; }
    QString BooleanFalse() const { return m_false; }

    void SetDateTimeFormat(const QString &value);
    void SetIntegerFormat(const QString &value);
    void SetCurrencyFormat(const QString &value);
    void SetFloatFormat(const QString &value);
    void SetDateFormat(const QString &value);
    void SetTimeFormat(const QString &value);
    void SetBooleanTrue(const QString &value) { m_true = value; }
    void SetBooleanFalse(const QString &value) { m_false = value; }

    // Copies all eight; the six patterns through their setters (so with this locale's
    // fallbacks).
    void Assign(const TVFormats &source);

    const QLocale &Locale() const { return m_locale; }

    // Locale patterns in the pattern language.
    static QString shortDatePattern(const QLocale &locale);
    static QString shortTimePattern(const QLocale &locale);
    static QString currencyPattern(const QLocale &locale);

private:
    QLocale m_locale;
    QString m_dateTime, m_integer, m_currency, m_float, m_date, m_time;
    QString m_true = QStringLiteral("True");
    QString m_false = QStringLiteral("False");
};

} // namespace tq
