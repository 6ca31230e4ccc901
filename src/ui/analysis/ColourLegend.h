// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

namespace tq {

// A horizontal bar of the colours a table's cells take from the low to the high end of their
// range, with the ends and the middle written under it and what the colours mean beside it.
class ColourLegend : public QWidget {
    Q_OBJECT
public:
    explicit ColourLegend(QWidget *parent = nullptr);

    // colourOf maps a value in [low, high] to its colour; title says what is coloured.
    void setScale(std::function<QColor(double)> colourOf, double low, double high,
                  const QString &title);
    double low() const { return m_low; }
    double high() const { return m_high; }
    QString title() const { return m_title; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor(double)> m_colourOf;
    double m_low = 0, m_high = 1;
    QString m_title;
};

} // namespace tq
