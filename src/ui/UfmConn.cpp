#include "ui/UfmConn.h"

#include "base/Text.h"
#include "link/LineAddress.h"
#include "ui/ErrorGuard.h"
#include "ui/LineCheck.h"
#include "ui/NumberEdit.h"
#include "ui/PortListing.h"
#include "ui/PortSearch.h"
#include "ui/SerialDevices.h"
#include "ui/UiLook.h"
#include "ui/UiText.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dravik::ui {
namespace {

// The width the dialog was drawn at: the list shows its four columns in it. It is built from
// layouts and may grow, so a larger font or a long advice under the check takes room rather
// than being cut.
constexpr int DrawnWidth = 520;
constexpr int NumberWidth = 137;
constexpr int SettingsTextWidth = 488; // the width the settings file's name is shortened to

enum TPortColumn { pcNumber, pcDevice, pcAdapter, pcState, pcCount };
constexpr int ColumnWidths[] = {80, 120, 130};
constexpr int RowHeight = 18;

const QString FindText = QStringLiteral("Найти контроллер");
const QString StopText = QStringLiteral("Остановить");
const QString CheckText = QStringLiteral("Проверить");
const QString SettingsFileText = QStringLiteral("Хранится в %1");
const QString ListingText = QStringLiteral("Поиск последовательных портов…");
const QString AddressForms =
    QStringLiteral("tcp://УЗЕЛ:ПОРТ, rfc2217://УЗЕЛ:ПОРТ или modbus-tcp://УЗЕЛ[:ПОРТ]; после ? "
                   "можно указать unit=N (для modbus-tcp) и timeout=МС");

QString AdapterText(const TSerialPort& port) {
    return QString::fromStdString(
        port.Maker + (port.Maker.empty() || port.Model.empty() ? "" : " ") + port.Model);
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

template <typename TWidget>
TWidget* Named(TWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* SideButton(QPushButton* button) {
    button->setAutoDefault(false); // Enter in the fields is «OK»
    return button;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The port a number becomes: its low byte.
std::optional<int64_t> PortOf(std::optional<int64_t> number) {
    return number ? std::optional<int64_t>(static_cast<uint8_t>(*number)) : std::nullopt;
}

// What is wrong with a network address typed, or nothing when it is empty or can be read.
QString AddressFault(const QString& typed) {
    const std::string text = ToCp1251(typed.trimmed());
    const QString unread = QStringLiteral("Адрес не разобран: ");
    if (text.empty()) {
        return {};
    }
    if (!IsNetworkAddress(text)) {
        return unread + QStringLiteral("нет схемы tcp://, rfc2217:// или modbus-tcp://");
    }
    std::string fault;
    return ParseLineAddress(text, &fault) ? QString() : unread + FromCp1251(fault);
}

} // namespace

TfmConn::TfmConn(QWidget* owner, TPortResolver resolver, const QString& settingsPath)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      Label4(Named(new QLabel(QStringLiteral("COM порт:"), this), "Label4")),
      eComPort(Named(new NumberEdit(this), "eComPort")),
      lblDevice(Named(new QLabel(this), "lblDevice")),
      Label5(Named(new QLabel(QStringLiteral("Сетевой адрес:"), this), "Label5")),
      eAddress(Named(new QLineEdit(this), "eAddress")),
      lblAddress(Named(new QLabel(this), "lblAddress")),
      btnCheck(Named(SideButton(new QPushButton(CheckText, this)), "btnCheck")),
      pbCheck(Named(new QProgressBar(this), "pbCheck")),
      lblCheck(Named(new QLabel(this), "lblCheck")),
      lblSettings(Named(new QLabel(this), "lblSettings")),
      dsPorts(Named(new QTableWidget(0, pcCount, this), "dsPorts")),
      btnFind(Named(SideButton(new QPushButton(FindText, this)), "btnFind")),
      pbFind(Named(new QProgressBar(this), "pbFind")), lblFind(Named(new QLabel(this), "lblFind")),
      btnOk(Named(new QPushButton(QStringLiteral("OK"), this), "btnOk")),
      Button2(Named(SideButton(new QPushButton(QStringLiteral("Отмена"), this)), "Button2")),
      Resolver(std::move(resolver)) {
    setObjectName(QStringLiteral("fmConn"));
    setWindowTitle(QStringLiteral("Настройки подключения"));
    setFont(UiFont());
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(CreateLineRows());
    layout->addLayout(CreatePortRows(settingsPath), 1);
    layout->addLayout(CreateButtonRow());
    resize(sizeHint().expandedTo(QSize(DrawnWidth, 0)));
    SetTabOrder();
    ConnectControls();
    eComPortChange();
    StartListing();
}

// The number, the line it leads to, the network address and its check.
QLayout* TfmConn::CreateLineRows() {
    Label4->setBuddy(eComPort); // a screen reader names the field after its label
    eComPort->setFixedWidth(NumberWidth);
    lblDevice->setWordWrap(true);
    Label5->setBuddy(eAddress);
    eAddress->setPlaceholderText(QStringLiteral("tcp://узел:порт, rfc2217://… или modbus-tcp://…"));
    eAddress->setToolTip(AddressForms);
    lblAddress->setWordWrap(true);
    SetTextColour(lblAddress, ProblemColour);
    lblAddress->hide();
    pbCheck->setRange(0, 0); // a probe has no steps to count: the bar says it goes on
    pbCheck->setTextVisible(false);
    pbCheck->hide();
    lblCheck->setWordWrap(true);
    lblCheck->setTextInteractionFlags(Qt::TextSelectableByMouse); // the advice may be copied

    auto* rows = new QGridLayout;
    rows->addWidget(Label4, 0, 0);
    rows->addWidget(eComPort, 0, 1, Qt::AlignLeft);
    rows->addWidget(lblDevice, 1, 0, 1, 3);
    rows->addWidget(Label5, 2, 0);
    rows->addWidget(eAddress, 2, 1);
    rows->addWidget(btnCheck, 2, 2);
    rows->addWidget(lblAddress, 3, 1, 1, 2);
    rows->addWidget(pbCheck, 4, 1, 1, 2);
    rows->addWidget(lblCheck, 5, 0, 1, 3);
    rows->setColumnStretch(1, 1);
    return rows;
}

// The settings file, the list of lines and the search for the controller among them.
QLayout* TfmConn::CreatePortRows(const QString& settingsPath) {
    // A long path keeps both its ends in sight; the tooltip has it whole.
    const QString settingsText = SettingsFileText.arg(settingsPath);
    lblSettings->setText(
        lblSettings->fontMetrics().elidedText(settingsText, Qt::ElideMiddle, SettingsTextWidth));
    lblSettings->setToolTip(settingsText);

    dsPorts->setAccessibleName(QStringLiteral("Последовательные порты"));
    dsPorts->setHorizontalHeaderLabels({QStringLiteral("Номер"), QStringLiteral("Устройство"),
                                        QStringLiteral("Адаптер"), QStringLiteral("Состояние")});
    for (int column = 0; column < pcState; ++column) {
        dsPorts->setColumnWidth(column, ColumnWidths[column]);
    }
    dsPorts->horizontalHeader()->setStretchLastSection(true);
    dsPorts->verticalHeader()->hide();
    dsPorts->verticalHeader()->setDefaultSectionSize(RowHeight);
    dsPorts->setSelectionBehavior(QAbstractItemView::SelectRows);
    dsPorts->setSelectionMode(QAbstractItemView::SingleSelection);
    dsPorts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dsPorts->setWordWrap(false);
    pbFind->setTextVisible(false);
    pbFind->hide();

    auto* search = new QHBoxLayout;
    search->addWidget(btnFind);
    search->addWidget(pbFind, 1);
    auto* rows = new QVBoxLayout;
    rows->addWidget(lblSettings);
    rows->addWidget(dsPorts, 1);
    rows->addLayout(search);
    rows->addWidget(lblFind);
    return rows;
}

QLayout* TfmConn::CreateButtonRow() {
    btnOk->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOk);
    row->addWidget(Button2);
    return row;
}

void TfmConn::SetTabOrder() {
    setTabOrder(eComPort, eAddress);
    setTabOrder(eAddress, btnCheck);
    setTabOrder(btnCheck, btnOk);
    setTabOrder(btnOk, Button2);
    setTabOrder(Button2, dsPorts);
    setTabOrder(dsPorts, btnFind);
}

void TfmConn::ConnectControls() {
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(eComPort, &QLineEdit::textChanged, this, &TfmConn::eComPortChange);
    connect(eAddress, &QLineEdit::textChanged, this, &TfmConn::eAddressChange);
    connect(btnCheck, &QPushButton::clicked, this, &TfmConn::btnCheckClick);
    connect(dsPorts, &QTableWidget::cellClicked, this, [this](int row) { dsPortsChoose(row); });
    connect(dsPorts, &QTableWidget::cellActivated, this, [this](int row) { dsPortsChoose(row); });
    connect(btnFind, &QPushButton::clicked, this, &TfmConn::btnFindClick);
}

TfmConn::~TfmConn() = default;

void TfmConn::StartListing() {
    btnFind->setEnabled(false);
    lblFind->setText(ListingText);
    Listing = std::make_unique<TPortListing>(Resolver, nullptr);
    connect(Listing.get(), &TPortListing::Listed, this, &TfmConn::ListingDone);
    Listing->Start();
}

void TfmConn::ListingDone() {
    if (Listing == nullptr) {
        return;
    }
    std::vector<TSerialPort> ports = Listing->TakePorts();
    Listing.release()->deleteLater(); // not under its own signal
    ShowPorts(std::move(ports));
}

void TfmConn::SetResolver(TPortResolver resolver) {
    Resolver = std::move(resolver);
    eComPortChange();
}

void TfmConn::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    eComPort->setFocus();
    eComPort->selectAll();
}

void TfmConn::eComPortChange() {
    const std::optional<int64_t> port = PortOf(eComPort->Number());
    // A new number shows its own network line, unless the user has typed an address over it.
    if (port && port != AddressOf && !eAddress->isModified()) {
        AddressOf = port;
        const std::string mapped = Resolver ? Resolver(static_cast<int32_t>(*port)) : std::string();
        eAddress->setText(IsNetworkAddress(mapped) ? QString::fromStdString(mapped) : QString());
    }
    ShowLine();
}

void TfmConn::eAddressChange() {
    const QString fault = AddressFault(eAddress->text());
    lblAddress->setText(fault);
    lblAddress->setVisible(!fault.isEmpty());  // no empty line under a good address
    eAddress->setAccessibleDescription(fault); // a screen reader says what is wrong
    QPalette marked;                           // none of its colours set: the field's own
    if (!fault.isEmpty()) {
        marked.setColor(QPalette::Base, RefusedBackground);
    }
    eAddress->setPalette(marked);
    ShowLine();
}

std::optional<std::string> TfmConn::NetworkAddress() const {
    const QString text = eAddress->text().trimmed();
    if (text.isEmpty() || !AddressFault(text).isEmpty()) {
        return std::nullopt;
    }
    return text.toStdString();
}

bool TfmConn::IsLineReadable() const {
    return eComPort->Number().has_value() && AddressFault(eAddress->text()).isEmpty();
}

std::string TfmConn::LineShown() const {
    if (const std::optional<std::string> address = NetworkAddress()) {
        return *address;
    }
    const std::optional<int64_t> port = PortOf(eComPort->Number());
    return port && Resolver ? Resolver(static_cast<int32_t>(*port)) : std::string();
}

// What the number will lead to, and whether «OK» and «Проверить» may go on; an earlier check's
// answer was about another line.
void TfmConn::ShowLine() {
    const std::optional<int64_t> port = PortOf(eComPort->Number());
    btnOk->setEnabled(IsLineReadable());
    if (Check != nullptr) {
        Check->Cancel();
    } else {
        btnCheck->setEnabled(IsLineReadable());
        lblCheck->clear();
    }
    lblDevice->setText(port ? DescribePort(static_cast<int32_t>(*port), FixedDevice(LineShown()))
                            : QString());
}

void TfmConn::btnCheckClick() {
    if (Check != nullptr) {
        Check->Cancel();
        btnCheck->setEnabled(false); // until the probe under way has ended
        return;
    }
    const std::optional<int64_t> port = PortOf(eComPort->Number());
    if (!port) {
        return;
    }
    Check = std::make_unique<TLineCheck>(LineShown(), static_cast<int32_t>(*port), nullptr);
    connect(Check.get(), &TLineCheck::Checked, this, &TfmConn::CheckDone);
    pbCheck->show();
    btnCheck->setText(StopText);
    lblCheck->setText(QStringLiteral("Проверка…"));
    Check->Start();
}

void TfmConn::CheckDone(bool answered, const QString& message, const QStringList& advice) {
    if (Check == nullptr) {
        return;
    }
    const bool cancelled = Check->IsCancelled();
    Check.release()->deleteLater(); // not under its own signal
    pbCheck->hide();
    btnCheck->setText(CheckText);
    btnCheck->setEnabled(IsLineReadable());
    if (cancelled) {
        lblCheck->setText(QStringLiteral("Проверка прервана"));
    } else if (answered) {
        lblCheck->setText(QStringLiteral("Контроллер отвечает"));
    } else {
        lblCheck->setText((QStringList{message} + advice).join(QLatin1Char('\n')));
    }
}

void TfmConn::ShowPorts(std::vector<TSerialPort> ports) {
    if (Listing != nullptr) {
        // A list shown now is newer than the one under way, whose list is dropped. The dialog
        // keeps it until its thread ends (its destructor waits for it): a listing left to delete
        // itself later was never deleted when the event loop ended first, and its thread ran on
        // into the program's exit.
        Listing->disconnect(this);
        StaleListings.push_back(std::move(Listing));
    }
    std::erase_if(StaleListings, [](const auto& stale) { return stale->IsFinished(); });
    Search.reset();
    PortList = std::move(ports);
    Found.clear();
    dsPorts->setRowCount(static_cast<int>(PortList.size()));
    for (int row = 0; row < dsPorts->rowCount(); ++row) {
        ShowRow(row);
    }
    btnFind->setEnabled(!PortList.empty());
    lblFind->setText(PortList.empty() ? QStringLiteral("Последовательные порты не найдены")
                                      : QString());
}

void TfmConn::ShowRow(int row) {
    const TSerialPort& port = PortList[static_cast<size_t>(row)];
    dsPorts->setItem(row, pcNumber, Cell(FromCp1251(PortNumbersText(port))));
    dsPorts->setItem(row, pcDevice, Cell(QString::fromStdString(port.Device)));
    dsPorts->setItem(row, pcAdapter, Cell(AdapterText(port)));
    dsPorts->item(row, pcAdapter)->setToolTip(AdapterText(port)); // the column may cut it
    dsPorts->setItem(row, pcState, Cell(FromCp1251(PortStateText(port))));
    dsPorts->item(row, pcState)->setToolTip(dsPorts->item(row, pcState)->text()); // whole
    if (!port.ById.empty()) {
        dsPorts->item(row, pcDevice)->setToolTip(QString::fromStdString(port.ById));
    }
}

void TfmConn::dsPortsChoose(int row) {
    if (row < 0 || row >= static_cast<int>(PortList.size())) {
        return;
    }
    TSerialPort& port = PortList[static_cast<size_t>(row)];
    if (!port.Numbers.empty()) {
        eComPort->SetNumber(port.Numbers.front());
        return;
    }
    // A double click, or a single one where that activates, reaches here twice: a device is
    // asked about once while the dialog is open.
    if (!AddPortEntry || Asked.contains(port.Device)) {
        return;
    }
    Asked.insert(port.Device);
    const QString question =
        QStringLiteral("У устройства %1 нет номера COM. Дать ему свободный номер в файле настроек?")
            .arg(QString::fromStdString(port.Device));
    if (QMessageBox::question(this, windowTitle(), question) != QMessageBox::Yes) {
        return;
    }
    Guarded([&] {
        port.Numbers.push_back(AddPortEntry(port.Device));
        ShowRow(row);
        eComPort->SetNumber(port.Numbers.front());
    });
}

void TfmConn::btnFindClick() {
    if (Search != nullptr) {
        Search->Cancel();
        btnFind->setEnabled(false); // until the probes under way have ended
        return;
    }
    Found.clear();
    for (int row = 0; row < dsPorts->rowCount(); ++row) {
        ShowRow(row);
    }
    Search = std::make_unique<TPortSearch>(PortList, Resolver, nullptr);
    connect(Search.get(), &TPortSearch::Probed, this, &TfmConn::SearchProbed);
    connect(Search.get(), &TPortSearch::Finished, this, &TfmConn::SearchFinished);
    pbFind->setRange(0, static_cast<int>(PortList.size()));
    pbFind->setValue(0);
    pbFind->show();
    btnFind->setText(StopText);
    lblFind->setText(QStringLiteral("Поиск контроллера…"));
    Search->Start();
}

void TfmConn::SearchProbed(int index, bool answered, bool echoAlone, const QString& message) {
    if (Search == nullptr || index >= dsPorts->rowCount()) {
        return; // a report of a search given up
    }
    pbFind->setValue(pbFind->value() + 1); // the ports end in any order: the bar counts them
    if (echoAlone) {
        // Not a silent line: an adapter is there, and what is missing is behind it.
        dsPorts->item(index, pcState)->setText(message);
    }
    if (answered) {
        Found.push_back(index);
        QTableWidgetItem* state = dsPorts->item(index, pcState);
        state->setText(QStringLiteral("найден контроллер"));
        for (int column = 0; column < pcCount; ++column) {
            QFont bold = dsPorts->item(index, column)->font();
            bold.setBold(true);
            dsPorts->item(index, column)->setFont(bold);
        }
    } else {
        dsPorts->item(index, pcState)->setToolTip(message);
    }
}

void TfmConn::SearchFinished() {
    if (Search == nullptr) {
        return;
    }
    const bool cancelled = Search->IsCancelled();
    Search.release()->deleteLater();       // not under its own signal
    std::sort(Found.begin(), Found.end()); // named in the list's order, as they came before
    pbFind->hide();
    btnFind->setText(FindText);
    btnFind->setEnabled(true);
    QStringList names;
    for (const int row : Found) {
        names.append(dsPorts->item(row, pcNumber)->text() + QStringLiteral(" (") +
                     dsPorts->item(row, pcDevice)->text() + QStringLiteral(")"));
    }
    QString text = names.size() > 1
                       ? QStringLiteral("Контроллер ответил на %1 портах: %2; выберите один")
                             .arg(names.size())
                             .arg(names.join(QStringLiteral(", ")))
                   : names.size() == 1 ? QStringLiteral("Контроллер найден: ") + names.front()
                                       : QStringLiteral("Контроллер не найден");
    lblFind->setText(cancelled ? text + QStringLiteral(" (поиск прерван)") : text);
    if (Found.size() == 1) {
        dsPorts->setCurrentCell(Found.front(), pcNumber);
        dsPortsChoose(Found.front());
    }
}

} // namespace dravik::ui
