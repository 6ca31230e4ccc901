// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/config/frmAppSetup.h"

#include "app/DMTarn1.h"
#include "app/Prompts.h"
#include "app/StartupSettings.h"
#include "link/TarnComPort.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tq {

namespace {
// Lets the user view and change the serial link and air/fuel settings kept in a settings file. The
// constructor fills the entry tables and builds the pages once; each showing then loads the file
// into the widgets through FormActivate, and OKBtnClick collects them, checks the ratio, writes
// the file and accepts. The order of this enum ties together m_entries, m_lists and the local
// tables of labels, loaded values and saved texts, so a change to it must be made in them all.
// m_loaded keeps the values as read, for comparison at OK.
enum List { Baud, ComPort, Parity, StopBit, DataBits };

QLabel *pageTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QButtonGroup *radioGroup(QGroupBox *box, const QStringList &choices)
{
    auto *group = new QButtonGroup(box);
    auto *grid = new QGridLayout(box);
    // Rounds up, so an odd choice still gets a cell: 3 choices give 2 rows, with 0 and 1 in the
    // left column and 2 at the top of the right one.
    const int rows = int((choices.size() + 1) / 2); // two columns, filled column by column
    for (int i = 0; i < choices.size(); ++i) {
        auto *button = new QRadioButton(choices[i], box);
        // Button ids equal the positions in choices, so checkedId() can be saved as the setting
        // itself.
        group->addButton(button, i);
        grid->addWidget(button, i % rows, i / rows);
    }
    // Needs at least one choice: for an empty list button(0) is null.
    group->button(0)->setChecked(true);
    return group;
}
} // namespace

