// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/MathChannelsDialog.h"

#include "analysis/MathChannels.h"
#include "app/Prompts.h"
#include "common/FormatPattern.h"
#include "ui/analysis/MathChannelTableModel.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace tq {

namespace {

using Field = MathChannelDraft::Field;

// Edits math channels in a table whose model holds a draft, and passes the list to MathChannels
// only on OK. The delegate commits each keystroke to the model, whose draftChanged signal runs
// validate(). That checks the draft, keeps the outcome in m_listOk and m_checked, and refreshes
// the fault mark, message, preview and buttons from it. The buttons that add, remove, move or load
// channels change the model and rely on the same signal. Moving to another cell refreshes just the
// preview and the buttons, while saving and OK check the draft once more.
constexpr qsizetype kPreviewRows = 5;

// Cells are written to the model as they are typed, so that the list is checked keystroke by
// keystroke; Escape puts back what the cell held when its editor opened.
class LiveEditDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Line edits are given what the other methods need later: the cell they belong to and the
    // value it held. Other kinds of editor keep the standard behaviour.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            // A persistent index follows its cell when rows are inserted or moved, and turns
            // invalid when the row is removed.
            line->setProperty(kIndex, QVariant::fromValue(QPersistentModelIndex(index)));
            // Taken once, on opening: after the first keystroke the model already holds the edited
            // text, and the old value exists only here.
            line->setProperty(kOriginal, index.data(Qt::EditRole));
            // The delegate is not const where it signals; commitData is its own signal.
            auto *self = const_cast<LiveEditDelegate *>(this);
            // textEdited fires for the user's typing but not for setText(), so text put in by
            // setEditorData() isn't committed back. commitData makes the view store the text while
            // the editor stays open.
            connect(line, &QLineEdit::textEdited, self,
                    [self, line] { emit self->commitData(line); });
        }
        return editor;
    }

    // Setting the text of a line edit moves its cursor to the end, which would disturb typing in
    // the middle of a formula. The text is replaced only when the model holds something else.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // Our own commits come back as data changes: leave the cursor where the user is typing.
        if (auto *line = qobject_cast<QLineEdit *>(editor);
            line && line->text() == index.data(Qt::EditRole).toString())
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The cell at fault stays red when it is the selected one.
        if (index.data(Qt::BackgroundRole).value<QColor>().isValid()) {
            // A selected cell is painted in the highlight colour over its own background, so the
            // red has to go into the palette as well.
            option->palette.setColor(QPalette::Highlight, QColor(0xb0, 0x20, 0x20));
            option->palette.setColor(QPalette::HighlightedText, Qt::white);
        }
    }

    // The standard handling of Escape closes the editor without committing, which is not enough
    // here because the keystrokes are already in the model. With "RPM" changed to "RPMx", the old
    // "RPM" is written back first, and the base class then closes the editor.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *line = qobject_cast<QLineEdit *>(object);
        if (line && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            const auto index = line->property(kIndex).value<QPersistentModelIndex>();
            // The row may have gone while its editor was open; there is then no cell to restore.
            if (index.isValid())
                const_cast<QAbstractItemModel *>(index.model())
                    ->setData(index, line->property(kOriginal));
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Names of the dynamic properties that createEditor() sets on the line edit and eventFilter()
    // reads back.
    static constexpr const char *kIndex = "tqIndex";
    static constexpr const char *kOriginal = "tqOriginal";
};

// The accessible name is given separately because the visible text is short and carries the "&" of
// its shortcut.
QPushButton *makeButton(const QString &text, const char *objectName, const QString &accessible,
                        QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(objectName));
    b->setAccessibleName(accessible);
    b->setAutoDefault(false); // Enter belongs to OK, and to the table's editor
    return b;
}

} // namespace

