#pragma once

#include "config/TerminalConfig.h"
#include "protocol/ConfigCheck.h"
#include "ui/ScriptEditorText.h"

#include <optional>
#include <string>

#include <QStackedWidget>

class QLabel;
class QListView;
class QPlainTextEdit;
class QTableView;
class QTimer;

namespace dravik::ui {

class TScriptListModel;
class TScriptMarks;
class TTankGauges;
class TankCellDelegate;
class TankTableModel;

// The editing of one configuration: the tank grid on one page, the script on the other, the marks
// of what a write would refuse and the script's size line. The configuration lives in these
// controls alone; Config() reads it out, Show() puts one in. The window knows only this API. The
// tanks' picture (Gauges()) follows the grid as the user types; the window places it.
class TConfigView : public QStackedWidget {
    Q_OBJECT

public:
    explicit TConfigView(QWidget* parent = nullptr);

    // The configuration as shown, with the number being typed into a cell; changes nothing. An
    // empty grid gives sixteen disabled tanks.
    TTerminalConfig Config() const;
    // Stores the cell being typed into (raises TCellRefusal when its text is no number), makes
    // the first row current and gives the configuration.
    TTerminalConfig CommitEdit();
    // Whether a cell's editor holds typed text not stored yet, a number or not.
    bool HasPendingEdit() const;
    // Replaces what is shown; neither is an edit. The controller's tanks drawn beside go.
    void Show(const TTerminalConfig& config);
    // The same with the script made ready (a load makes it so on its own thread).
    void Show(const TTerminalConfig& config, TPreparedScript script);
    void Clear();
    // Every problem for which a write would refuse the configuration shown, one a line, in the
    // order the write meets them, with the cursor put on the first; empty when it would go ahead.
    std::string WriteRefusal();
    // Draws what the controller holds beside the tanks shown, after a comparison or a write's
    // read-back that differs, until the view is shown a configuration or cleared; none: drops it.
    void ShowController(const std::optional<TTankRecords>& held);
    // Whether the grid holds the sixteen tanks (after a read or a load).
    bool HasTanks() const;
    // Marks what the write would refuse and shows the script's size now, rather than after the
    // pause that follows a change.
    void Review();

    // Room for all sixteen tanks and every column whole, in the grid's own font.
    QSize sizeHint() const override;

    // The parts, for the window's tab order and for tests.
    QTableView* Grid() const { return DBGridEh1; }
    TankTableModel* Tanks() const { return dsTank; }
    QPlainTextEdit* Script() const { return mScript; }
    QListView* ScriptList() const { return lvScript; }
    // Whether the script is too large for the editor and shown as a list of its lines instead.
    bool IsScriptListed() const;
    TScriptMarks* Marks() const { return ScriptMarks; }
    QLabel* ScriptSize() const { return lblScriptSize; }
    QWidget* TankPage() const { return tsTank; }
    TTankGauges* Gauges() const { return TankGauges; }
    QWidget* ScriptPage() const { return tsScript; }

signals:
    // The user changed a cell or the script (typing into an open editor included).
    void Edited();

protected:
    // A font or style that changes while the window is open changes the rows' height too.
    void changeEvent(QEvent* event) override;

private:
    void FitGrid();
    QWidget* CreateTankPage();
    QWidget* CreateScriptPage();
    QWidget* AddPage(const char* name, const QString& caption, QWidget* content);
    void FillScript(TPreparedScript script, const TScriptLines& lines);
    TTerminalConfig ShownTanks() const; // the tanks with the number being typed, no script
    TConfigReview CurrentReview() const;
    void Changed();
    void FollowShown();
    void ShowTanksPicture();
    void ShowScriptSize(int bytes, int badLines, int firstBadLine);
    // Whether a write would send the script area kept whole: the lines are those it came with.
    bool CarriesScriptArea() const;
    void ShowRefusal(const QString& why);
    void ShowSizeLine(const QString& text, bool refused);

    TankTableModel* dsTank = nullptr;
    TankCellDelegate* TankCells = nullptr;
    QTableView* DBGridEh1 = nullptr;
    QPlainTextEdit* mScript = nullptr;
    TScriptMarks* ScriptMarks = nullptr;
    QLabel* lblScriptSize = nullptr; // the bytes the script takes in the controller
    // In the editor's place, a script too large for it (see FitsEditor): a note saying so and
    // the list of its lines.
    QLabel* lblScriptListed = nullptr;
    QListView* lvScript = nullptr;
    TScriptListModel* ListedLines = nullptr;
    TConfigReview ListedReview; // the check's findings in a listed script, which cannot change
    // The script area that came whole with the configuration shown (see ScriptArea), and the
    // lines it came with: it goes with the configuration as long as the script is not edited.
    std::string ShownArea;
    TScriptLines AreaLines;
    TTankGauges* TankGauges = nullptr; // placed by the window, fed here
    QWidget* tsTank;
    QWidget* tsScript;
    QTimer* ReviewTimer;
    bool Filling = false; // the view fills itself: no change of the user's
};

} // namespace dravik::ui