TfrmAppSetup::TfrmAppSetup(TDMTarn1 &dm, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_prompts(prompts), m_fileName(dm.SettingsFileName())
{
    setObjectName(QStringLiteral("frmAppSetup"));
    setWindowTitle(QStringLiteral("Application Setup "));
    setModal(true);
    // The tables must be filled before buildLayout, which copies them into the lists. They are
    // kept afterwards as the reference by which selectText tells the offered entries from one it
    // added.
    m_entries[Baud] = {QStringLiteral("300"),  QStringLiteral("1200"), QStringLiteral("2400"),
                       QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")};
    for (int n = 1; n <= 15; ++n)
        m_entries[ComPort] << QString::number(n);
    m_entries[Parity] = {QStringLiteral("pEven"), QStringLiteral("pMark"), QStringLiteral("pNone"),
                         QStringLiteral("pOdd"), QStringLiteral("pSpace")};
    m_entries[StopBit] = {QStringLiteral("0"), QStringLiteral("1")};
    m_entries[DataBits] = {QStringLiteral("7"), QStringLiteral("8")};
    buildLayout();
}

TfrmAppSetup::~TfrmAppSetup() = default;

QComboBox *TfrmAppSetup::addList(const char *name, const QString &label, const QStringList &entries)
{
    // The dialog is the parent only at first: adding the list to the page's grid moves it to the
    // page.
    auto *list = new QComboBox(this);
    list->setObjectName(QLatin1String(name));
    list->setAccessibleName(label);
    list->addItems(entries);
    return list;
}

void TfrmAppSetup::buildLayout()
{
    auto *top = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    top->addWidget(m_pages);

    // Com Port page.
    auto *comPage = new QWidget;
    comPage->setObjectName(QStringLiteral("TabSheet1"));
    auto *comLayout = new QVBoxLayout(comPage);
    comLayout->addWidget(pageTitle(QStringLiteral("Com Port Setup"), comPage));
    auto *grid = new QGridLayout;
    comLayout->addLayout(grid);
    const std::array<std::pair<const char *, QString>, 5> lists = {{
        {"ComboBox1", QStringLiteral("Baud Rate")},
        {"ComboBox2", QStringLiteral("Com Port")},
        {"ComboBox3", QStringLiteral("Parity")},
        {"ComboBox4", QStringLiteral("Stop Bit")},
        {"ComboBox5", QStringLiteral("Data Bits")},
    }};
    for (int i = 0; i < 5; ++i) {
        m_lists[std::size_t(i)] = addList(lists[std::size_t(i)].first, lists[std::size_t(i)].second,
                                          m_entries[std::size_t(i)]);
        auto *label = new QLabel(lists[std::size_t(i)].second, comPage);
        label->setBuddy(m_lists[std::size_t(i)]);
        // Baud, port and parity on the left; stop bit and data bits on the right.
        const int row = i < 3 ? i : i - 3;
        // Labels stand in columns 0 and 2, each with its list one column to the right: i = 4 goes
        // to row 1, label in column 2, list in column 3.
        const int column = i < 3 ? 0 : 2;
        grid->addWidget(label, row, column);
        grid->addWidget(m_lists[std::size_t(i)], row, column + 1);
    }
    auto *deviceLabel = new QLabel(QStringLiteral("Device"), comPage);
    m_device = new QComboBox(comPage);
    m_device->setObjectName(QStringLiteral("DeviceCombo"));
    m_device->setAccessibleName(QStringLiteral("Serial device"));
    // Editable, so that a device that is not among the detected ports can be typed.
    m_device->setEditable(true);
    m_device->setToolTip(QStringLiteral("A serial device to use instead of the port number; "
                                        "empty uses the port number."));
    deviceLabel->setBuddy(m_device);
    grid->addWidget(deviceLabel, 3, 0);
    grid->addWidget(m_device, 3, 1, 1, 3);
    // How the air/fuel channels are shown: a setting of ours beside the serial ones.
    auto *airFuelLabel = new QLabel(QStringLiteral("Air/fuel"), comPage);
    m_airFuel = new QComboBox(comPage);
    m_airFuel->setObjectName(QStringLiteral("AirFuelCombo"));
    m_airFuel->setAccessibleName(QStringLiteral("Air/fuel shown as"));
    m_airFuel->addItems({QStringLiteral("AFR"), QStringLiteral("Lambda")});
    airFuelLabel->setBuddy(m_airFuel);
    auto *stoichLabel = new QLabel(QStringLiteral("Stoichiometric ratio"), comPage);
    m_stoich = new QComboBox(comPage);
    m_stoich->setObjectName(QStringLiteral("StoichCombo"));
    m_stoich->setAccessibleName(QStringLiteral("Stoichiometric ratio"));
    m_stoich->setEditable(true);
    m_stoich->setToolTip(QStringLiteral("The fuel's stoichiometric air/fuel ratio: lambda is the "
                                        "AFR divided by it. Any number above 0."));
    // Each entry carries its ratio as item data: loading looks the fuel up by it and OK reads it
    // back, so the text of a listed fuel need not be parsed.
    m_stoich->addItem(QStringLiteral("14.7 (petrol)"), AirFuelDisplay::kPetrol);
    m_stoich->addItem(QStringLiteral("9.77 (E85)"), AirFuelDisplay::kE85);
    m_stoich->addItem(QStringLiteral("6.47 (methanol)"), AirFuelDisplay::kMethanol);
    stoichLabel->setBuddy(m_stoich);
    grid->addWidget(airFuelLabel, 4, 0);
    grid->addWidget(m_airFuel, 4, 1);
    grid->addWidget(stoichLabel, 4, 2);
    grid->addWidget(m_stoich, 4, 3);
    comLayout->addStretch();
    m_pages->addTab(comPage, QStringLiteral("Com Port"));

    // The two pages without tabs: their choices are loaded and saved, not changed here.
    auto *tempPage = new QWidget;
    tempPage->setObjectName(QStringLiteral("TabSheet2"));
    auto *tempLayout = new QVBoxLayout(tempPage);
    tempLayout->addWidget(pageTitle(QStringLiteral("Temperature Setup"), tempPage));
    auto *tempBox = new QGroupBox(tempPage);
    tempBox->setObjectName(QStringLiteral("TempGroup"));
    tempBox->setAccessibleName(QStringLiteral("Temperature unit"));
    m_temp = radioGroup(tempBox, {QStringLiteral("Celcius"), QStringLiteral("Fahrenheit"),
                                  QStringLiteral("Kelvin")});
    tempLayout->addWidget(tempBox);
    m_pages->addTab(tempPage, QStringLiteral("Temperature"));

    auto *pressPage = new QWidget;
    pressPage->setObjectName(QStringLiteral("TabSheet3"));
    auto *pressLayout = new QVBoxLayout(pressPage);
    pressLayout->addWidget(pageTitle(QStringLiteral("Manifold Pressure Setup"), pressPage));
    auto *pressBox = new QGroupBox(pressPage);
    pressBox->setObjectName(QStringLiteral("PressGroup"));
    pressBox->setAccessibleName(QStringLiteral("Pressure unit"));
    m_press = radioGroup(pressBox, {QStringLiteral("KPA"), QStringLiteral("PSI"),
                                    QStringLiteral("BAR"), QStringLiteral("in Hg")});
    pressLayout->addWidget(pressBox);
    m_pages->addTab(pressPage, QStringLiteral("Manifold Pressure"));
    // Tab indexes follow the addTab calls above, 0 being the Com Port page, so a page inserted
    // before these would shift them. The hidden pages keep their radio buttons, which is how the
    // temperature and pressure settings pass through the dialog.
    m_pages->setTabVisible(1, false);
    m_pages->setTabVisible(2, false);

    auto *bottom = new QHBoxLayout;
    m_fileLine = new QLabel(this);
    m_fileLine->setObjectName(QStringLiteral("SettingsFileLine"));
    m_fileLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(m_fileLine, 1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TfrmAppSetup::OKBtnClick);
    bottom->addWidget(ok);
    top->addLayout(bottom);
}

void TfrmAppSetup::showEvent(QShowEvent *event)
{
    // Loading at each show event discards edits left from a showing that was closed without OK.
    QDialog::showEvent(event);
    FormActivate();
}

// Picks the entry equal to value without regard to case, so "pnone" selects "pNone" and OK writes
// the list's spelling. An unknown value becomes one extra entry: "38400" is added as the seventh
// baud rate and removed again at the next showing. An empty value selects nothing, which OK turns
// back into an empty text.
void TfrmAppSetup::selectText(QComboBox *list, const QStringList &entries, const QString &value)
{
    // Drop the extra entry of an earlier showing.
    while (list->count() > entries.size())
        list->removeItem(list->count() - 1);
    list->setCurrentIndex(-1);
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].compare(value, Qt::CaseInsensitive) == 0) {
            list->setCurrentIndex(i);
            return;
        }
    }
    // A value the list does not offer is kept, so that OK writes it back unchanged.
    if (!value.isEmpty()) {
        list->addItem(value);
        list->setCurrentIndex(list->count() - 1);
    }
}

