// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/HealthChecksDialog.h"

#include "analysis/ChannelSource.h"
#include "app/Prompts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tq {

namespace {

// Edits a list of health checks as text cells of a table and shows one problem at a time beneath
// it. The cells are the only copy of the list: checks() reads them back and setChecks() refills
// them, which is also how adding, loading and the starter set work. Each change ends in
// validate(), which paints the cell at fault, sets the message and switches OK. Both setChecks()
// and validate() raise m_filling while they write to cells, so that their own writes don't start
// another validation.
enum Column { NameColumn, FormulaColumn, SecondsColumn, SeverityColumn, ColumnCount };

const QString kFileFilter = QStringLiteral("Checks (*.json);;All files (*)");

} // namespace

// The source is held by reference and read at each validation, so it must outlive the dialog. The
// list is filled in last, because that already runs validate(), which needs the table, the error
// label and the OK button.
HealthChecksDialog::HealthChecksDialog(const ChannelSource &source,
                                       const QList<HealthCheck> &checks, int temperatureUnit,
                                       Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_source(source), m_temperatureUnit(temperatureUnit), m_prompts(prompts)
{
    setObjectName(QStringLiteral("HealthChecksDialog"));
    setWindowTitle(tr("Checks"));
    resize(820, 360);
    auto *layout = new QVBoxLayout(this);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("ChecksTable"));
    m_table->setAccessibleName(tr("Checks"));
    m_table->setHorizontalHeaderLabels(
        {tr("Name"), tr("Formula"), tr("Seconds"), tr("Severity (warning or alarm)")});
    m_table->horizontalHeader()->setSectionResizeMode(FormulaColumn, QHeaderView::Stretch);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    layout->addWidget(m_table, 1);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("ChecksError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00020"));
    layout->addWidget(m_error);

    auto *row = new QHBoxLayout;
    const auto button = [&](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // press one of these instead of OK.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    connect(button(tr("Add"), "AddCheck"), &QPushButton::clicked, this,
            &HealthChecksDialog::addCheck);
    connect(button(tr("Remove"), "RemoveCheck"), &QPushButton::clicked, this,
            &HealthChecksDialog::removeCheck);
    // Replaces the whole list, rows typed so far included.
    connect(button(tr("Starter set"), "StarterChecks"), &QPushButton::clicked, this,
            [this] { setChecks(starterHealthChecks(m_temperatureUnit)); });
    connect(button(tr("Load..."), "LoadChecks"), &QPushButton::clicked, this,
            &HealthChecksDialog::loadChecks);
    connect(button(tr("Save..."), "SaveChecks"), &QPushButton::clicked, this,
            &HealthChecksDialog::saveChecks);
    row->addStretch(1);
    layout->addLayout(row);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = box->button(QDialogButtonBox::Ok);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);

    // itemChanged also fires when only a cell's background changes, so without the flag the
    // painting in validate() would call validate() again without end.
    connect(m_table, &QTableWidget::itemChanged, this, [this] {
        if (!m_filling)
            validate();
    });
    setChecks(checks);
}

// Builds the list from the cells' trimmed text, a cell without an item counting as empty. Nothing
// is rejected here: unusable text becomes a value that validate() can report.
QList<HealthCheck> HealthChecksDialog::checks() const
{
    QList<HealthCheck> list;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const auto text = [&](int c) {
            const QTableWidgetItem *item = m_table->item(r, c);
            return item ? item->text().trimmed() : QString();
        };
        HealthCheck c;
        c.name = text(NameColumn);
        c.formula = text(FormulaColumn);
        bool ok = false;
        // An empty cell means 0 seconds and leaves ok false, which is why the next test asks for
        // emptiness again. "0.5" gives 0.5, while "abc" fails to parse and ends as -1.
        c.minSeconds = text(SecondsColumn).isEmpty() ? 0.0 : text(SecondsColumn).toDouble(&ok);
        if (!text(SecondsColumn).isEmpty() && !ok)
            c.minSeconds = -1.0; // reported as not a duration
        // Text other than "alarm", in whatever case, becomes a warning, so a mistyped severity
        // can't be seen in the returned list. validate() reads the cell itself for that.
        c.severity = text(SeverityColumn).compare(QLatin1String("alarm"), Qt::CaseInsensitive) == 0
                         ? Severity::Alarm
                         : Severity::Warning;
        list << c;
    }
    return list;
}

