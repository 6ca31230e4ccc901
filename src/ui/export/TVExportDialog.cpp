// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/export/TVExportDialog.h"

#include "app/DMTarn1.h"
#include "app/Prompts.h"
#include "store/LogTable.h"
#include "ui/common/UiLog.h"
#include "ui/export/ExportFieldsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tq {

namespace {

// Gathers the export choices in one window, turns them into settings and hands them to a runner
// that writes the file. The constructor fills the field list, sets the hooks, builds the widgets
// and then loads the last choices, in that order, since later steps use what earlier ones made.
// The options and setOptions methods carry the choices between the widgets and a single value,
// which option files and the memory of the last showing share. Starting an export selects the
// rows, starts the runner and locks controls through setBusy; exportFinished reports the result
// and unlocks them. The enumerators below double as tab indexes.
enum Page { FieldsPage, FormatsPage, HeaderFooterPage, CaptionsPage, ExcelPage };

// The choices of the last showing, for the rest of the program's run.
std::optional<ExportOptions> &lastChoices()
{
    // Stays empty until an export is started or a dialog is closed, which is how the constructor
    // tells a first showing from a later one.
    static std::optional<ExportOptions> choices;
    return choices;
}

const QString kTitle = QStringLiteral("Export data");
const QString kExportTitle = QStringLiteral("Exporting data...");

// "Microsoft Excel files (*.xls)|*.xls" -> "Microsoft Excel files (*.xls)"
QString qtFilter(ExportKind kind)
{
    return exportKindFilter(kind).section(u'|', 0, 0);
}

// The switch has no default, so a compiler can warn when a new kind lacks a name; the empty string
// after it serves a value outside the enumeration.
QString radioName(ExportKind kind)
{
    switch (kind) {
    case ExportKind::Excel:
        return QStringLiteral("ExcelKindRadio");
    case ExportKind::Text:
        return QStringLiteral("TextKindRadio");
    case ExportKind::DBF:
        return QStringLiteral("DbfKindRadio");
    case ExportKind::CSV:
        return QStringLiteral("CsvKindRadio");
    case ExportKind::Msl:
        return QStringLiteral("MslKindRadio");
    }
    return QString();
}

// Decides which tabs setKind leaves visible. Excel gets all five pages, Text and CSV the first
// four, Msl only Fields and Captions, and DBF only Fields.
bool pageApplies(Page page, ExportKind kind)
{
    switch (page) {
    case FieldsPage:
        return true;
    case FormatsPage:
    case HeaderFooterPage:
        return kind == ExportKind::Excel || kind == ExportKind::Text || kind == ExportKind::CSV;
    case CaptionsPage:
        return kind != ExportKind::DBF;
    case ExcelPage:
        return kind == ExportKind::Excel;
    }
    return false;
}

} // namespace

// The last dot counts as the start of an extension only when it stands after the last path
// separator. With ".csv", "log.xls" becomes "log.csv", while "run.1/log" has its dot at 3 and its
// slash at 5 and so becomes "run.1/log.csv".
QString changeFileExt(const QString &fileName, const QString &extension)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype separator = std::max(
        {fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':')});
    // With neither a dot nor a separator both indexes are -1, so the test fails and the extension
    // is appended.
    if (dot > separator)
        return fileName.left(dot) + extension;
    return fileName + extension;
}

// Delegates with an empty scope, so both constructors share one set-up path.
TVExportDialog::TVExportDialog(const LogTable &table, Prompts &prompts, QWidget *parent)
    : TVExportDialog(table, ExportScope(), prompts, parent)
{
}

TVExportDialog::TVExportDialog(const LogTable &log, const ExportScope &scope, Prompts &prompts,
                               QWidget *parent)
    : QDialog(parent), m_table(log), m_scope(scope), m_fields(log), m_rows(log), m_prompts(prompts)
{
    m_scope.mask = nullptr; // the rows are chosen at the start of each export
    if (QString error; !rowsToExport(log, m_scope, ExportSettings(), m_fields, &error))
        qWarning("export fields: %s", qPrintable(error)); // every row: nothing can fail
    // The hooks come before the window because buildWindow hands inputBox and fontDialog to the
    // pages it creates.
    installDefaultHooks();
    buildWindow();
    // Both callbacks use this dialog's widgets, so they are set after buildWindow has created the
    // labels.
    m_runner.onProgress = [this](qsizetype recNo) {
        m_recordsCount->setText(QString::number(recNo));
    };
    m_runner.onFinished = [this](const ExportOutcome &outcome) { exportFinished(outcome); };
    if (lastChoices())
        setOptions(*lastChoices());
    else
        setKind(ExportKind::Excel);
    // Puts title, buttons and record counter into their idle state, and disables Start as long as
    // no file name is given.
    setBusy(false);
}