// A negative index means no choice and unchecks every button. An index past the end is cut to the
// last button, so 9 in a group of four selects 3. The group must hold at least one button.
void TfrmAppSetup::selectChoice(QButtonGroup *group, int index)
{
    const int count = int(group->buttons().size());
    if (index < 0) {
        // An exclusive group cannot uncheck its checked button.
        group->setExclusive(false);
        for (QAbstractButton *b : group->buttons())
            b->setChecked(false);
        // Exclusive mode must come back, or the buttons would no longer uncheck one another.
        group->setExclusive(true);
        return;
    }
    group->button(std::min(index, count - 1))->setChecked(true);
}

int TfrmAppSetup::choiceIndex(const QButtonGroup *group)
{
    return group->checkedId(); // -1 when none is checked
}

int TfrmAppSetup::TempIndex() const
{
    return choiceIndex(m_temp);
}

int TfrmAppSetup::PressIndex() const
{
    return choiceIndex(m_press);
}

void TfrmAppSetup::FormActivate()
{
    // Reset at each loading, so a showing that ends without OK does not repeat the link change of
    // an earlier one.
    m_linkChanged = false;
    const QString &file = m_fileName;
    m_fileLine->setText(QStringLiteral("Settings file: %1").arg(QDir::toNativeSeparators(file)));
    const CommsSettings s = readCommsSettings(file);
    m_loaded = s;
    const std::array<QString, 5> values = {s.baud, s.comPort, s.parity, s.stopBit, s.dataBits};
    for (std::size_t i = 0; i < m_lists.size(); ++i)
        selectText(m_lists[i], m_entries[i], values[i]);
    selectChoice(m_temp, s.temp);
    selectChoice(m_press, s.press);

    m_device->clear();
    // The empty first entry is the choice of no device, which leaves the port number in use.
    m_device->addItem(QString());
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        m_device->addItem(info.systemLocation());
    // On an editable list this sets the text even when no entry matches, so a device that is
    // unplugged at the moment is still shown and saved again.
    m_device->setCurrentText(s.device);

    const AirFuelDisplay airFuel = airFuelFromTexts(s.airFuel, s.stoich);
    m_airFuel->setCurrentIndex(airFuel.lambda ? 1 : 0);
    // A ratio with no entry of its own, such as 12.5, goes into the edit field as text instead of
    // selecting a fuel.
    const int fuel = m_stoich->findData(airFuel.stoichiometric);
    if (fuel >= 0)
        m_stoich->setCurrentIndex(fuel);
    else
        m_stoich->setCurrentText(stoichText(airFuel.stoichiometric));
    // Set here as well as at OK, so it holds the file's values until a save replaces them.
    m_savedAirFuel = airFuel;
}