QString HealthChecksDialog::error() const
{
    return m_error->text();
}

void HealthChecksDialog::setChecks(const QList<HealthCheck> &checks)
{
    // Each setItem() below can emit itemChanged; the flag keeps a half-filled row from being
    // validated.
    m_filling = true;
    m_table->setRowCount(0);
    for (const HealthCheck &c : checks) {
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        m_table->setItem(r, NameColumn, new QTableWidgetItem(c.name));
        m_table->setItem(r, FormulaColumn, new QTableWidgetItem(c.formula));
        m_table->setItem(r, SecondsColumn,
                         new QTableWidgetItem(QString::number(c.minSeconds, 'g', 15)));
        m_table->setItem(r, SeverityColumn, new QTableWidgetItem(severityName(c.severity)));
    }
    m_filling = false;
    validate();
}

// Clears the old marks, looks for a problem in the list and then in the severity cells, and shows
// the one it finds.
void HealthChecksDialog::validate()
{
    m_filling = true;
    for (int r = 0; r < m_table->rowCount(); ++r)
        for (int c = 0; c < ColumnCount; ++c)
            if (QTableWidgetItem *item = m_table->item(r, c))
                item->setBackground(QBrush());
    int index = -1, column = -1;
    QString problem = healthChecksProblem(checks(), m_source, &index, &column);
    // Runs only while no problem is known, so a fault in the list itself is shown before a wrong
    // severity. The loop stops at the first bad row, and row 0 is reported as "Check 1".
    for (int r = 0; r < m_table->rowCount() && problem.isEmpty(); ++r) {
        const QTableWidgetItem *sev = m_table->item(r, SeverityColumn);
        const QString s = sev ? sev->text().trimmed().toLower() : QString();
        if (s != QLatin1String("warning") && s != QLatin1String("alarm")) {
            problem = tr("Check %1: the severity is \"warning\" or \"alarm\"").arg(r + 1);
            index = r;
            column = SeverityColumn;
        }
    }
    // If index is still -1 the message is shown without a red cell.
    if (!problem.isEmpty() && index >= 0) {
        // A cell that has no item can't hold a background, so an empty one is created first.
        if (!m_table->item(index, column))
            m_table->setItem(index, column, new QTableWidgetItem);
        m_table->item(index, column)->setBackground(QColor(0xff, 0xcd, 0xd2));
    }
    m_filling = false;
    m_error->setText(problem);
    m_ok->setEnabled(problem.isEmpty());
}

// Appends an example row for the user to overwrite, by reading the list, extending it and
// refilling the table.
void HealthChecksDialog::addCheck()
{
    QList<HealthCheck> list = checks();
    list << HealthCheck{tr("New check"), QStringLiteral("RPM > 7000"), 0.5, Severity::Warning};
    setChecks(list);
    // The refill removed all rows and the current cell with them; the new check is the last row.
    m_table->setCurrentCell(m_table->rowCount() - 1, NameColumn);
}

void HealthChecksDialog::removeCheck()
{
    const int r = m_table->currentRow();
    if (r >= 0)
        m_table->removeRow(r);
    // Removing a row doesn't emit itemChanged, so the check is started by hand.
    validate();
}

void HealthChecksDialog::loadChecks()
{
    const QString path =
        chooseFileToLoad ? chooseFileToLoad()
                         : QFileDialog::getOpenFileName(this, tr("Load checks"), {}, kFileFilter);
    // A cancelled chooser returns an empty path, and the table stays as it is.
    if (path.isEmpty())
        return;
    QList<HealthCheck> list;
    QString error;
    // The file is read into a local list, so a failed load leaves the table untouched.
    if (!loadHealthChecksFile(path, &list, &error)) {
        m_prompts.notice(error);
        return;
    }
    setChecks(list);
}

void HealthChecksDialog::saveChecks()
{
    const QString path =
        chooseFileToSave ? chooseFileToSave()
                         : QFileDialog::getSaveFileName(this, tr("Save checks"), {}, kFileFilter);
    if (path.isEmpty())
        return;
    QString error;
    if (!saveHealthChecksFile(path, checks(), &error))
        m_prompts.notice(error);
}

} // namespace tq
