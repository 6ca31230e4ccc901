// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ExcelOptions.h"

#include <array>

namespace tq {

namespace {
// Maps the listed font colours to RGB values and names, and keeps the fonts and caption colour of
// the Excel options in step. One table serves the lookups in both directions, so a new colour
// needs a row there. The caption colour follows from the row header font through this table, and
// setting a listed caption colour writes its RGB value back into that font.
struct ColorEntry {
    TExcelColor color;
    ColorRgb rgb;
    const char *name;
};
constexpr std::array<ColorEntry, 8> kColors = {{
    {TExcelColor::eclBlack, rgbOf(0, 0, 0), "Black"},
    {TExcelColor::eclRed, rgbOf(255, 0, 0), "Red"},
    {TExcelColor::eclGreen, rgbOf(0, 128, 0), "Green"},
    {TExcelColor::eclBlue, rgbOf(0, 0, 255), "Blue"},
    {TExcelColor::eclYellow, rgbOf(255, 255, 0), "Yellow"},
    {TExcelColor::eclCyan, rgbOf(0, 255, 255), "Cyan"},
    {TExcelColor::eclMagenta, rgbOf(255, 0, 255), "Magenta"},
    {TExcelColor::eclWhite, rgbOf(255, 255, 255), "White"},
}};
} // namespace

ColorRgb excelColorRgb(TExcelColor color) {
    for (const ColorEntry &e : kColors) {
        if (e.color == color)
            return e.rgb;
    }
    return rgbOf(0, 0, 0);
}

QString excelColorName(TExcelColor color) {
    for (const ColorEntry &e : kColors) {
        if (e.color == color)
            return QString::fromLatin1(e.name);
    }
    return QString();
}

TExcelColor excelColorOf(std::optional<ColorRgb> color) {
    if (!color)
        return TExcelColor::eclDefault;
    for (const ColorEntry &e : kColors) {
        // The mask drops any bits above the RGB part: 0xFFFF0000 becomes 0xFF0000 and matches
        // eclRed. The match is exact, so 0xFE0000 ends as eclDefault.
        if (e.rgb == (*color & 0xFFFFFFu))
            return e.color;
    }
    return TExcelColor::eclDefault;
}

TExcelOptions::TExcelOptions() {
    // The in-class defaults are already set here, so this starts as Arial 10.
    m_rowHeaderFont = m_defaultFont;
    m_rowHeaderFont.bold = true;
}

void TExcelOptions::SetRowHeaderFont(const TExcelFont &v) {
    m_rowHeaderFont = v;
    m_rowHeaderFontColor = excelColorOf(v.color);
}

void TExcelOptions::SetRowHeaderFontColor(TExcelColor v) {
    m_rowHeaderFontColor = v;
    if (v != TExcelColor::eclDefault)
        m_rowHeaderFont.color = excelColorRgb(v);
}

void TExcelOptions::Assign(const TExcelOptions &source) {
    m_pageHeader = source.m_pageHeader;
    m_pageFooter = source.m_pageFooter;
    m_defaultFont = source.m_defaultFont;
    // Through the setter, so the caption colour is derived from the copied font.
    SetRowHeaderFont(source.m_rowHeaderFont);
}

} // namespace tq