// Collects the widgets, checks the ratio and then saves. A bad ratio or a failed write shows a
// notice and returns with the dialog still open and the saved fields untouched; they are updated
// only once the file is written.
void TfrmAppSetup::OKBtnClick()
{
    CommsSettings s;
    // Pointers in the order of m_lists let one loop fill five named fields.
    QString *texts[5] = {&s.baud, &s.comPort, &s.parity, &s.stopBit, &s.dataBits};
    for (std::size_t i = 0; i < m_lists.size(); ++i)
        *texts[i] = m_lists[i]->currentIndex() < 0 ? QString() : m_lists[i]->currentText();
    // Both indexes may be -1: a negative value in the file leaves no button checked and is saved
    // as -1.
    s.temp = TempIndex();
    s.press = PressIndex();
    s.device = m_device->currentText().trimmed();
    // The ratio: a fuel of the list, or the number typed (its first word, so "9.77 (E85)"
    // typed back reads as 9.77).
    AirFuelDisplay airFuel;
    airFuel.lambda = m_airFuel->currentIndex() == 1;
    // The text decides, not currentIndex(): after typing, the index can still point at the entry
    // selected before.
    const int fuel = m_stoich->findText(m_stoich->currentText());
    bool ok = fuel >= 0;
    double ratio = ok ? m_stoich->itemData(fuel).toDouble() : 0.0;
    if (!ok)
        ratio =
            m_stoich->currentText().section(u' ', 0, 0, QString::SectionSkipEmpty).toDouble(&ok);
    if (!ok || !(ratio > 0) || !std::isfinite(ratio)) {
        m_prompts.notice(QStringLiteral("The stoichiometric ratio must be a number above 0, not "
                                        "\"%1\".")
                             .arg(m_stoich->currentText()));
        return;
    }
    airFuel.stoichiometric = ratio;
    const CommsSettings loaded = m_loaded;
    // A file without the keys keeps them out until lambda is chosen.
    if (airFuel.lambda || !loaded.airFuel.isEmpty() || !loaded.stoich.isEmpty()) {
        s.airFuel = airFuelText(airFuel);
        s.stoich = stoichText(airFuel.stoichiometric);
    }

    // A settings file in a folder that cannot be written is saved to the per-user file.
    const QString file = settingsSaveFileName(m_fileName);
    QString error;
    if (!writeCommsSettings(file, s, &error)) {
        m_prompts.notice(QStringLiteral("The settings could not be saved to %1: %2")
                             .arg(QDir::toNativeSeparators(file), error));
        return;
    }
    // Later showings read the file just written, which may differ from the one the dialog started
    // with.
    m_fileName = file;
    m_savedAirFuel = airFuel;
    // ok is reused for the port: "3" gives port 3, while a kept text such as "COM3" does not parse
    // and gives 1.
    const int port = s.comPort.toInt(&ok);
    m_saved = s;
    m_savedPort = ok ? port : 1; // as the start-up reads a port that is not a number
    // Only the user's change moves the link: the line in use may come from elsewhere (the
    // command line's --device), and an unchanged OK must not drop it.
    m_linkChanged = s.comPort != m_loaded.comPort || s.device != m_loaded.device.trimmed();
    // Comes last because accept() signals the result at once, and its receivers may ask for the
    // saved values set above.
    accept();
}

} // namespace tq
