// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/export/ExportFormatsPage.h"

#include "export/ExportRows.h"
#include "export/ExportSettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tq {

namespace {

// Edits the format patterns of an export: six common ones, plus a list of "Field=pattern" lines
// for single fields. Field types are first reduced to a few pattern kinds, which decide both the
// fields offered in the user group and the patterns suggested for them. Choosing a field refills
// the suggestions; adding joins field and pattern into a line of text, and editing splits that
// line again at its first equals sign. The widgets themselves hold the state, which load fills
// from the settings and readInto copies back.
enum class PatternKind { None, Integer, Float, Currency, Date, Time, DateTime };

PatternKind patternKindOf(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return PatternKind::Integer;
    case FieldType::Float:
    case FieldType::BCD:
    case FieldType::FMTBcdField:
        return PatternKind::Float;
    case FieldType::Currency:
        return PatternKind::Currency;
    case FieldType::Date:
        return PatternKind::Date;
    case FieldType::Time:
        return PatternKind::Time;
    case FieldType::DateTime:
    case FieldType::SQLTimeStamp:
        return PatternKind::DateTime;
    // Types that end up here have no pattern kind, so the constructor leaves their fields out of
    // the user combo.
    default:
        return PatternKind::None;
    }
}

} // namespace

// The locale is copied, but the table and the input box are kept by reference and must outlive the
// page. An input box function assigned later is therefore still picked up.
ExportFormatsPage::ExportFormatsPage(const ExportRows &table, const QLocale &locale,
                                     InputBox &inputBox, QWidget *parent)
    : QWidget(parent), m_table(table), m_locale(locale), m_inputBox(inputBox)
{
    auto *common = new QGroupBox(QStringLiteral("Common"), this);
    common->setObjectName(QStringLiteral("CommonFormatsGroup"));
    auto *commonLayout = new QFormLayout(common);
    // Builds one labelled row and returns its edit for the member to keep. The label also forms
    // the accessible name: "Date" becomes "Date format".
    auto add = [&](const QString &label, const QString &name) {
        auto *edit = new QLineEdit(common);
        edit->setObjectName(name);
        edit->setAccessibleName(label + QStringLiteral(" format"));
        auto *l = new QLabel(label, common);
        l->setBuddy(edit);
        commonLayout->addRow(l, edit);
        return edit;
    };
    m_integer = add(QStringLiteral("Integer"), QStringLiteral("IntegerFormatEdit"));
    m_float = add(QStringLiteral("Float"), QStringLiteral("FloatFormatEdit"));
    m_date = add(QStringLiteral("Date"), QStringLiteral("DateFormatEdit"));
    m_time = add(QStringLiteral("Time"), QStringLiteral("TimeFormatEdit"));
    m_dateTime = add(QStringLiteral("DateTime"), QStringLiteral("DateTimeFormatEdit"));
    m_currency = add(QStringLiteral("Currency"), QStringLiteral("CurrencyFormatEdit"));

    m_userGroup = new QGroupBox(QStringLiteral("User"), this);
    m_userGroup->setObjectName(QStringLiteral("UserFormatsGroup"));
    m_userField = new QComboBox(m_userGroup);
    m_userField->setObjectName(QStringLiteral("UserFieldCombo"));
    m_userField->setAccessibleName(QStringLiteral("User format field"));
    m_userPattern = new QComboBox(m_userGroup);
    m_userPattern->setObjectName(QStringLiteral("UserPatternCombo"));
    m_userPattern->setAccessibleName(QStringLiteral("User format pattern"));
    m_userPattern->setEditable(true);
    // Any pattern can be typed, and NoInsert keeps Enter from adding the typed text to the
    // suggestions.
    m_userPattern->setInsertPolicy(QComboBox::NoInsert);
    m_userList = new QListWidget(m_userGroup);
    m_userList->setObjectName(QStringLiteral("UserFormatsList"));
    m_userList->setAccessibleName(QStringLiteral("User formats"));
    auto *addButton = new QPushButton(QStringLiteral("&Add"), m_userGroup);
    addButton->setObjectName(QStringLiteral("UserAddButton"));
    auto *editButton = new QPushButton(QStringLiteral("&Edit"), m_userGroup);
    editButton->setObjectName(QStringLiteral("UserEditButton"));
    auto *deleteButton = new QPushButton(QStringLiteral("&Delete"), m_userGroup);
    deleteButton->setObjectName(QStringLiteral("UserDeleteButton"));
    auto *clearButton = new QPushButton(QStringLiteral("C&lear"), m_userGroup);
    clearButton->setObjectName(QStringLiteral("UserClearButton"));

    auto *userLayout = new QGridLayout(m_userGroup);
    userLayout->addWidget(m_userField, 0, 0);
    userLayout->addWidget(m_userPattern, 0, 1);
    userLayout->addWidget(m_userList, 1, 0, 1, 2);
    auto *userButtons = new QHBoxLayout;
    for (QPushButton *b : {addButton, editButton, deleteButton, clearButton})
        userButtons->addWidget(b);
    userLayout->addLayout(userButtons, 2, 0, 1, 2);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(common);
    layout->addWidget(m_userGroup, 1);

    for (int f = 0; f < table.fieldCount(); ++f) {
        // The table position goes along as item data, because skipped fields make the combo rows
        // differ from it. If field 0 has no pattern kind and field 1 is an integer, row 0 carries
        // 1.
        if (patternKindOf(table.field(f).type) != PatternKind::None)
            m_userField->addItem(table.field(f).name, f);
    }
    // With no field to format, the whole group is disabled, its buttons included.
    m_userGroup->setEnabled(m_userField->count() > 0);

    connect(m_userField, &QComboBox::currentIndexChanged, this, &ExportFormatsPage::fieldChosen);
    connect(addButton, &QPushButton::clicked, this, &ExportFormatsPage::addUserFormat);
    connect(editButton, &QPushButton::clicked, this, &ExportFormatsPage::editUserFormat);
    connect(deleteButton, &QPushButton::clicked, this, &ExportFormatsPage::deleteUserFormat);
    connect(clearButton, &QPushButton::clicked, m_userList, &QListWidget::clear);
    connect(m_userList, &QListWidget::itemDoubleClicked, this, &ExportFormatsPage::editUserFormat);
    // The widget context limits the key to the focused list, so Delete still erases text while a
    // pattern is being typed.
    auto *del =
        new QShortcut(QKeySequence::Delete, m_userList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &ExportFormatsPage::deleteUserFormat);
    // The combo was filled before its signal was connected, so the suggestions for the first field
    // have to be requested here.
    fieldChosen();
    load(ExportSettings(locale));
}