TVExportDialog::~TVExportDialog() = default;

void TVExportDialog::forgetLastChoices()
{
    lastChoices().reset();
}

// Fills each desktop request with its real Qt dialog. The file hooks report Cancel as an empty
// string, so callers need only one emptiness test.
void TVExportDialog::installDefaultHooks()
{
    selectExportFile = [this](const QString &filter, const QString &extension) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(extension);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    const QString optionsFilter = QStringLiteral("Export options (*.json);;All files (*)");
    selectOptionsFileToSave = [this, optionsFilter] {
        QFileDialog dialog(this, QStringLiteral("Save Export Options"), QString(), optionsFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("json"));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    selectOptionsFileToLoad = [this, optionsFilter] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Load Export Options"), QString(),
                                            optionsFilter);
    };
    // The optional keeps Cancel apart from an accepted but empty text, which a plain string could
    // not do.
    inputBox = [this](const QString &title, const QString &prompt,
                      const QString &value) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, title, prompt, QLineEdit::Normal, value, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    fontDialog = [this](const QFont &current, const QString &title) -> std::optional<QFont> {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current, this, title);
        return ok ? std::optional<QFont>(font) : std::nullopt;
    };
    openFile = [](const QString &fileName) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)))
            qCWarning(lcUi) << "no application opened" << fileName;
    };
}

