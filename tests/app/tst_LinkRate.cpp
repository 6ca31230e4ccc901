// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LinkRate.h"

#include <QTest>

using namespace tq;

// Checks the highest exchange rate a serial line allows and the hint shown when a measured rate
// falls well below it. The hint takes the measured rate, the baud rate and the record size, and
// its percentage is relative to the line's limit.
class TestLinkRate : public QObject {
    Q_OBJECT
private slots:
    void theLineAllowsBaudOverTenBitsAByteOverTheExchangeSize()
    {
        // 19200 baud = 1920 bytes/s; 5 request bytes + 11 record bytes = 16 bytes an exchange.
        QCOMPARE(lineExchangeRate(19200, 11), 120.0);
        // 960 bytes a second over 5 + 3 bytes is again 120; a baud rate of zero gives zero.
        QCOMPARE(lineExchangeRate(9600, 3), 120.0);
        QCOMPARE(lineExchangeRate(0, 11), 0.0);
    }

    void aRateFarBelowTheLineBlamesTheAdapter_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("hint");
        QTest::newRow("16 ms adapter") << 30.0
                                       << "only 25 % of the 120.0/s that 19200 baud allows: the "
                                          "serial adapter's latency is the likely cause";
        // 71.9 / 120 is 59.9 %, which is printed as 60 but still lies under the limit. Exactly
        // 72.0 gives no hint, so the comparison must use the unrounded share.
        QTest::newRow("just under") << 71.9
                                    << "only 60 % of the 120.0/s that 19200 baud allows: the "
                                       "serial adapter's latency is the likely cause";
        QTest::newRow("60 %") << 72.0 << "";
        QTest::newRow("at the line rate") << 119.0 << "";
        QTest::newRow("faster than the line (unpaced)") << 900.0 << "";
        QTest::newRow("nothing measured") << 0.0 << "";
    }
    void aRateFarBelowTheLineBlamesTheAdapter()
    {
        QFETCH(double, rate);
        QFETCH(QString, hint);
        QCOMPARE(slowLinkHint(rate, 19200, 11), hint);
    }
};

QTEST_GUILESS_MAIN(TestLinkRate)
#include "tst_LinkRate.moc"
