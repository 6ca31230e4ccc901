// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tq {

// Colours as 0xRRGGBB (the core has no GUI colour type).
using ColorRgb = quint32;
constexpr ColorRgb rgbOf(int r, int g, int b) {
    return ColorRgb((r << 16) | (g << 8) | b);
}

enum class TExcelColor {
    eclDefault,
    eclBlack,
    eclRed,
    eclGreen,
    eclBlue,
    eclYellow,
    eclCyan,
    eclMagenta,
    eclWhite
};

// The colour of a listed TExcelColor, and the colour a font colour stands for (eclDefault for
// any other colour, and for the system's text colour, which has no RGB value).
ColorRgb excelColorRgb(TExcelColor color);
QString excelColorName(TExcelColor color); // empty for eclDefault
TExcelColor excelColorOf(std::optional<ColorRgb> color);

// The largest font size in points: the worksheet keeps a font's height in 1/20 points in 16
// bits, and spreadsheet programs offer no larger size.
inline constexpr int kMaxFontSize = 409;

// A font as the worksheet stores it: name, whole points and style bits.
struct TExcelFont {
    QString name = QStringLiteral("Arial");
    int size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::optional<ColorRgb> color; // none: the system's text colour
    bool operator==(const TExcelFont &) const = default;
};

// Page texts, fonts and caption colour of the Excel writer.
class TExcelOptions {
public:
    TExcelOptions();

    QString PageHeader() const { return m_pageHeader; }
    void SetPageHeader(const QString &v) { m_pageHeader = v; }
    QString PageFooter() const { return m_pageFooter; }
    void SetPageFooter(const QString &v) { m_pageFooter = v; }
    const TExcelFont &DefaultFont() const { return m_defaultFont; }
    void SetDefaultFont(const TExcelFont &v) { m_defaultFont = v; }
    const TExcelFont &RowHeaderFont() const { return m_rowHeaderFont; }
    // Copies the font and takes the caption colour from the font's colour.
    void SetRowHeaderFont(const TExcelFont &v);
    TExcelColor RowHeaderFontColor() const { return m_rowHeaderFontColor; }
    // Gives the row header font the colour (eclDefault leaves the font alone).
    void SetRowHeaderFontColor(TExcelColor v);

    // Copies the page texts and both fonts.
    void Assign(const TExcelOptions &source);

private:
    QString m_pageHeader;
    QString m_pageFooter = QStringLiteral("Page &P of &N");
    TExcelFont m_defaultFont;
    TExcelFont m_rowHeaderFont;
    TExcelColor m_rowHeaderFontColor = TExcelColor::eclDefault;
};

} // namespace tq