void TVExportDialog::buildWindow()
{
    setObjectName(QStringLiteral("TVExportDialog"));
    setWindowTitle(kTitle);

    m_kindGroup = new QGroupBox(QStringLiteral("Export to"), this);
    m_kindGroup->setObjectName(QStringLiteral("ExportKindGroup"));
    m_kindButtons = new QButtonGroup(this);
    auto *kindLayout = new QVBoxLayout(m_kindGroup);
    for (ExportKind kind : kExportKinds) {
        auto *radio = new QRadioButton(exportKindCaption(kind), m_kindGroup);
        radio->setObjectName(radioName(kind));
        // The button id is the kind's integer value: kindClicked casts it back, and setKind finds
        // the radio button by it.
        m_kindButtons->addButton(radio, int(kind));
        kindLayout->addWidget(radio);
    }
    kindLayout->addStretch();

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("ExportPages"));
    m_fieldsPage = new ExportFieldsPage(m_fields, m_pages);
    m_fieldsPage->setObjectName(QStringLiteral("FieldsPage"));
    m_formatsPage = new ExportFormatsPage(m_fields, QLocale(), inputBox, m_pages);
    m_formatsPage->setObjectName(QStringLiteral("FormatsPage"));
    m_headerFooterPage = new ExportHeaderFooterPage(m_pages);
    m_headerFooterPage->setObjectName(QStringLiteral("HeaderFooterPage"));
    m_captionsPage = new ExportCaptionsPage(m_fields, m_pages);
    m_captionsPage->setObjectName(QStringLiteral("CaptionsPage"));
    m_excelPage = new ExportExcelPage(fontDialog, m_pages);
    m_excelPage->setObjectName(QStringLiteral("ExcelOptionsPage"));
    // Each page is inserted at its enumerator, in ascending order, so that the index and the Page
    // value agree. Inserting in another order, or adding a page without extending the enum to
    // match, would make setKind show and hide the wrong tabs.
    m_pages->insertTab(FieldsPage, m_fieldsPage, QStringLiteral("F&ields"));
    m_pages->insertTab(FormatsPage, m_formatsPage, QStringLiteral("&Formats"));
    m_pages->insertTab(HeaderFooterPage, m_headerFooterPage, QStringLiteral("Hea&der && Footer"));
    m_pages->insertTab(CaptionsPage, m_captionsPage, QStringLiteral("&Captions"));
    m_pages->insertTab(ExcelPage, m_excelPage, QStringLiteral("&Excel Options"));

    m_fileEdit = new QLineEdit(this);
    m_fileEdit->setObjectName(QStringLiteral("DestinationFileEdit"));
    m_fileEdit->setAccessibleName(QStringLiteral("Destination file"));
    auto *fileLabel = new QLabel(QStringLiteral("Destination file"), this);
    fileLabel->setBuddy(m_fileEdit);
    m_selectButton = new QPushButton(QStringLiteral("Select..."), this);
    m_selectButton->setObjectName(QStringLiteral("SelectFileButton"));
    m_selectButton->setAccessibleName(QStringLiteral("Select the destination file"));
    m_openCheck = new QCheckBox(QStringLiteral("Open file after export"), this);
    m_openCheck->setObjectName(QStringLiteral("OpenFileCheck"));
    m_openCheck->setChecked(true);
    m_zoomCheck = new QCheckBox(QStringLiteral("Export only the zoomed time range"), this);
    m_zoomCheck->setObjectName(QStringLiteral("ZoomedRangeCheck"));
    // Hidden until setZoomedTimeRange offers it; the lambda and filter boxes below wait in the
    // same way for their own offer methods.
    m_zoomCheck->setVisible(false);
    m_lambdaCheck = new QCheckBox(QStringLiteral("&Write air/fuel as lambda"), this);
    m_lambdaCheck->setObjectName(QStringLiteral("LambdaCheck"));
    m_lambdaCheck->setVisible(false);
    m_filterCheck =
        new QCheckBox(QStringLiteral("Export only the rows that pass the Analysis filter"), this);
    m_filterCheck->setObjectName(QStringLiteral("AnalysisFilterCheck"));
    m_filterCheck->setVisible(false);
    m_recordsLabel = new QLabel(QStringLiteral("Records exported:"), this);
    m_recordsLabel->setObjectName(QStringLiteral("RecordsExportedLabel"));
    m_recordsCount = new QLabel(QStringLiteral("0"), this);
    m_recordsCount->setObjectName(QStringLiteral("RecordsExportedCount"));
    m_recordsCount->setAccessibleName(QStringLiteral("Records exported"));
    m_recordsLabel->setBuddy(m_recordsCount);

    m_saveOptionsButton = new QPushButton(QStringLiteral("Save Export Options..."), this);
    m_saveOptionsButton->setObjectName(QStringLiteral("SaveOptionsButton"));
    m_loadOptionsButton = new QPushButton(QStringLiteral("Load Export Options..."), this);
    m_loadOptionsButton->setObjectName(QStringLiteral("LoadOptionsButton"));
    m_startButton = new QPushButton(QStringLiteral("&Start Export"), this);
    m_startButton->setObjectName(QStringLiteral("StartExportButton"));
    m_startButton->setDefault(true);
    m_closeButton = new QPushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("CloseButton"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_kindGroup);
    top->addWidget(m_pages, 1);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_fileEdit, 1);
    fileRow->addWidget(m_selectButton);
    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(m_openCheck);
    checkRow->addWidget(m_zoomCheck);
    checkRow->addWidget(m_lambdaCheck);
    checkRow->addWidget(m_filterCheck);
    checkRow->addStretch();
    checkRow->addWidget(m_recordsLabel);
    checkRow->addWidget(m_recordsCount);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_saveOptionsButton);
    buttonRow->addWidget(m_loadOptionsButton);
    buttonRow->addStretch();
    buttonRow->addWidget(m_startButton);
    buttonRow->addWidget(m_closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(fileRow);
    layout->addLayout(checkRow);
    layout->addLayout(buttonRow);

    // idClicked reports user clicks only, so the setChecked call in setKind does not come back
    // here and start a second change.
    connect(m_kindButtons, &QButtonGroup::idClicked, this, &TVExportDialog::kindClicked);
    // textChanged also fires for setText, so a name from the Select button or a changed extension
    // updates the Start button just as typing does.
    connect(m_fileEdit, &QLineEdit::textChanged, this, &TVExportDialog::updateStartButton);
    connect(m_selectButton, &QPushButton::clicked, this, &TVExportDialog::selectFileClick);
    connect(m_startButton, &QPushButton::clicked, this, &TVExportDialog::startExportClick);
    connect(m_closeButton, &QPushButton::clicked, this, &TVExportDialog::closeClick);
    connect(m_saveOptionsButton, &QPushButton::clicked, this, &TVExportDialog::saveOptionsClick);
    connect(m_loadOptionsButton, &QPushButton::clicked, this, &TVExportDialog::loadOptionsClick);
}

void TVExportDialog::offerLambda(double stoichiometric)
{
    m_stoichiometric = stoichiometric;
    // The C locale fixes the decimal point, so a ratio of 14.7 reads "(/ 14.7)" whatever the
    // user's language.
    m_lambdaCheck->setText(QStringLiteral("&Write air/fuel as lambda (/ %1)")
                               .arg(QLocale::c().toString(stoichiometric)));
    m_lambdaCheck->setVisible(true);
}

