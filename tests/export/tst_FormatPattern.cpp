// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/FormatPattern.h"
#include "export/VFormats.h"
#include "store/LogTable.h"

#include <QTest>

#include <cmath>

using namespace tq;

// Checks number, date and time patterns against literal texts, and the TVFormats object that
// stores such patterns. Tests with a _data twin are table driven: QTest runs the body once per
// row, and QFETCH picks the columns by name, so names and types must agree in both. The
// fifteen-digit tests hold generalText, formatGeneral and roundTo15Digits to one answer on chosen
// values; a long pseudo-random series then compares generalText and roundTo15Digits with Qt's own
// text.
class TestFormatPattern : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this before the tests. Calls below that name no locale expect US separators, as
    // in 1,200,000 and 2.500, so the default is pinned here; otherwise the results would follow
    // the settings of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void numbersFollowThePattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouping") << "#,###,##0" << 1200000.0 << "1,200,000";
        QTest::newRow("grouping of zero") << "#,###,##0" << 0.0 << "0";
        QTest::newRow("three decimals") << "#,###,##0.000" << 2.5 << "2.500";
        // The double nearest to 2.675 lies slightly below it, so rounding the binary value would
        // give 2.67. The expected 2.68 means that the half is judged on the decimal digits.
        QTest::newRow("half away from zero") << "0.00" << 2.675 << "2.68";
        QTest::newRow("negative half away") << "0.00" << -2.675 << "-2.68";
        // 0.25 is exact in binary and so a true tie; rounding ties to even would give 0.2.
        QTest::newRow("half of one decimal") << "0.0" << 0.25 << "0.3";
        QTest::newRow("carry into integer") << "0.00" << 9.996 << "10.00";
        QTest::newRow("grid one decimal") << "#####0.#" << 12.34 << "12.3";
        QTest::newRow("grid whole number") << "#####0.#" << 3.0 << "3";
        QTest::newRow("grid zero") << "#####0.#" << 0.0 << "0";
        QTest::newRow("hash only drops zero") << "#" << 0.0 << "";
        QTest::newRow("more digits than placeholders") << "00" << 12345.0 << "12345";
        QTest::newRow("leading zeros") << "0000" << 42.0 << "0042";
        // Digits fill the placeholders from the right while the literal keeps its place: 1234 puts
        // 34 behind the dash and 12 before it.
        QTest::newRow("literals in place") << "00-00" << 1234.0 << "12-34";
        QTest::newRow("literal suffix") << "0.0 V" << 13.85 << "13.9 V";
        QTest::newRow("negative section") << "0.0;(0.0)" << -1.25 << "(1.3)";
        QTest::newRow("zero section") << "0.0;-0.0;nil" << 0.0 << "nil";
        // The section is chosen after rounding: 0.2 becomes 0 under the first section, so the
        // third one writes nil although the value is positive.
        QTest::newRow("rounds to zero uses zero section") << "0;-0;nil" << 0.2 << "nil";
        QTest::newRow("negative rounding to zero has no sign") << "0.0" << -0.01 << "0.0";
        QTest::newRow("empty negative section uses positive") << "0.0;;z" << -3.0 << "-3.0";
        QTest::newRow("empty pattern is general") << "" << 101.3 << "101.3";
        QTest::newRow("negative with grouping") << "#,##0.00" << -1234567.891 << "-1,234,567.89";
        QTest::newRow("small fraction") << "0.000" << 0.0005 << "0.001";
        // Fifteen significant digits are kept and the other integer places become zeros:
        // 123456789012345678 rounds to 123456789012346 followed by three zeros.
        QTest::newRow("beyond fifteen digits zeros")
            << "0" << 123456789012345678.0 << "123456789012346000";
        // Forty decimals at most, however many zeros ask for more.
        const QString sixtyZeros(60, u'0');
        QTest::newRow("sixty decimal zeros")
            << "0." + sixtyZeros << 1.5 << "1.5" + QString(39, u'0');
        QTest::newRow("sixty decimal zeros of zero")
            << "0." + sixtyZeros << 0.0 << "0." + QString(40, u'0');
        // The two decimals of 2.25 and 38 zeros make forty. The literal still follows, so the cap
        // shortens the digits and not the rest of the pattern.
        QTest::newRow("sixty decimal zeros, literal after")
            << "0." + sixtyZeros + " V" << 2.25 << "2.25" + QString(38, u'0') + " V";
        QTest::newRow("zero section of sixty decimals")
            << "0;-0;0." + sixtyZeros << 0.0 << "0." + QString(40, u'0');
    }
    void numbersFollowThePattern()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatFloat(pattern, value), text);
    }

    void integersFollowThePattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouping") << "#,###,##0" << qint64(1200000) << "1,200,000";
        QTest::newRow("zero") << "#,###,##0" << qint64(0) << "0";
        QTest::newRow("negative") << "#,###,##0" << qint64(-1234) << "-1,234";
        QTest::newRow("decimals of an integer") << "0.00" << qint64(7) << "7.00";
        QTest::newRow("empty pattern") << "" << qint64(-5) << "-5";
    }
    void integersFollowThePattern()
    {
        QFETCH(QString, pattern);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(formatInteger(pattern, value), text);
    }

    void separatorsComeFromTheLocale()
    {
        // The patterns keep the comma for grouping and the point for decimals; the locale passed
        // here changes what is written for them, and it overrides the US default from
        // initTestCase.
        const QLocale german(QLocale::German, QLocale::Germany);
        QCOMPARE(formatInteger(u"#,###,##0", 1200000, german), QString("1.200.000"));
        QCOMPARE(formatFloat(u"#,###,##0.000", 2.5, german), QString("2,500"));
    }

    void generalTextHasUpToFifteenDigits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("one decimal") << 101.3 << "101.3";
        QTest::newRow("integer") << 3500.0 << "3500";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative") << -0.25 << "-0.25";
        QTest::newRow("sum error hidden") << 0.1 + 0.2 << "0.3";
        QTest::newRow("fifteen digits") << 1.0 / 3.0 << "0.333333333333333";
        QTest::newRow("tiny uses exponent") << 0.00001 << "1e-05";
        QTest::newRow("huge uses exponent") << 1e20 << "1e+20";
        QTest::newRow("no trailing zeros after a difference") << 1.09 - 0.9 << "0.19";
        // This literal is not exact in binary, so the side of the half it falls on depends on the
        // stored double. The expected text is therefore taken from Qt instead of being written
        // out.
        QTest::newRow("half way at the sixteenth digit")
            << 1.000000000000005 << QString::number(1.000000000000005, 'g', 15);
        QTest::newRow("carry through nines") << 9.9999999999999996 << "10";
        // Exact halves at the sixteenth digit (binary fractions): up, as Qt's own text.
        QTest::newRow("exact half rounds up") << 1234567890123.125 << "1234567890123.13";
        QTest::newRow("exact half of an integer") << 100000000000000.5 << "100000000000001";
        QTest::newRow("just below a half") << std::nextafter(1234567890123.125, 0.0)
                                           << "1234567890123.12";
        QTest::newRow("smallest fixed") << 0.0001 << "0.0001";
        QTest::newRow("largest fixed") << 999999999999999.0 << "999999999999999";
        // The stored double is 999999999999999.875. Fifteen digits carry it to 1000000000000000,
        // which has sixteen integer digits, so the form is picked after rounding and the exponent
        // appears.
        QTest::newRow("rounds out of the fixed range") << 999999999999999.9 << "1e+15";
    }
    void generalTextHasUpToFifteenDigits()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(generalText(value), text);
        // The same digits as the table's own plain text.
        QCOMPARE(generalText(value), formatGeneral(value));
        QCOMPARE(roundTo15Digits(value), QString(text).toDouble());
    }

    // Values of every kind a log holds, against Qt's own 15-digit text: short decimals,
    // quotients with endless digits, sums with binary noise, and the values beside them.
    void generalTextMatchesQtOnManyValues()
    {
        // A fixed seed gives the same values on each run, so a failure can be repeated. The
        // unsigned arithmetic wraps at 32 bits by definition.
        quint32 seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed;
        };
        for (int i = 0; i < 200000; ++i) {
            // next() % 19 is 0 to 18, so the power of ten runs from -5 to 13 and the cases that
            // use it reach both sides of the switch to exponent form.
            const double scale = std::pow(10.0, int(next() % 19) - 5);
            double v = 0;
            switch (next() % 5) {
            case 4: // any 53 bits, at any scale of the fixed range and a little beyond
                v = std::ldexp(double((quint64(next()) << 21) ^ next()) + 4503599627370496.0,
                               int(next() % 70) - 70);
                break;
            case 0: v = double(next() % 100000) / 1000.0 * scale; break;
            case 1: v = double(next()) / double(next() % 997 + 1) * scale / 1e6; break;
            case 2: v = (double(next() % 1000) * 0.01 - 0.9) * scale; break;
            // Odd rounds take the next double above a two-decimal value and even rounds the one
            // below, so the text must hide an error in the last bit in both directions.
            default: v = std::nextafter(double(next() % 10000) / 100.0, i % 2 ? 1e300 : 0.0); break;
            }
            if (next() % 2)
                v = -v;
            // Negating a zero gives -0.0, which still compares equal to 0.0 but may be written
            // with a minus sign by Qt. A plain 0 is expected for both.
            const QString expected = v == 0.0 ? QStringLiteral("0") : QString::number(v, 'g', 15);
            if (generalText(v) != expected)
                QFAIL(qPrintable(QString("%1: %2, not %3")
                                     .arg(QString::number(v, 'g', 17), generalText(v), expected)));
            if (!(roundTo15Digits(v) == expected.toDouble()))
                QFAIL(qPrintable(QString("round %1").arg(QString::number(v, 'g', 17))));
        }
    }

    void dateTimesFollowThePattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::newRow("dialog date") << "dd.MM.yyyy"
                                     << "05.03.2026";
        QTest::newRow("dialog time: m after h is minutes") << "h:mm"
                                                           << "14:07";
        QTest::newRow("short forms") << "d/m/yy"
                                     << "5/3/26";
        QTest::newRow("n is minutes") << "hh:nn:ss"
                                      << "14:07:09";
        QTest::newRow("twelve hour clock") << "h:mm AMPM"
                                           << "2:07 PM";
        QTest::newRow("month name") << "d mmm yyyy"
                                    << "5 Mar 2026";
    }
    void dateTimesFollowThePattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        // Day, month, minute and second have one digit, which shows where a pattern pads them, and
        // an hour after noon separates 14:07 from 2:07 PM.
        const QDateTime dt(QDate(2026, 3, 5), QTime(14, 7, 9));
        QCOMPARE(formatDateTime(pattern, dt), text);
    }

    void formatsStartFromTheirCreationValues()
    {
        TVFormats f;
        QCOMPARE(f.IntegerFormat(), QString("#,###,##0"));
        QCOMPARE(f.FloatFormat(), QString("#,###,##0.00"));
        QCOMPARE(f.CurrencyFormat(), QString("00.00$"));
        QCOMPARE(f.DateFormat(), QString("m/d/yy"));
        QCOMPARE(f.DateTimeFormat(), f.DateFormat() + " " + f.TimeFormat());
        QCOMPARE(f.BooleanTrue(), QString("True"));
        QCOMPARE(f.BooleanFalse(), QString("False"));
    }

    void emptyPatternsStoreTheirFallbacks()
    {
        // The German locale makes the origin of each fallback visible: the integer and currency
        // ones carry its separators and euro sign, while the float one is expected with commas and
        // a point. An empty date-time pattern falls back to the date alone, and an empty
        // BooleanTrue stays empty.
        TVFormats f(QLocale(QLocale::German, QLocale::Germany));
        f.SetIntegerFormat(QString());
        QCOMPARE(f.IntegerFormat(), QString("#.###.##0"));
        f.SetFloatFormat(QString());
        QCOMPARE(f.FloatFormat(), QString("#,###,###0.00"));
        f.SetCurrencyFormat(QString());
        QCOMPARE(f.CurrencyFormat(), QString("00,00€"));
        f.SetDateTimeFormat(QString());
        QCOMPARE(f.DateTimeFormat(), f.DateFormat());
        f.SetTimeFormat(QString());
        QCOMPARE(f.TimeFormat(), TVFormats::shortTimePattern(f.Locale()));
        f.SetBooleanTrue(QString());
        QCOMPARE(f.BooleanTrue(), QString());

        // The copy starts with the US default, so dots in its integer pattern can come only from
        // f. Its empty BooleanTrue shows that Assign does not bring the creation value True back.
        TVFormats copy;
        copy.Assign(f);
        QCOMPARE(copy.IntegerFormat(), QString("#.###.##0"));
        QCOMPARE(copy.BooleanTrue(), QString());
    }
};

QTEST_GUILESS_MAIN(TestFormatPattern)
#include "tst_FormatPattern.moc"
