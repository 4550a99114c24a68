/*
 * Shows the configurations kept in a history folder in a modal dialog and reports which one the
 * user picked and whether to open it or compare it. The constructor reads the entries once into
 * Listed and builds one list row per entry in the same order, so a row's index is also its index
 * in Listed. The buttons are enabled only while a row is current. Choose turns the current row
 * back into that entry's path, stores it with the action and accepts. BrowseHistory runs the
 * dialog's modal loop and returns that choice, or an empty one when the dialog was rejected.
 */
#include "ui/UfmHistory.h"

#include "ui/UiLook.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dravik::ui {
namespace {

// Pixel sizes for the dialog and the first three columns; the reason column gets no width of its
// own.
constexpr QSize DialogSize(560, 340);
constexpr int TimeWidth = 140;
constexpr int PortWidth = 60;
constexpr int DeviceWidth = 200;

QPushButton* MakeButton(QWidget* owner, const char* name, const QString& text) {
    auto* button = new QPushButton(text, owner);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

// A value outside the two named reasons falls through the switch and shows as an empty cell.
QString HistoryReasonText(THistoryReason reason) {
    switch (reason) {
    case THistoryReason::Read:
        return QStringLiteral("чтение");
    case THistoryReason::BeforeWrite:
        return QStringLiteral("перед записью");
    }
    return {};
}

// Listed is filled in the initializer list, before FillList runs, and is not changed afterwards,
// so row indices stay valid for Choose.
TfmHistory::TfmHistory(QWidget* owner, const std::string& folder)
    : QDialog(owner), Listed(ListHistory(folder)) {
    setObjectName(QStringLiteral("fmHistory"));
    setWindowTitle(QStringLiteral("История"));
    setFont(UiFont());
    resize(DialogSize);

    lvHistory = new QTreeWidget(this);
    lvHistory->setObjectName(QStringLiteral("lvHistory"));
    lvHistory->setAccessibleName(QStringLiteral("Сохранённые конфигурации"));
    lvHistory->setRootIsDecorated(false);
    lvHistory->setColumnCount(ColumnCount);
    lvHistory->setHeaderLabels({QStringLiteral("Время"), QStringLiteral("Порт"),
                                QStringLiteral("Устройство"), QStringLiteral("Причина")});
    lvHistory->setColumnWidth(ColTime, TimeWidth);
    lvHistory->setColumnWidth(ColPort, PortWidth);
    lvHistory->setColumnWidth(ColDevice, DeviceWidth);
    lblEmpty = new QLabel(QStringLiteral("Сохранённых конфигураций нет. Копия сохраняется при "
                                         "каждом чтении и перед каждой записью."),
                          this);
    lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    lblEmpty->setWordWrap(true);
    btnOpen = MakeButton(this, "btnOpen", QStringLiteral("Открыть"));
    btnCompare = MakeButton(this, "btnCompare", QStringLiteral("Сравнить с контроллером"));
    btnClose = MakeButton(this, "btnClose", QStringLiteral("Закрыть"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnCompare);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvHistory);
    layout->addWidget(lblEmpty);
    layout->addLayout(buttons);

    connect(btnOpen, &QPushButton::clicked, this, [this] { Choose(THistoryChoice::Open); });
    connect(btnCompare, &QPushButton::clicked, this, [this] { Choose(THistoryChoice::Compare); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lvHistory, &QTreeWidget::itemDoubleClicked, this,
            [this] { Choose(THistoryChoice::Open); });
    // A change of current row, including to none, re-enables or disables Open and Compare.
    connect(lvHistory, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    FillList();
}

// Rows are appended in Listed's order, so row N stands for Listed[N]. An empty history hides the
// list, shows lblEmpty and leaves both action buttons disabled.
void TfmHistory::FillList() {
    for (const THistoryEntry& entry : Listed) {
        auto* item = new QTreeWidgetItem(lvHistory);
        item->setText(ColTime, QString::fromStdString(HistoryTimeText(entry.Time)));
        item->setText(ColPort, QStringLiteral("COM%1").arg(entry.Port));
        item->setText(ColDevice, QString::fromStdString(entry.Device));
        item->setToolTip(ColDevice, QString::fromStdString(entry.Device));
        item->setText(ColReason, HistoryReasonText(entry.Reason));
    }
    lvHistory->setVisible(!Listed.empty());
    lblEmpty->setVisible(Listed.empty());
    if (!Listed.empty()) {
        lvHistory->setCurrentItem(lvHistory->topLevelItem(0)); // the newest is the likeliest
    }
    UpdateButtons();
}

void TfmHistory::UpdateButtons() {
    const bool chosen = lvHistory->currentItem() != nullptr;
    btnOpen->setEnabled(chosen);
    btnCompare->setEnabled(chosen);
}

void TfmHistory::Choose(THistoryChoice::TAction action) {
    // With no current item the index is -1, so a click or double click on an empty list chooses
    // nothing and the dialog stays open.
    const int row = lvHistory->indexOfTopLevelItem(lvHistory->currentItem());
    if (row < 0) {
        return;
    }
    // Chosen is set before accept(), so it can be read through Choice() once exec() has returned.
    Chosen = {action, Listed[static_cast<size_t>(row)].Path};
    accept();
}

THistoryChoice BrowseHistory(QWidget* owner, const std::string& folder) {
    TfmHistory dialog(owner, folder);
    // «Закрыть», Escape or closing the window all reject, which gives a default choice: Action
    // None with an empty Path.
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.Choice();
}

} // namespace dravik::ui