void TVExportDialog::offerAnalysisFilter(const RowMask &mask)
{
    // Only the address is kept, and startExportClick reads through it later.
    m_filter = &mask;
    m_filterCheck->setVisible(true);
    // Offered, never preset: the filter was set for reading the log, not for cutting the file.
    m_filterCheck->setChecked(false);
    m_filterCheck->setToolTip(
        QStringLiteral("%1 of %2 rows pass").arg(mask.passed).arg(mask.total));
}

void TVExportDialog::setZoomedTimeRange(double from, double to)
{
    // Orders the ends, so a range given as 12.5 to 3 is stored as 3 to 12.5.
    m_zoomedRange = ExportTimeRange{std::min(from, to), std::max(from, to)};
    m_zoomCheck->setVisible(true);
    // Offered, never preset: a zoom left over from reading the chart must not cut the file.
    m_zoomCheck->setChecked(false);
    m_zoomCheck->setToolTip(QStringLiteral("%1 s to %2 s").arg(from).arg(to));
}

void TVExportDialog::kindClicked(int id)
{
    setKind(ExportKind(id));
}

// Saves the header and footer under the old kind, then shows those kept for the new one. The save
// must come before m_kind changes, or the old texts would land in the new kind's slot. Calling it
// with the current kind stores and restores the same texts and leaves the file name alone.
void TVExportDialog::setKind(ExportKind kind)
{
    const bool changed = kind != m_kind;
    m_memos[std::size_t(m_kind)] = {m_headerFooterPage->header(), m_headerFooterPage->footer()};
    m_kind = kind;
    if (QAbstractButton *radio = m_kindButtons->button(int(kind)))
        radio->setChecked(true);
    const auto &[header, footer] = m_memos[std::size_t(kind)];
    m_headerFooterPage->setHeader(header);
    m_headerFooterPage->setFooter(footer);
    // Only a real change of kind touches the extension, so a name typed with an unusual one
    // survives when options of the same kind are loaded. An empty field stays empty instead of
    // turning into a bare extension.
    if (changed && !m_fileEdit->text().isEmpty())
        m_fileEdit->setText(changeFileExt(m_fileEdit->text(), u'.' + exportKindExtension(kind)));
    // Tabs are hidden, not removed, which keeps every index equal to its Page value.
    for (Page page : {FieldsPage, FormatsPage, HeaderFooterPage, CaptionsPage, ExcelPage})
        m_pages->setTabVisible(page, pageApplies(page, kind));
}

// Reads the widgets afresh on each call. The zoom, lambda and filter boxes are left out because
// they depend on the log being shown; startExportClick adds them for one export.
ExportOptions TVExportDialog::options() const
{
    ExportOptions o;
    o.kind = m_kind;
    ExportSettings &s = o.settings;
    s.showFile = m_openCheck->isChecked();
    s.captions = m_captionsPage->captions();
    m_excelPage->readInto(s);
    s.exportedFields = m_fieldsPage->exportedFields();
    m_formatsPage->readInto(s);
    s.header = m_headerFooterPage->header();
    s.footer = m_headerFooterPage->footer();
    return o;
}

void TVExportDialog::setOptions(const ExportOptions &o)
{
    // The kind goes first because setKind fills the header and footer from its own memory; the
    // texts of the given options must be written after that, or they would be overwritten.
    setKind(o.kind);
    const ExportSettings &s = o.settings;
    m_openCheck->setChecked(s.showFile);
    m_captionsPage->setCaptions(s.captions);
    m_excelPage->load(s);
    m_fieldsPage->setExportedFields(s.exportedFields);
    m_formatsPage->load(s);
    m_headerFooterPage->setHeader(s.header);
    m_headerFooterPage->setFooter(s.footer);
}

// Asks the runner itself whether an export is running, so callers must start or finish the export
// before they call this. A name of spaces alone counts as empty.
void TVExportDialog::updateStartButton()
{
    m_startButton->setEnabled(!isExporting() && !m_fileEdit->text().trimmed().isEmpty());
}

void TVExportDialog::selectFileClick()
{
    if (!selectExportFile)
        return;
    const QString file = selectExportFile(qtFilter(m_kind), exportKindExtension(m_kind));
    if (!file.isEmpty())
        m_fileEdit->setText(file);
}

