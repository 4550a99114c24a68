#pragma once

#include "base/PortResolver.h"
#include "config/ConfigHistory.h"
#include "config/Settings.h"
#include "config/TerminalConfig.h"
#include "protocol/FailureAdvice.h"
#include "ui/ComparisonBox.h"
#include "ui/ControllerCommand.h"
#include "ui/FileDialogs.h"
#include "ui/MainControls.h"
#include "ui/SaveQuestion.h"
#include "ui/UfmHistory.h"
#include "ui/WriteQuestions.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QMainWindow>

class QAction;
class QTreeWidgetItem;

namespace dravik::ui {

class TCommandProgress;
class TConfigLoad;
class TfmConn;

// The port the window's commands use: its number and how the number becomes a device (the port
// map of the settings file, read again before each command and each look at the dialog).
struct TPortChoice {
    uint8_t Number = 1;
    TPortResolver Resolver{};
};

// The main window: holds the editing view (TConfigView), hands its configuration to the commands
// and their outcomes back to it, enables its commands, and hands every piece of work to the core.
// Every command runs through the application's error handler; none catches for itself. A controller
// command runs on a thread of its own (TControllerCommand) while the window goes on; its outcome
// comes back here.
class TfmMain : public QMainWindow {
    Q_OBJECT

public:
    // The settings file holds the port number and the port map; beside the executable normally.
    explicit TfmMain(std::string settingsPath = SettingsFilePath(), QWidget* parent = nullptr);
    ~TfmMain() override;

    TPortChoice PortChoice; // what every controller command connects to

    // The fixed controls, the editing view among them.
    const TMainControls& Controls() const { return Ui; }

    // The file dialogs; an empty name is a cancel. Tests answer in their place.
    TFileDialog OpenDialog1 = AskOpenConfigFile;
    TFileDialog SaveDialog1 = AskSaveConfigFile;
    // The question before a changed view is replaced; tests answer in its place.
    TSaveQuestion SaveQuestion = AskSaveChanges;
    // The outcome of a comparison; tests look in its place.
    TComparisonPresenter ShowComparison = ShowComparisonBox;
    // Where the advice for a failed controller command looks; tests hand in a fixture tree.
    TAdviceHost AdviceHost = ThisHost();
    // The differences a write would send, with the question whether to send them; tests answer.
    TWriteQuestion WriteQuestion = AskWriteDifferences;
    // Whether to write when the copy of the controller's configuration cannot be kept.
    TNoCopyQuestion NoCopyQuestion = AskWriteWithoutCopy;
    // Whether to write a copy kept from another port to the port chosen.
    TOtherPortQuestion OtherPortQuestion = AskWriteToOtherPort;
    // A word that is neither a failure nor a question: the controller holds this already.
    TNotice ShowNotice = ShowNoticeBox;
    // «История»; tests drive the dialog in its place.
    THistoryBrowser ShowHistory = BrowseHistory;
    // Where reads and writes keep their copies; tests keep theirs apart from the user's.
    std::string HistoryPath = HistoryFolder();

    // True from the start of a controller command until its outcome has been shown.
    bool IsCommandRunning() const { return Command != nullptr; }
    // Closes as the user's close does, but asks nothing about a changed view: for an end the
    // user did not click (a signal). Unsaved edits are lost.
    void CloseWithoutQuestion();
    // Cancels a running command and waits until its thread has closed the port, showing
    // nothing: for a process that ends without returning to the event loop.
    void AbandonCommand();
    // True from the start of a file's load until the view shows it or the failure is shown.
    bool IsLoading() const { return Load != nullptr; }
    // Loads a configuration file into the view as «Загрузить из файла» does, without its dialog
    // and without asking about the view: for a file named when the window starts.
    void OpenFile(const QString& fileName);

    void DisableCommands();
    // Enables the commands for the window's state: write and compare need the sixteen tanks.
    void UpdateCommands();

signals:
    // The step a controller command has reached, as the caption bar shows it.
    void CommandStepShown(const QString& text);
    // The window has closed: no command holds the port any more.
    void Closed();

protected:
    // A changed view is offered for saving first; a running command is cancelled and the
    // window closes once it has released the port.
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadSettings();
    void SaveSettings();
    void acIcReadExecute();
    void acIcWriteExecute();
    void acIcCompareExecute();
    void acConfigExecute();
    // What «Связь» was left with: the numbers given to devices, the network address typed for
    // the number, and the number itself.
    void SaveConnection(const TfmConn& fmConn, const std::map<int32_t, std::string>& added);
    void acWriteToFileExecute();
    void acLoadFromFileExecute();
    void acTrafficExecute();
    void acHistoryExecute();
    void acHelpExecute();
    void tvConfigChange(QTreeWidgetItem* node);
    void CreateActions();
    void ConnectCommands();
    void SetShortcut(QAction* action, const QKeySequence& keys, const QString& hint);
    void CreateToolBar();
    QWidget* CreateClientArea();
    QWidget* CreateCaptionBar();
    void CreateStatusBar();
    QSize OpeningSize() const;
    void CreateView();
    QWidget* CreateLeftColumn();
    void CreateTree();
    void ChainFocus();
    void FormCreate();
    void FormDestroy();

    void StartWithView(TCommandKind kind);
    void StartCommand(TCommandKind kind, const TTerminalConfig& config, const std::string& history);
    void CommandFinished();
    void ShowOutcome(const TControllerCommand& command);
    void ShowReadOutcome(const TControllerCommand& command, const QString& time);
    void ShowWriteOutcome(const TControllerCommand& command, const QString& time);
    void ShowReadBack(const std::exception_ptr& cause);
    void ShowComparisonOutcome(const TControllerCommand& command, const QString& time);
    void AskBeforeWrite(const TControllerCommand& command, const QStringList& differences,
                        const QString& time);
    void OfferWriteWithoutCopy(const TControllerCommand& command, const std::string& why);
    bool MayWriteToChosenPort();
    void ShowAlreadyHeld(const QString& time);
    void LoadFinished(const QString& fileName);
    void LoadThen(const QString& fileName, void (TfmMain::*use)(const QString&));
    void CompareLoaded(const QString& fileName);
    void OpenFromHistory(const std::string& path);
    void CompareWithHistory(const std::string& path);
    void EndCommandDisplay();
    bool MayReplaceView();
    bool SaveToChosenFile();
    void ShowLastResult(const QString& result);

    TMainControls Ui;
    QWidget* CaptionBar = nullptr; // the page's caption, and the progress of a running command
    std::string SettingsPath;
    std::unique_ptr<TControllerCommand> Command;
    std::unique_ptr<TConfigLoad> Load;
    TCommandProgress* CommandProgress = nullptr; // only while a controller command runs
    bool CloseWhenDone = false;                  // the user closed the window while a command ran
    bool CloseUnasked = false;                   // a close that no user asked for: no question
    bool WriteAfterComparison = false; // the comparison running is F6's look before writing
    TComparedWith Compared = TComparedWith::View; // what the running comparison compares
    // Where the copy the view was loaded from came from; none once the view holds a
    // controller's configuration or a file that is no kept copy.
    std::optional<TCopyOrigin> ViewOrigin;
    QString LastResult;
};

} // namespace dravik::ui
