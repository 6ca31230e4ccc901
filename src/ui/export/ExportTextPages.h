// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/ExcelOptions.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace tq {

class ExportRows;
struct ExportSettings;

// The "Hea&der && Footer" page: the two memos.
class ExportHeaderFooterPage : public QWidget {
public:
    explicit ExportHeaderFooterPage(QWidget *parent = nullptr);
    QStringList header() const;
    QStringList footer() const;
    void setHeader(const QStringList &lines);
    void setFooter(const QStringList &lines);

private:
    QPlainTextEdit *m_header;
    QPlainTextEdit *m_footer;
};

// The "&Captions" page: one row per table field, "Field" (read-only) and "Column's caption".
class ExportCaptionsPage : public QWidget {
public:
    explicit ExportCaptionsPage(const ExportRows &table, QWidget *parent = nullptr);
    // One "Field=Caption" line per row.
    QStringList captions() const;
    // Each row takes the caption of the last line naming its field (any case); rows no line
    // names show their field again.
    void setCaptions(const QStringList &lines);

private:
    const ExportRows &m_table;
    QTableWidget *m_grid;
};

// The "&Excel Options" page: page header and footer, and the two fonts with previews.
class ExportExcelPage : public QWidget {
public:
    // Asks for a font: (current, dialog title) -> the choice, none on Cancel.
    using FontDialog = std::function<std::optional<QFont>(const QFont &, const QString &)>;

    ExportExcelPage(FontDialog &fontDialog, QWidget *parent = nullptr);

    void readInto(ExportSettings &settings) const;
    void load(const ExportSettings &settings);

    static QFont toQFont(const TExcelFont &font);
    // Keeps the colour of `base`: the font dialog has none.
    static TExcelFont toExcelFont(const QFont &font, const TExcelFont &base);

private:
    void chooseFont(TExcelFont &font, const QString &title);
    void showFonts();

    FontDialog &m_fontDialog;
    QLineEdit *m_pageHeader;
    QLineEdit *m_pageFooter;
    QLabel *m_defaultPreview;
    QLabel *m_rowHeaderPreview;
    TExcelFont m_defaultFont;
    TExcelFont m_rowHeaderFont;
};

} // namespace tq
