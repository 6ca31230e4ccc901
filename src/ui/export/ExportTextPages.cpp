// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/export/ExportTextPages.h"

#include "export/ExportRows.h"
#include "export/ExportSettings.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tq {

namespace {

// Holds three pages of export options: header and footer text, column captions, and the page texts
// and fonts for Excel. Each translates between what its widgets show and the form the export
// options use: memos become lists of lines, and grid rows become "Field=Caption" lines. Fonts are
// the exception, as they live in members and the preview labels only mirror them, so a font change
// has to be followed by showFonts. An empty memo yields no lines here, where a plain split would
// return one empty line.
QStringList memoLines(const QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// Gives for example "Arial, 10 pt, bold". Underline and strikeout are not spelled out; they show
// only through the font set on the preview.
QString fontText(const TExcelFont &f)
{
    QString text = QStringLiteral("%1, %2 pt").arg(f.name).arg(f.size);
    if (f.bold)
        text += QStringLiteral(", bold");
    if (f.italic)
        text += QStringLiteral(", italic");
    return text;
}

} // namespace

ExportHeaderFooterPage::ExportHeaderFooterPage(QWidget *parent) : QWidget(parent)
{
    m_header = new QPlainTextEdit(this);
    m_header->setObjectName(QStringLiteral("HeaderMemo"));
    m_header->setAccessibleName(QStringLiteral("Header text"));
    m_footer = new QPlainTextEdit(this);
    m_footer->setObjectName(QStringLiteral("FooterMemo"));
    m_footer->setAccessibleName(QStringLiteral("Footer text"));
    auto *headerLabel = new QLabel(QStringLiteral("Header text:"), this);
    headerLabel->setBuddy(m_header);
    auto *footerLabel = new QLabel(QStringLiteral("Footer text:"), this);
    footerLabel->setBuddy(m_footer);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(headerLabel);
    layout->addWidget(m_header);
    layout->addWidget(footerLabel);
    layout->addWidget(m_footer);
}

QStringList ExportHeaderFooterPage::header() const
{
    return memoLines(m_header);
}

QStringList ExportHeaderFooterPage::footer() const
{
    return memoLines(m_footer);
}

void ExportHeaderFooterPage::setHeader(const QStringList &lines)
{
    // Lines are joined with the same character memoLines splits at, so they read back unchanged,
    // except that a single empty line comes back as none.
    m_header->setPlainText(lines.join(u'\n'));
}

void ExportHeaderFooterPage::setFooter(const QStringList &lines)
{
    m_footer->setPlainText(lines.join(u'\n'));
}

ExportCaptionsPage::ExportCaptionsPage(const ExportRows &table, QWidget *parent)
    : QWidget(parent), m_table(table)
{
    m_grid = new QTableWidget(table.fieldCount(), 2, this);
    m_grid->setObjectName(QStringLiteral("CaptionsGrid"));
    m_grid->setAccessibleName(QStringLiteral("Column captions"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Field"), QStringLiteral("Column's caption")});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every cell gets an item here, which lets captions and setCaptions use item() without a null
    // check. The caption starts out as the field's display label.
    for (int f = 0; f < table.fieldCount(); ++f) {
        auto *field = new QTableWidgetItem(table.field(f).displayName());
        // The first column is the key that setCaptions matches lines against, so the user must not
        // edit it.
        field->setFlags(field->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(f, 0, field);
        m_grid->setItem(f, 1, new QTableWidgetItem(table.field(f).displayName()));
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
}

QStringList ExportCaptionsPage::captions() const
{
    QStringList lines;
    for (int row = 0; row < m_grid->rowCount(); ++row)
        lines << m_grid->item(row, 0)->text() + u'=' + m_grid->item(row, 1)->text();
    return lines;
}

void ExportCaptionsPage::setCaptions(const QStringList &lines)
{
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QString name = m_grid->item(row, 0)->text();
        // Starting from the field's own label resets rows that no line names.
        QString caption = name;
        for (const QString &line : lines) {
            // Splits at the first equals sign, so a caption may contain more of them; lines
            // without one are ignored. Spaces around both parts are dropped: "Id = No. " gives
            // field "Id" the caption "No.". There is no break after a match, which is what lets a
            // later line win. "Id=" sets an empty caption.
            const qsizetype eq = line.indexOf(u'=');
            if (eq >= 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                caption = line.mid(eq + 1).trimmed();
        }
        m_grid->item(row, 1)->setText(caption);
    }
}

// The font dialog function is kept by reference: it must outlive the page, and one assigned later
// is still used.
ExportExcelPage::ExportExcelPage(FontDialog &fontDialog, QWidget *parent)
    : QWidget(parent), m_fontDialog(fontDialog)
{
    m_pageHeader = new QLineEdit(this);
    m_pageHeader->setObjectName(QStringLiteral("PageHeaderEdit"));
    m_pageHeader->setAccessibleName(QStringLiteral("Page header"));
    m_pageFooter = new QLineEdit(this);
    m_pageFooter->setObjectName(QStringLiteral("PageFooterEdit"));
    m_pageFooter->setAccessibleName(QStringLiteral("Page footer"));
    m_defaultPreview = new QLabel(this);
    m_defaultPreview->setObjectName(QStringLiteral("DefaultFontPreview"));
    m_defaultPreview->setFrameShape(QFrame::StyledPanel);
    m_rowHeaderPreview = new QLabel(this);
    m_rowHeaderPreview->setObjectName(QStringLiteral("RowHeaderFontPreview"));
    m_rowHeaderPreview->setFrameShape(QFrame::StyledPanel);
    auto *defaultButton = new QPushButton(QStringLiteral("Select..."), this);
    defaultButton->setObjectName(QStringLiteral("DefaultFontButton"));
    defaultButton->setAccessibleName(QStringLiteral("Select the default font"));
    auto *rowHeaderButton = new QPushButton(QStringLiteral("Select..."), this);
    rowHeaderButton->setObjectName(QStringLiteral("RowHeaderFontButton"));
    rowHeaderButton->setAccessibleName(QStringLiteral("Select the row header font"));

    auto *layout = new QGridLayout(this);
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    layout->addWidget(label(QStringLiteral("Page header"), m_pageHeader), 0, 0);
    layout->addWidget(m_pageHeader, 0, 1, 1, 2);
    layout->addWidget(label(QStringLiteral("Page footer"), m_pageFooter), 1, 0);
    layout->addWidget(m_pageFooter, 1, 1, 1, 2);
    layout->addWidget(label(QStringLiteral("Default font"), defaultButton), 2, 0);
    layout->addWidget(m_defaultPreview, 2, 1);
    layout->addWidget(defaultButton, 2, 2);
    layout->addWidget(label(QStringLiteral("Row header font"), rowHeaderButton), 3, 0);
    layout->addWidget(m_rowHeaderPreview, 3, 1);
    layout->addWidget(rowHeaderButton, 3, 2);
    // An empty fifth row takes up the spare height, so the four rows of controls stay together at
    // the top.
    layout->setRowStretch(4, 1);
    layout->setColumnStretch(1, 1);

    connect(defaultButton, &QPushButton::clicked, this,
            [this] { chooseFont(m_defaultFont, QStringLiteral("Default font")); });
    connect(rowHeaderButton, &QPushButton::clicked, this,
            [this] { chooseFont(m_rowHeaderFont, QStringLiteral("Row header font")); });
    // Default settings fill the edits, fonts and previews, so the page is consistent before the
    // caller loads anything.
    load(ExportSettings());
}

QFont ExportExcelPage::toQFont(const TExcelFont &f)
{
    QFont font(f.name);
    font.setPointSize(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

TExcelFont ExportExcelPage::toExcelFont(const QFont &font, const TExcelFont &base)
{
    // Starting from the base keeps whatever a QFont does not supply here, such as the colour.
    TExcelFont f = base;
    f.name = font.family();
    // A QFont sized in pixels reports a point size of -1; the base size is kept then.
    if (font.pointSize() > 0)
        f.size = font.pointSize();
    f.bold = font.bold();
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikeOut = font.strikeOut();
    return f;
}

// The font parameter refers to one of the two member fonts and is changed in place. Without a
// dialog function, or on Cancel, both it and the previews stay as they were.
void ExportExcelPage::chooseFont(TExcelFont &font, const QString &title)
{
    if (!m_fontDialog)
        return;
    if (const auto chosen = m_fontDialog(toQFont(font), title)) {
        font = toExcelFont(*chosen, font);
        showFonts();
    }
}

// Refreshes both previews from the members, whichever font changed, using the font itself to draw
// its description.
void ExportExcelPage::showFonts()
{
    m_defaultPreview->setText(fontText(m_defaultFont));
    m_defaultPreview->setFont(toQFont(m_defaultFont));
    m_rowHeaderPreview->setText(fontText(m_rowHeaderFont));
    m_rowHeaderPreview->setFont(toQFont(m_rowHeaderFont));
}

void ExportExcelPage::readInto(ExportSettings &s) const
{
    s.pageHeader = m_pageHeader->text();
    s.pageFooter = m_pageFooter->text();
    // Fonts come from the members and not from the previews, whose text leaves out some of the
    // styles.
    s.defaultFont = m_defaultFont;
    s.rowHeaderFont = m_rowHeaderFont;
}

void ExportExcelPage::load(const ExportSettings &s)
{
    m_pageHeader->setText(s.pageHeader);
    m_pageFooter->setText(s.pageFooter);
    m_defaultFont = s.defaultFont;
    m_rowHeaderFont = s.rowHeaderFont;
    // Needed after the members are assigned, or the previews would go on showing the former fonts.
    showFonts();
}

} // namespace tq
