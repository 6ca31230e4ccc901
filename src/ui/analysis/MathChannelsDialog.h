// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/MathChannelList.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace tq {

class MathChannels;
class Prompts;

// "Math channels": the list as the math channel file writes it (a JSON array of name, formula,
// unit, pattern, min, max), checked against the log as the user types (the error under it, the
// first values of each channel as a preview), with the starter set, and loading and saving the
// file. OK puts the list into use; a list that does not check cannot be accepted.
class MathChannelsDialog : public QDialog {
    Q_OBJECT
public:
    MathChannelsDialog(MathChannels &channels, Prompts &prompts, QWidget *parent = nullptr);

    void setText(const QString &json);
    QString text() const;
    // The list as typed, when it checks; the error otherwise.
    bool currentList(QList<MathChannel> *list, QString *error) const;

    // File choosers (tests set them; file dialogs by default).
    std::function<QString()> chooseFileToLoad;
    std::function<QString()> chooseFileToSave;

    void accept() override;

private:
    void validate();

    MathChannels &m_channels;
    Prompts &m_prompts;
    QPlainTextEdit *m_edit = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_preview = nullptr;
};

} // namespace tq