// Date and time suggestions come from the locale's short and long forms. A field type without a
// pattern kind gives an empty list.
QStringList ExportFormatsPage::suggestionsFor(int field) const
{
    const QString shortDate = m_locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = m_locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = m_locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = m_locale.timeFormat(QLocale::LongFormat);
    switch (patternKindOf(m_table.field(field).type)) {
    case PatternKind::Integer:
        return {QStringLiteral("#,###,##0"), QStringLiteral("0")};
    case PatternKind::Float:
        return {QStringLiteral("#,###,##0.00"), QStringLiteral("#,###,##0.000"),
                QStringLiteral("#,###,##0.0000"), QStringLiteral("0.00")};
    case PatternKind::Currency:
        // Joins the locale's own decimal point and currency symbol to fixed digits: with "." and
        // "$" the result is "00.00$".
        return {QStringLiteral("00") + m_locale.decimalPoint() + QStringLiteral("00") +
                m_locale.currencySymbol()};
    case PatternKind::Date:
        return {shortDate, longDate};
    case PatternKind::Time:
        return {shortTime, longTime};
    case PatternKind::DateTime:
        // The date alone, then the four pairings of short and long date with short and long time,
        // then the time alone.
        return {shortDate,
                longDate,
                shortDate + u' ' + shortTime,
                shortDate + u' ' + longTime,
                longDate + u' ' + shortTime,
                longDate + u' ' + longTime,
                shortTime,
                longTime};
    case PatternKind::None:
        break;
    }
    return {};
}

void ExportFormatsPage::fieldChosen()
{
    // Clearing and refilling an editable combo overwrites its text, so the typed pattern is saved
    // first and put back last. It thus survives a change of field.
    const QString typed = m_userPattern->currentText();
    m_userPattern->clear();
    if (m_userField->currentIndex() >= 0)
        m_userPattern->addItems(suggestionsFor(m_userField->currentData().toInt()));
    m_userPattern->setEditText(typed);
}

void ExportFormatsPage::addUserFormat()
{
    const QString pattern = m_userPattern->currentText();
    if (pattern.isEmpty() || m_userField->currentIndex() < 0)
        return;
    // The line is appended without looking for an earlier one, so a field can have several lines.
    m_userList->addItem(m_userField->currentText() + u'=' + pattern);
}

void ExportFormatsPage::editUserFormat()
{
    QListWidgetItem *item = m_userList->currentItem();
    if (!item || !m_inputBox)
        return;
    const QString line = item->text();
    // Only the first equals sign separates, so a pattern may contain more. For "Id=0.00" eq is 2:
    // the box is offered "0.00", and "Id=" is kept in front of the answer. Without any sign eq is
    // -1, so the whole line is offered and replaced.
    const qsizetype eq = line.indexOf(u'=');
    const auto answer = m_inputBox(QStringLiteral("New format value"),
                                   QStringLiteral("Enter Value:"), line.mid(eq + 1));
    // An empty answer would leave a line that formats nothing; keep the old one.
    if (answer && !answer->isEmpty())
        item->setText(line.left(eq + 1) + *answer);
}

void ExportFormatsPage::deleteUserFormat()
{
    // Deleting an item also removes it from its list; with no current item the pointer is null and
    // nothing happens.
    delete m_userList->currentItem();
}

// Writes only the six patterns and the user lines; the other settings keep the values the caller
// passed in.
void ExportFormatsPage::readInto(ExportSettings &s) const
{
    s.integerFormat = m_integer->text();
    s.floatFormat = m_float->text();
    s.dateFormat = m_date->text();
    s.timeFormat = m_time->text();
    s.dateTimeFormat = m_dateTime->text();
    s.currencyFormat = m_currency->text();
    s.userFormats.clear();
    for (int row = 0; row < m_userList->count(); ++row)
        s.userFormats << m_userList->item(row)->text();
}

void ExportFormatsPage::load(const ExportSettings &s)
{
    m_integer->setText(s.integerFormat);
    m_float->setText(s.floatFormat);
    m_date->setText(s.dateFormat);
    m_time->setText(s.timeFormat);
    m_dateTime->setText(s.dateTimeFormat);
    m_currency->setText(s.currencyFormat);
    // Clearing first makes the settings' lines replace the list, so that loading twice does not
    // double them.
    m_userList->clear();
    m_userList->addItems(s.userFormats);
}

} // namespace tq