// Builds the widgets, then connects the signals, and loads the channels last. That load makes the
// model emit draftChanged, so validate() runs at once and needs the labels and buttons in place.
MathChannelsDialog::MathChannelsDialog(MathChannels &channels, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_channels(channels), m_prompts(prompts)
{
    setObjectName(QStringLiteral("MathChannelsDialog"));
    setWindowTitle(tr("Math channels"));

    m_model = new MathChannelTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("MathChannelsTable"));
    m_table->setAccessibleName(tr("Math channels"));
    m_table->setAccessibleDescription(
        tr("One row per channel: name, formula, unit, display pattern, band minimum and "
           "maximum. Type in a cell to edit it."));
    // Setting a model gives the view a new selection model, so this has to come before the
    // connection to currentChanged below.
    m_table->setModel(m_model);
    m_table->setItemDelegate(new LiveEditDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Tab leaves the table for the buttons; the arrows move between cells, and Tab in an open
    // editor still goes on to the next cell.
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->setCornerButtonEnabled(false); // one cell at a time: nothing to select all of
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(MathChannelDraft::Formula, QHeaderView::Stretch);
    // Widths in characters of the table's font; the formula takes the rest, never less than
    // room for a formula of some length.
    const int character = m_table->fontMetrics().averageCharWidth();
    // Sums the widths of the five fixed columns: 18 + 8 + 9 + 9 + 9 = 53 characters. With the 34
    // added below, the table is at least 87 characters wide, or 609 pixels at 7 pixels a
    // character.
    int fixed = 0;
    for (auto [field, characters] :
         {std::pair{MathChannelDraft::Name, 18}, std::pair{MathChannelDraft::Unit, 8},
          std::pair{MathChannelDraft::Pattern, 9}, std::pair{MathChannelDraft::Minimum, 9},
          std::pair{MathChannelDraft::Maximum, 9}}) {
        m_table->setColumnWidth(field, characters * character);
        fixed += characters * character;
    }
    // 28 characters of formula, and the row numbers and frame.
    m_table->setMinimumWidth(fixed + (28 + 6) * character);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    auto *tableLabel = new QLabel(tr("&Math channels (formulas use the log's fields, such as "
                                     "RPM, FR1 or TPS, NAME[-k] and ddt(NAME)):"),
                                  this);
    // The label's shortcut, Alt+M, moves the focus to the table.
    tableLabel->setBuddy(m_table);
    tableLabel->setWordWrap(true);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("MathChannelsError"));
    m_error->setAccessibleName(tr("Error"));
    m_error->setStyleSheet(QStringLiteral("color: red"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("MathChannelsPreview"));
    m_preview->setAccessibleName(tr("First values of the current channel"));
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *add = makeButton(tr("&Add"), "AddChannelButton", tr("Add a math channel"), this);
    m_remove = makeButton(tr("&Remove"), "RemoveChannelButton",
                          tr("Remove the current math channel"), this);
    m_up = makeButton(tr("Move &up"), "MoveChannelUpButton", tr("Move the current math channel up"),
                      this);
    m_down = makeButton(tr("Move &down"), "MoveChannelDownButton",
                        tr("Move the current math channel down"), this);
    m_starter = makeButton(tr("&Starter set"), "StarterSetButton",
                           tr("Add the starter set of math channels"), this);
    m_starter->setToolTip(tr("Adds Lambda, Injector duty and RPM rate where missing"));
    auto *load = makeButton(tr("&Load..."), "LoadChannelsButton",
                            tr("Load math channels from a file"), this);
    auto *save =
        makeButton(tr("Sa&ve..."), "SaveChannelsButton", tr("Save math channels to a file"), this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);

    auto *side = new QVBoxLayout;
    for (QPushButton *b : {add, m_remove, m_up, m_down})
        side->addWidget(b);
    side->addSpacing(12);
    for (QPushButton *b : {m_starter, load, save})
        side->addWidget(b);
    side->addStretch(1);
    auto *grid = new QGridLayout(this);
    grid->addWidget(tableLabel, 0, 0);
    grid->addWidget(m_table, 1, 0);
    grid->addLayout(side, 1, 1);
    grid->addWidget(m_error, 2, 0, 1, 2);
    grid->addWidget(m_preview, 3, 0, 1, 2);
    grid->addWidget(buttons, 4, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
    // Taken after the layout is filled, so that the hint covers all widgets. The 24 extra
    // characters go to the formula, since the table's grid column and the Formula section are the
    // ones that stretch.
    resize(minimumSizeHint().width() + 24 * character, 420);

    connect(m_model, &MathChannelTableModel::draftChanged, this, &MathChannelsDialog::validate);
    // The draft is the same when only the current cell moves, so the last check's outcome is
    // reused instead of checking again.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        showPreview();
        updateButtons();
    });
    connect(add, &QPushButton::clicked, this, &MathChannelsDialog::addChannel);
    connect(m_remove, &QPushButton::clicked, this, &MathChannelsDialog::removeChannel);
    connect(m_up, &QPushButton::clicked, this, [this] { moveChannel(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveChannel(+1); });
    // Appends only those starter channels the draft lacks, so existing rows are kept.
    connect(m_starter, &QPushButton::clicked, this,
            [this] { m_model->appendChannels(m_model->draft().missingStarters()); });
    connect(load, &QPushButton::clicked, this, &MathChannelsDialog::loadChannels);
    connect(save, &QPushButton::clicked, this, &MathChannelsDialog::saveChannels);
    connect(buttons, &QDialogButtonBox::accepted, this, &MathChannelsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MathChannelsDialog::reject);

    // From here on the edits live in the model; the definitions in use stay unchanged until
    // accept().
    m_model->setChannels(channels.definitions());
    setCurrentRow(0, MathChannelDraft::Name);
    m_table->setFocus();
}

// Checks the draft afresh and fills the list for a caller about to save or apply it. On failure it
// returns false with the fault's message in error, and the list must not be used.
bool MathChannelsDialog::currentList(QList<MathChannel> *list, QString *error) const
{
    MathChannelDraft::Fault fault;
    if (!m_model->draft().check(m_channels, list, &fault)) {
        *error = fault.message;
        return false;
    }
    return true;
}

void MathChannelsDialog::validate()
{
    MathChannelDraft::Fault fault;
    m_listOk = m_model->draft().check(m_channels, &m_checked, &fault);
    // Makes sure that no channels of a failed check stay behind for the preview.
    if (!m_listOk)
        m_checked.clear();
    // Passed on after each check, so that a mark from an earlier fault is replaced. Marking
    // doesn't emit draftChanged, so this doesn't lead back here.
    m_model->setFault(fault);
    m_error->setText(fault.message);
    m_ok->setEnabled(m_listOk);
    showPreview();
    updateButtons();
}

// Shows the current channel's first values, or nothing while the draft has a fault or no row is
// current. The table row is used as the index into m_checked, which relies on both having the same
// order.
void MathChannelsDialog::showPreview()
{
    const int row = currentRow();
    if (!m_listOk || row < 0 || row >= m_checked.size()) {
        m_preview->clear();
        return;
    }
    // As the grid will show them: in the channel's pattern, nulls empty.
    const MathChannel &channel = m_checked.at(row);
    const NumberFormat format(channel.pattern.isEmpty() ? kDefaultDisplayPattern
                                                        : QStringView(channel.pattern),
                              QLocale());
    QStringList values;
    // A null keeps its place as an empty text, so that values 0.98, null and 1.02 appear as "0.98,
    // , 1.02" under a two-decimal pattern.
    for (double v : m_channels.firstValues(m_checked, row, kPreviewRows))
        values << (isNullValue(v) ? QString() : format.format(v));
    m_preview->setText(
        QStringLiteral("%1: %2").arg(channel.name, values.join(QStringLiteral(", "))));
}

// With three rows, row 0 can only move down and row 2 only up. Without a current row, -1, removing
// and moving are all off.
void MathChannelsDialog::updateButtons()
{
    const int row = currentRow();
    m_remove->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    // The test for row >= 0 is needed because -1 would also be below the last row's number.
    m_down->setEnabled(row >= 0 && row < m_model->rowCount() - 1);
    m_starter->setEnabled(!m_model->draft().missingStarters().isEmpty());
}

int MathChannelsDialog::currentRow() const
{
    const QModelIndex current = m_table->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// A row out of range is ignored, so callers may pass 0 for an empty list or the -1 left after
// removing the last channel.
void MathChannelsDialog::setCurrentRow(int row, int column)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row, column);
    // Moves the current cell and the selection together; the resulting currentChanged refreshes
    // the preview and the buttons.
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_table->scrollTo(index);
}

