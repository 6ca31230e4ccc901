// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/MathChannelsDialog.h"

#include "analysis/MathChannels.h"
#include "analysis/TableText.h"
#include "app/Prompts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tq {

MathChannelsDialog::MathChannelsDialog(MathChannels &channels, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_channels(channels), m_prompts(prompts)
{
    setObjectName(QStringLiteral("MathChannelsDialog"));
    setWindowTitle(tr("Math channels"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("MathChannelsEdit"));
    m_edit->setAccessibleName(tr("Math channels as JSON"));
    m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("MathChannelsError"));
    m_error->setStyleSheet(QStringLiteral("color: red"));
    m_error->setWordWrap(true);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("MathChannelsPreview"));
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *starter = new QPushButton(tr("&Starter set"), this);
    starter->setObjectName(QStringLiteral("StarterSetButton"));
    auto *load = new QPushButton(tr("&Load..."), this);
    load->setObjectName(QStringLiteral("LoadChannelsButton"));
    auto *save = new QPushButton(tr("Sa&ve..."), this);
    save->setObjectName(QStringLiteral("SaveChannelsButton"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *row = new QHBoxLayout;
    row->addWidget(starter);
    row->addWidget(load);
    row->addWidget(save);
    row->addStretch(1);
    row->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("An array of {\"name\", \"formula\", \"unit\", \"pattern\", "
                                    "\"min\", \"max\"}; the last four may be left out."),
                                 this));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_error);
    layout->addWidget(m_preview);
    layout->addLayout(row);
    resize(640, 420);

    connect(m_edit, &QPlainTextEdit::textChanged, this, &MathChannelsDialog::validate);
    connect(starter, &QPushButton::clicked, this, [this] {
        QList<MathChannel> list;
        QString error;
        if (!currentList(&list, &error))
            list.clear();
        for (const MathChannel &c : starterMathChannels()) {
            if (std::none_of(list.begin(), list.end(),
                             [&](const MathChannel &m) { return m.name == c.name; }))
                list << c;
        }
        setText(QString::fromUtf8(mathChannelsToJson(list)));
    });
    connect(load, &QPushButton::clicked, this, [this] {
        const QString path =
            chooseFileToLoad
                ? chooseFileToLoad()
                : QFileDialog::getOpenFileName(this, tr("Load math channels"), QString(),
                                               tr("Math channels (*.json)"));
        if (path.isEmpty())
            return;
        QList<MathChannel> list;
        QString error;
        if (!loadMathChannelsFile(path, &list, &error)) {
            m_prompts.notice(error);
            return;
        }
        setText(QString::fromUtf8(mathChannelsToJson(list)));
    });
    connect(save, &QPushButton::clicked, this, [this] {
        QList<MathChannel> list;
        QString error;
        if (!currentList(&list, &error)) {
            m_prompts.notice(error);
            return;
        }
        const QString path = chooseFileToSave
                                 ? chooseFileToSave()
                                 : QFileDialog::getSaveFileName(this, tr("Save math channels"),
                                                                QStringLiteral("channels.json"),
                                                                tr("Math channels (*.json)"));
        if (!path.isEmpty() && !saveMathChannelsFile(path, list, &error))
            m_prompts.notice(error);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &MathChannelsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MathChannelsDialog::reject);
    setText(QString::fromUtf8(mathChannelsToJson(channels.definitions())));
}

void MathChannelsDialog::setText(const QString &json)
{
    m_edit->setPlainText(json);
}

QString MathChannelsDialog::text() const
{
    return m_edit->toPlainText();
}

bool MathChannelsDialog::currentList(QList<MathChannel> *list, QString *error) const
{
    const QString json = text().trimmed();
    if (json.isEmpty()) {
        list->clear();
        return true;
    }
    if (!parseMathChannels(json.toUtf8(), list, error))
        return false;
    return m_channels.validate(*list, error);
}

void MathChannelsDialog::validate()
{
    QList<MathChannel> list;
    QString error;
    const bool ok = currentList(&list, &error);
    m_error->setText(ok ? QString() : error);
    m_edit->setStyleSheet(ok ? QString() : QStringLiteral("background: #fff0f0"));
    if (!ok) {
        m_preview->clear();
        return;
    }
    // The first values of each channel over this log, computed by a scratch copy of the list.
    MathChannels scratch(m_channels.table());
    QString unused;
    QStringList lines;
    if (scratch.setDefinitions(list, &unused)) {
        const qsizetype rows = std::min<qsizetype>(5, scratch.rowCount());
        for (int i = 0; i < scratch.mathCount(); ++i) {
            QStringList values;
            for (qsizetype r = 0; r < rows; ++r)
                values << shortestNumber(scratch.value(scratch.channelOfMath(i), r));
            lines << QStringLiteral("%1: %2").arg(list.at(i).name,
                                                  values.join(QStringLiteral(", ")));
        }
    }
    m_preview->setText(lines.join(u'\n'));
}

void MathChannelsDialog::accept()
{
    QList<MathChannel> list;
    QString error;
    if (!currentList(&list, &error) || !m_channels.setDefinitions(list, &error)) {
        m_prompts.notice(error);
        return;
    }
    QDialog::accept();
}

} // namespace tq