void TVExportDialog::startExportClick()
{
    const QString fileName = m_fileEdit->text().trimmed();
    if (fileName.isEmpty() || isExporting())
        return;
    // The remembered choices are taken before the additions below go into the copy s, so title,
    // time range, lambda scale and shell callback never reach the next showing.
    const ExportOptions o = options();
    lastChoices() = o;
    ExportSettings s = o.settings;
    if (m_kind == ExportKind::Msl)
        s.title = QString::fromLatin1(kApplicationTitle);
    if (m_zoomedRange && m_zoomCheck->isChecked())
        s.timeRange = m_zoomedRange;
    // Kept for the closing message, since the settings themselves are moved into the runner.
    m_usedRange = s.timeRange;
    // Zero means lambda was never offered, and the test also guards the division. At a ratio of
    // 14.7 the scale is about 0.068, which turns a recorded 14.7 into 1.0.
    if (m_stoichiometric > 0 && m_lambdaCheck->isChecked())
        s.airFuelScale = 1.0 / m_stoichiometric;
    s.shell = [this](const QString &verb, const QString &file) {
        if (verb == u"open" && openFile)
            openFile(file);
    };
    m_runner.workerRecordHook = workerRecordHook;
    m_recordsCount->setText(QStringLiteral("0"));
    // Works on a copy of the scope, so a filter ticked for this export does not carry over to the
    // next one, when the box may be clear.
    ExportScope scope = m_scope;
    if (m_filter && m_filterCheck->isChecked())
        scope.mask = m_filter;
    // Fills m_rows, a member because the export goes on reading it after this method returns. The
    // isExporting test above keeps a second start from refilling it under a running export. On
    // failure nothing has been started, so the window is still idle.
    if (QString error; !rowsToExport(m_table, scope, s, m_rows, &error)) {
        m_prompts.notice(error);
        return;
    }
    m_runner.start(m_rows, fileName, std::move(s), m_kind);
    setBusy(true);
}

// A failure is always reported. Success gets a message only when the file is not to be opened;
// setBusy locks that box during the export, so it still shows the choice made at the start.
void TVExportDialog::exportFinished(const ExportOutcome &outcome)
{
    if (!outcome.ok)
        m_prompts.notice(outcome.error);
    else if (!m_openCheck->isChecked())
        m_prompts.notice(exportedRecordsMessage(outcome.lastRecord) + rangeNote(m_usedRange));
    setBusy(false);
}

// Begins with a line break because it is appended to the record count message. A range of 1.5 to
// 20 gives "Only the records from 1.500 s to 20.000 s."
QString TVExportDialog::rangeNote(const std::optional<ExportTimeRange> &range)
{
    if (!range)
        return QString();
    return QStringLiteral("\nOnly the records from %1 s to %2 s.")
        .arg(range->from, 0, 'f', 3)
        .arg(range->to, 0, 'f', 3);
}

void TVExportDialog::closeClick()
{
    if (!isExporting()) {
        QDialog::reject();
        return;
    }
    // The export can end while the question is open, so its state is checked again before
    // stopping.
    if (m_prompts.ask(QStringLiteral("Abort export?")) && isExporting())
        m_runner.stop();
}

void TVExportDialog::reject()
{
    // Escape and the window's close button act as the Cancel button while exporting.
    if (isExporting())
        closeClick();
    else
        QDialog::reject();
}

// QDialog::reject ends up here too, which makes this the one place where closing is refused during
// an export and where the choices are remembered.
void TVExportDialog::done(int result)
{
    if (isExporting())
        return;
    lastChoices() = options();
    QDialog::done(result);
}

// Switches between idle and exporting. The close button stays enabled in both states, because it
// is the way to cancel.
void TVExportDialog::setBusy(bool busy)
{
    setWindowTitle(busy ? kExportTitle : kTitle);
    m_closeButton->setText(busy ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    m_recordsLabel->setVisible(busy);
    m_recordsCount->setVisible(busy);
    m_kindGroup->setEnabled(!busy);
    m_pages->setEnabled(!busy);
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_fileEdit, m_selectButton, m_openCheck, m_zoomCheck,
                                          m_saveOptionsButton, m_loadOptionsButton})
        w->setEnabled(!busy);
    updateStartButton();
}

void TVExportDialog::saveOptionsClick()
{
    const QString file = selectOptionsFileToSave ? selectOptionsFileToSave() : QString();
    if (file.isEmpty())
        return;
    QString error;
    if (!saveExportOptions(file, options(), &error))
        m_prompts.notice(error);
}

void TVExportDialog::loadOptionsClick()
{
    const QString file = selectOptionsFileToLoad ? selectOptionsFileToLoad() : QString();
    if (file.isEmpty())
        return;
    // Starts from the current choices, so whatever the load leaves untouched keeps its present
    // value. On failure this copy is dropped and the widgets stay as they were.
    ExportOptions o = options();
    QString error;
    if (!loadExportOptions(file, o, &error)) {
        m_prompts.notice(error);
        return;
    }
    setOptions(o);
}

} // namespace tq
