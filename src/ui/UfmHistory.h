#pragma once

#include "config/ConfigHistory.h"

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace dravik::ui {

// What the user chose in the history: a copy to open in the window or to compare with the
// controller, or nothing.
struct THistoryChoice {
    enum TAction { None, Open, Compare };
    TAction Action = None;
    std::string Path;
};

// «История»: the configurations kept in the history folder, newest first, with when, from which
// port and device and why each was kept. It touches neither the window nor the controller; the
// main window does what was chosen.
class TfmHistory : public QDialog {
    Q_OBJECT

public:
    TfmHistory(QWidget* owner, const std::string& folder);

    // The columns of the list.
    enum TColumn { ColTime, ColPort, ColDevice, ColReason, ColumnCount };

    QTreeWidget* lvHistory;
    QLabel* lblEmpty; // shown instead of the list when nothing has been kept
    QPushButton* btnOpen;
    QPushButton* btnCompare;
    QPushButton* btnClose;

    const std::vector<THistoryEntry>& Entries() const { return Listed; }
    // Once closed by «Открыть» or «Сравнить с контроллером»: that and the chosen copy.
    const THistoryChoice& Choice() const { return Chosen; }

private:
    void FillList();
    void Choose(THistoryChoice::TAction action);
    void UpdateButtons();

    std::vector<THistoryEntry> Listed;
    THistoryChoice Chosen;
};

// «чтение», «перед записью».
QString HistoryReasonText(THistoryReason reason);

// Shows the history of folder and gives the user's choice. The window holds one so that tests
// can drive the dialog without its modal loop.
using THistoryBrowser = std::function<THistoryChoice(QWidget* owner, const std::string& folder)>;

THistoryChoice BrowseHistory(QWidget* owner, const std::string& folder);

} // namespace dravik::ui
