// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;

namespace tq {

class ExportRows;
struct ExportSettings;

// The "&Formats" page: group "Common" with the six patterns, and group "User" with per-field
// patterns: a field combo, a pattern combo with suggestions for the field's type, and the
// list of "Field=pattern" lines with Add, Edit, Delete and Clear.
class ExportFormatsPage : public QWidget {
public:
    // Asks for a text: (title, prompt, value) -> the answer, none on Cancel.
    using InputBox =
        std::function<std::optional<QString>(const QString &, const QString &, const QString &)>;

    ExportFormatsPage(const ExportRows &table, const QLocale &locale, InputBox &inputBox,
                      QWidget *parent = nullptr);

    // The six patterns and the user lines into / from the settings.
    void readInto(ExportSettings &settings) const;
    void load(const ExportSettings &settings);

    // The suggestions of the pattern combo for a field of the table.
    QStringList suggestionsFor(int field) const;

    void addUserFormat();
    void editUserFormat();
    void deleteUserFormat();

private:
    void fieldChosen();

    const ExportRows &m_table;
    QLocale m_locale;
    InputBox &m_inputBox;
    QLineEdit *m_integer, *m_float, *m_date, *m_time, *m_dateTime, *m_currency;
    QGroupBox *m_userGroup;
    QComboBox *m_userField;
    QComboBox *m_userPattern;
    QListWidget *m_userList;
};

} // namespace tq