void MathChannelsDialog::addChannel()
{
    // The row count taken before the insertion is the position of the new last row.
    const int row = m_model->rowCount();
    if (!m_model->insertRows(row, 1))
        return;
    setCurrentRow(row, MathChannelDraft::Name);
    m_table->setFocus();
    // Opens the editor straight away, so the user can type the name without another click.
    m_table->edit(m_model->index(row, MathChannelDraft::Name));
}

void MathChannelsDialog::removeChannel()
{
    const int row = currentRow();
    // Read before the removal, which can change the current cell. Without a current cell the
    // column is -1 and is raised to 0.
    const int column = std::max(0, m_table->currentIndex().column());
    if (row < 0 || !m_model->removeRows(row, 1))
        return;
    // Stays at the same position, or goes to the new last row: removing row 2 of three selects row
    // 1. Removing the only row gives -1, which selects nothing.
    setCurrentRow(std::min(row, m_model->rowCount() - 1), column);
    // When the table has become empty, setCurrentRow() returns early, so the buttons are brought
    // up to date here.
    updateButtons();
}

// Takes -1 for up and +1 for down. moveRowTo() refuses a target outside the table, so the ends
// need no test here.
void MathChannelsDialog::moveChannel(int by)
{
    const int row = currentRow();
    const int column = std::max(0, m_table->currentIndex().column());
    if (row < 0 || !m_model->moveRowTo(row, row + by))
        return;
    // The selection follows the channel, so pressing the button again moves the same one further.
    setCurrentRow(row + by, column);
}

void MathChannelsDialog::loadChannels()
{
    const QString path =
        chooseFileToLoad ? chooseFileToLoad()
                         : QFileDialog::getOpenFileName(this, tr("Load math channels"), QString(),
                                                        tr("Math channels (*.json)"));
    if (path.isEmpty())
        return;
    QList<MathChannel> list;
    QString error;
    // Read into a local list first: a file that fails to load leaves the draft as it was, while a
    // good one replaces it entirely.
    if (!loadMathChannelsFile(path, &list, &error)) {
        m_prompts.notice(error);
        return;
    }
    m_model->setChannels(list);
    setCurrentRow(0, MathChannelDraft::Name);
}

void MathChannelsDialog::saveChannels()
{
    QList<MathChannel> list;
    QString error;
    // Checked before a file is asked for, so a draft with a fault is reported at once and is not
    // written.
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
}

// The dialog closes only after the draft has passed its check and setDefinitions() has taken the
// list. If either fails, its message is shown and the dialog stays open with the edits intact.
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
