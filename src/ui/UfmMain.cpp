#include "ui/UfmMain.h"

#include "base/Exception.h"
#include "base/Text.h"
#include "config/ConfigFile.h"
#include "protocol/ScriptCodec.h"
#include "protocol/WriteFailures.h"
#include "ui/CellInteger.h"
#include "ui/CommandAdvice.h"
#include "ui/CommandProgress.h"
#include "ui/ConfigLoad.h"
#include "ui/ConfigView.h"
#include "ui/ErrorGuard.h"
#include "ui/HelpWindow.h"
#include "ui/NumberEdit.h"
#include "ui/TankGauges.h"
#include "ui/TrafficKeeper.h"
#include "ui/UfmConn.h"
#include "ui/UfmTraffic.h"
#include "ui/UiLook.h"
#include "ui/UiText.h"

#include <map>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace dravik::ui {
namespace {

constexpr QSize ClientSize(516, 429);
constexpr int ToolBarHeight = 34;
constexpr QSize ToolButtonSize(31, 30);
constexpr QSize ToolIconSize(24, 24);
constexpr int TreeWidth = 169;
constexpr int TreeIndentation = 19;
constexpr int CaptionBarHeight = 25;
constexpr int CaptionPadding = 8; // above and below the bold caption of a larger font
constexpr int CaptionIndent = 10;
constexpr int PageNumberRole = Qt::UserRole;
constexpr uint8_t PortMask = 0xFF;

constexpr int DeviceTextChars = 14; // a long device name is shortened in its middle
const QString TimeFormat = QStringLiteral("HH:mm:ss");

// A separator of eight pixels, as narrow as the toolbar's own.
const QString ToolBarStyle = QStringLiteral("QToolBar::separator { width: 8px; }");

// Runs at the end of a scope however it is left: a command's UpdateCommands.
template <typename F>
class TFinally {
public:
    explicit TFinally(F work) : Work(std::move(work)) {}
    ~TFinally() { Work(); }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    F Work;
};

QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QIcon& icon) {
    auto* action = new QAction(icon, caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(caption);
    return action;
}

// A failure's message as the box shows it.
QString FailureText(const std::exception& failure) {
    const auto* own = dynamic_cast<const Exception*>(&failure);
    return own != nullptr ? ShownMessage(own->message()) : QString::fromLocal8Bit(failure.what());
}

// Paths reach the core as the bytes the file system uses.
std::string FilePath(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the body makes every control first.
TfmMain::TfmMain(std::string settingsPath, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      SettingsPath(std::move(settingsPath)) {
    setObjectName(QStringLiteral("fmMain"));
    // The placeholder shows the marker of a changed view the desktop's way.
    setWindowTitle(QStringLiteral("dravik-conf v0.1[*]"));
    // No menu to hide the toolbar: it is the only way to the commands.
    setContextMenuPolicy(Qt::PreventContextMenu);
    Ui.Traffic = new TTrafficKeeper(this);
    CreateActions();
    CreateToolBar();
    CreateView();
    CreateTree();
    setCentralWidget(CreateClientArea());
    CreateStatusBar();

    resize(OpeningSize());
    move(screen()->availableGeometry().center() - rect().center());
    FormCreate();
}

TfmMain::~TfmMain() {
    Command.reset(); // its thread is cancelled and waited for before the window goes
    if (CommandProgress != nullptr) { // shown while a command ran, or after one was abandoned
        EndCommandDisplay();
    }
    FormDestroy();
}

void TfmMain::CreateActions() {
    Ui.acIcRead = MakeAction(this, "acIcRead", QStringLiteral("Считать из контроллера"),
                             ThemeIcon(QStringLiteral("go-down"), QStyle::SP_ArrowDown));
    Ui.acIcWrite = MakeAction(this, "acIcWrite", QStringLiteral("Загрузить в контроллер"),
                              ThemeIcon(QStringLiteral("go-up"), QStyle::SP_ArrowUp));
    Ui.acIcCompare =
        MakeAction(this, "acIcCompare", QStringLiteral("Сравнить с контроллером"),
                   ThemeIcon(QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView));
    Ui.acConfig = MakeAction(this, "acConfig", QStringLiteral("Связь"),
                             ThemeIcon(QStringLiteral("network-wired"), QStyle::SP_DriveNetIcon));
    Ui.acWriteToFile =
        MakeAction(this, "acWriteToFile", QString(),
                   ThemeIcon(QStringLiteral("document-save"), QStyle::SP_DialogSaveButton));
    Ui.acLoadFromFile =
        MakeAction(this, "acLoadFromFile", QString(),
                   ThemeIcon(QStringLiteral("document-open"), QStyle::SP_DialogOpenButton));
    // Read, write and compare side by side on the function keys; the desktop's own keys for
    // files; P for the port.
    SetShortcut(Ui.acIcRead, QKeySequence(Qt::Key_F5), Ui.acIcRead->text());
    SetShortcut(Ui.acIcWrite, QKeySequence(Qt::Key_F6), Ui.acIcWrite->text());
    SetShortcut(Ui.acIcCompare, QKeySequence(Qt::Key_F7), Ui.acIcCompare->text());
    SetShortcut(Ui.acConfig, QKeySequence(Qt::CTRL | Qt::Key_P), Ui.acConfig->text());
    SetShortcut(Ui.acWriteToFile, QKeySequence::Save, QStringLiteral("Сохранить в файл"));
    SetShortcut(Ui.acLoadFromFile, QKeySequence::Open, QStringLiteral("Загрузить из файла"));
    Ui.acWriteToFile->setEnabled(false);
    Ui.acLoadFromFile->setEnabled(false);
    Ui.acTraffic = MakeAction(
        this, "acTraffic", QStringLiteral("Журнал обмена"),
        ThemeIcon(QStringLiteral("utilities-log-viewer"), QStyle::SP_FileDialogDetailedView));
    SetShortcut(Ui.acTraffic, QKeySequence(Qt::CTRL | Qt::Key_L),
                Ui.acTraffic->text()); // L for log
    Ui.acHistory =
        MakeAction(this, "acHistory", QStringLiteral("История"),
                   ThemeIcon(QStringLiteral("document-open-recent"), QStyle::SP_BrowserReload));
    SetShortcut(Ui.acHistory, QKeySequence(Qt::CTRL | Qt::Key_H),
                Ui.acHistory->text()); // H: history
    Ui.acHelp = MakeAction(this, "acHelp", QStringLiteral("Справка"),
                           ThemeIcon(QStringLiteral("help-contents"), QStyle::SP_DialogHelpButton));
    SetShortcut(Ui.acHelp, QKeySequence::HelpContents, Ui.acHelp->text());
    ConnectCommands();
}

void TfmMain::ConnectCommands() {
    const auto command = [this](QAction* action, void (TfmMain::*handler)()) {
        connect(action, &QAction::triggered, this,
                // A command that copies the view first stores the cell being edited.
                [this, handler] {
                    Guarded([this, handler] { (this->*handler)(); }, CellRefusalAdvice);
                });
    };
    command(Ui.acIcRead, &TfmMain::acIcReadExecute);
    command(Ui.acIcWrite, &TfmMain::acIcWriteExecute);
    command(Ui.acIcCompare, &TfmMain::acIcCompareExecute);
    command(Ui.acTraffic, &TfmMain::acTrafficExecute);
    command(Ui.acHistory, &TfmMain::acHistoryExecute);
    command(Ui.acHelp, &TfmMain::acHelpExecute);
    command(Ui.acConfig, &TfmMain::acConfigExecute);
    command(Ui.acWriteToFile, &TfmMain::acWriteToFileExecute);
    command(Ui.acLoadFromFile, &TfmMain::acLoadFromFileExecute);
}

// The shortcut is named in the tooltip: «Считать из контроллера (F5)».
void TfmMain::SetShortcut(QAction* action, const QKeySequence& keys, const QString& hint) {
    action->setShortcut(keys);
    action->setIconText(hint); // never shown beside the icon, but a screen reader's name
    action->setToolTip(
        QStringLiteral("%1 (%2)").arg(hint, keys.toString(QKeySequence::NativeText)));
}

void TfmMain::CreateToolBar() {
    Ui.ToolBar1 = new QToolBar(this);
    Ui.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    Ui.ToolBar1->setMovable(false);
    Ui.ToolBar1->setFloatable(false);
    Ui.ToolBar1->setFixedHeight(ToolBarHeight);
    Ui.ToolBar1->setIconSize(ToolIconSize);
    Ui.ToolBar1->setStyleSheet(ToolBarStyle);
    for (QAction* action : {Ui.acLoadFromFile, Ui.acWriteToFile, static_cast<QAction*>(nullptr),
                            Ui.acConfig, static_cast<QAction*>(nullptr), Ui.acIcRead, Ui.acIcWrite,
                            Ui.acIcCompare, static_cast<QAction*>(nullptr), Ui.acTraffic,
                            Ui.acHistory, static_cast<QAction*>(nullptr), Ui.acHelp}) {
        if (action == nullptr) {
            Ui.ToolBar1->addSeparator();
            continue;
        }
        Ui.ToolBar1->addAction(action);
        QWidget* button = Ui.ToolBar1->widgetForAction(action);
        button->setFixedSize(ToolButtonSize);
        button->setFocusPolicy(Qt::TabFocus); // the keyboard reaches every command
        // The file buttons show no caption; a screen reader says what their tooltips say.
        button->setAccessibleName(action->iconText());
    }
    addToolBar(Qt::TopToolBarArea, Ui.ToolBar1);
}

// The tree on the left; on the right the caption bar over the view's pages.
QWidget* TfmMain::CreateClientArea() {
    auto* panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(CreateCaptionBar());
    panelLayout->addWidget(Ui.View);

    auto* client = new QWidget(this);
    auto* clientLayout = new QHBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    clientLayout->addWidget(CreateLeftColumn());
    clientLayout->addWidget(panel);
    return client;
}

QWidget* TfmMain::CreateCaptionBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(std::max(CaptionBarHeight, fontMetrics().height() + CaptionPadding));
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    // The colour of a window caption that is not active: between the selection and the window.
    const QColor selection = palette.color(QPalette::Inactive, QPalette::Highlight);
    const QColor window = palette.color(QPalette::Window);
    palette.setColor(QPalette::Window, QColor((selection.red() + window.red()) / 2,
                                              (selection.green() + window.green()) / 2,
                                              (selection.blue() + window.blue()) / 2));
    bar->setPalette(palette);

    Ui.lblConfigCaption = new QLabel(bar);
    Ui.lblConfigCaption->setObjectName(QStringLiteral("lblConfigCaption"));
    QFont bold = font();
    bold.setBold(true);
    Ui.lblConfigCaption->setFont(bold);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(CaptionIndent, 0, CaptionIndent, 0);
    layout->addWidget(Ui.lblConfigCaption, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addStretch();
    CaptionBar = bar;
    return bar;
}

// The last result across the whole width of the window, so that its time is never cut; the
// window is at least as wide as the result needs.
void TfmMain::CreateStatusBar() {
    Ui.lblLastResult = new QLabel;
    Ui.lblLastResult->setObjectName(QStringLiteral("lblLastResult"));
    Ui.lblLastResult->setAccessibleName(QStringLiteral("Последний результат"));
    statusBar()->addWidget(Ui.lblLastResult, 1);
    statusBar()->setSizeGripEnabled(true);
}

// The size the window was designed for, or larger where the desktop's font needs it to show
// all sixteen tanks; never larger than the screen.
QSize TfmMain::OpeningSize() const {
    return ClientSize.expandedTo(sizeHint()).boundedTo(screen()->availableGeometry().size());
}

// The tree above the tanks' picture: the tree's two sections leave the column's height free, and
// there the picture lies beside the grid without taking the grid's room.
QWidget* TfmMain::CreateLeftColumn() {
    auto* column = new QWidget(this);
    column->setFixedWidth(TreeWidth);
    // The tree takes the height the picture leaves, never less than its sections need: its own
    // wish for height would make the window taller than the grid needs.
    QSizePolicy policy = Ui.tvConfig->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Ignored);
    Ui.tvConfig->setSizePolicy(policy);
    const QAbstractItemView* rows = Ui.tvConfig; // the tree hides the hint the view makes public
    Ui.tvConfig->setMinimumHeight(rows->sizeHintForRow(0) * Ui.tvConfig->topLevelItemCount() +
                                  2 * Ui.tvConfig->frameWidth());
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Ui.tvConfig, 1);
    layout->addWidget(Ui.View->Gauges());
    return column;
}

void TfmMain::CreateView() {
    Ui.View = new TConfigView(this);
    connect(Ui.View, &TConfigView::Edited, this, [this] { setWindowModified(true); });
}

void TfmMain::CreateTree() {
    Ui.tvConfig = new QTreeWidget(this);
    Ui.tvConfig->setObjectName(QStringLiteral("tvConfig"));
    Ui.tvConfig->setAccessibleName(QStringLiteral("Разделы"));
    Ui.tvConfig->setFixedWidth(TreeWidth);
    Ui.tvConfig->setIndentation(TreeIndentation);
    Ui.tvConfig->setHeaderHidden(true);
    Ui.tvConfig->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette palette = Ui.tvConfig->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    Ui.tvConfig->setPalette(palette);
    for (int page = 0; page < Ui.View->count(); ++page) {
        auto* node = new QTreeWidgetItem(Ui.tvConfig, {Ui.View->widget(page)->windowTitle()});
        node->setData(0, PageNumberRole, page);
    }
    connect(Ui.tvConfig, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { tvConfigChange(node); });
    ChainFocus();
}

// Tab goes along the toolbar, then to the tree and the page it shows.
void TfmMain::ChainFocus() {
    QWidget* previous = nullptr;
    for (QAction* action : Ui.ToolBar1->actions()) {
        QWidget* button = Ui.ToolBar1->widgetForAction(action);
        if (button == nullptr || button->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        if (previous != nullptr) {
            setTabOrder(previous, button);
        }
        previous = button;
    }
    setTabOrder(previous, Ui.tvConfig);
    setTabOrder(Ui.tvConfig, Ui.View->Grid());
    setTabOrder(Ui.View->Grid(), Ui.View->Script());
}

void TfmMain::FormCreate() {
    PortChoice.Resolver = MakePortResolver(SettingsPath);
    LoadSettings();
    Ui.View->Clear();
    Ui.tvConfig->expandAll();
    Ui.tvConfig->setCurrentItem(Ui.tvConfig->topLevelItem(0));
    tvConfigChange(Ui.tvConfig->currentItem());
    UpdateCommands();
    ShowLastResult({});
}

void TfmMain::FormDestroy() {
}

void TfmMain::tvConfigChange(QTreeWidgetItem* node) {
    if (node == nullptr) {
        node = Ui.tvConfig->topLevelItem(0);
    }
    Ui.View->setCurrentIndex(node->data(0, PageNumberRole).toInt());
    Ui.lblConfigCaption->setText(Ui.View->currentWidget()->windowTitle());
}

void TfmMain::DisableCommands() {
    for (QAction* action : {Ui.acIcRead, Ui.acIcWrite, Ui.acIcCompare, Ui.acWriteToFile,
                            Ui.acLoadFromFile, Ui.acHistory}) {
        action->setEnabled(false);
    }
}

// An outcome may start the next command (a write after its look): that one keeps them disabled.
void TfmMain::UpdateCommands() {
    Ui.acIcRead->setEnabled(!IsCommandRunning() && !IsLoading());
    Ui.acIcWrite->setEnabled(Ui.acIcRead->isEnabled() && Ui.View->HasTanks());
    Ui.acIcCompare->setEnabled(Ui.acIcWrite->isEnabled());
    Ui.acWriteToFile->setEnabled(Ui.acIcRead->isEnabled());
    Ui.acLoadFromFile->setEnabled(Ui.acIcRead->isEnabled());
    Ui.acHistory->setEnabled(Ui.acIcRead->isEnabled());
}

void TfmMain::LoadSettings() {
    PortChoice.Number = LoadPortSetting(SettingsPath);
}

void TfmMain::SaveSettings() {
    SavePortSetting(SettingsPath, PortChoice.Number);
}

void TfmMain::acIcReadExecute() {
    if (!MayReplaceView()) {
        return;
    }
    DisableCommands();
    Ui.View->Clear();
    ViewOrigin.reset();
    setWindowModified(false); // nothing is left in the view to lose
    StartCommand(TCommandKind::Read, TTerminalConfig(), HistoryPath);
}

// The write first compares, so that the user sees every difference before anything is sent;
// the write itself follows the answer (AskBeforeWrite). A copy kept from another port is asked
// about before anything else.
void TfmMain::acIcWriteExecute() {
    if (!MayWriteToChosenPort()) {
        return;
    }
    WriteAfterComparison = true;
    try {
        StartWithView(TCommandKind::Compare);
    } catch (...) {
        WriteAfterComparison = false;
        throw;
    }
}

// A copy of one controller written into another mixes up two machines: its own port is where it
// goes back, and another one only when the user says so.
bool TfmMain::MayWriteToChosenPort() {
    if (!ViewOrigin || ViewOrigin->Port == PortChoice.Number) {
        return true;
    }
    // The map as the file holds it now, as the write will read it.
    const std::string device = MakePortResolver(SettingsPath)(PortChoice.Number);
    if (OtherPortQuestion(this, OtherPortText(*ViewOrigin, PortChoice.Number, device))) {
        return true;
    }
    ShowLastResult(QStringLiteral("Не записано %1").arg(QTime::currentTime().toString(TimeFormat)));
    return false;
}

// The view against the controller, neither of them changed: the same comparison as the check
// after a write.
void TfmMain::acIcCompareExecute() {
    StartWithView(TCommandKind::Compare);
}

// A command that takes the view's configuration to the controller.
void TfmMain::StartWithView(TCommandKind kind) {
    DisableCommands();
    TTerminalConfig config;
    std::string refusal;
    try {
        config = Ui.View->CommitEdit();
        refusal = Ui.View->WriteRefusal();
    } catch (...) {
        UpdateCommands();
        throw;
    }
    if (!refusal.empty()) { // refused here, all at once, rather than by the command's first look
        UpdateCommands();
        ShowLastResult((WriteAfterComparison ? QStringLiteral("Запись не удалась %1")
                                             : QStringLiteral("Сравнение не удалось %1"))
                           .arg(QTime::currentTime().toString(TimeFormat)));
        Raise(refusal);
    }
    StartCommand(kind, config, HistoryPath);
}

// The command gets copies of the port and of the configuration; the view stays closed to edits
// meanwhile, since a read's outcome replaces it. An empty history keeps no copy.
void TfmMain::StartCommand(TCommandKind kind, const TTerminalConfig& config,
                           const std::string& history) {
    // The map as the file holds it now, read once for the whole command.
    PortChoice.Resolver = MakePortResolver(SettingsPath);
    DisableCommands();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Ui.View->setEnabled(false);
    CommandProgress = new TCommandProgress([this] { Command->Cancel(); }, CaptionBar);
    CaptionBar->layout()->addWidget(CommandProgress);
    Command = std::make_unique<TControllerCommand>(
        TCommandInput{kind, PortChoice.Number, PortChoice.Resolver, config, history},
        TControllerCommand::THandlers{[this](const TTransferStep& step) {
                                          CommandProgress->Show(step);
                                          emit CommandStepShown(StepText(step));
                                      },
                                      [this] { CommandFinished(); }});
}

void TfmMain::EndCommandDisplay() {
    delete CommandProgress;
    CommandProgress = nullptr;
    Ui.View->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TfmMain::CommandFinished() {
    // The object is inside its own call: it goes once that has returned.
    TControllerCommand* done = Command.release();
    done->deleteLater();
    EndCommandDisplay();
    if (CloseWhenDone) {
        UpdateCommands();
        close();
        return;
    }
    const bool shown = Guarded(
        [&] {
            const TFinally update([this] { UpdateCommands(); });
            ShowOutcome(*done);
        },
        [&](const std::exception& failure) {
            Ui.Traffic->SetOutcome(LastResult + QStringLiteral(": ") + FailureText(failure), true);
            return CommandAdvice(failure, done->Port(), done->Resolver(), AdviceHost);
        });
    if (shown && !IsCommandRunning()) { // a write after its look has its own outcome to come
        Ui.Traffic->SetOutcome(LastResult, false);
    }
}

void TfmMain::ShowOutcome(const TControllerCommand& command) {
    const QString time = QTime::currentTime().toString(TimeFormat);
    switch (command.Kind()) {
    case TCommandKind::Read:
        ShowReadOutcome(command, time);
        return;
    case TCommandKind::Write:
        ShowWriteOutcome(command, time);
        return;
    case TCommandKind::Compare:
        ShowComparisonOutcome(command, time);
        return;
    }
}

// A script that cannot be decoded still leaves the tanks and the lines before the fault in
// sight: they are what the controller holds, and the user may repair the script and write.
void TfmMain::ShowReadOutcome(const TControllerCommand& command, const QString& time) {
    if (const std::exception_ptr failure = command.Failure()) {
        try {
            std::rethrow_exception(failure);
        } catch (const TScriptDecodeError& e) {
            Ui.View->Show(command.Config()); // what the transfer stored before the fault
            ShowLastResult(QStringLiteral("Чтение не удалось %1").arg(time));
            if (command.CopyFailure().empty()) {
                throw;
            }
            Raise(e.message() + LineBreak + command.CopyFailure());
        } catch (const TCancelled&) {
            ShowLastResult(QStringLiteral("Прервано %1").arg(time));
            throw;
        } catch (...) {
            ShowLastResult(QStringLiteral("Чтение не удалось %1").arg(time));
            throw;
        }
    }
    Ui.View->Show(command.Config());
    ShowLastResult(QStringLiteral("Считано %1").arg(time));
    setWindowModified(false);
    if (!command.CopyFailure().empty()) {
        Raise(command.CopyFailure()); // the read stands; the user must know the copy does not
    }
}

// A cancel before the first write sent nothing: «Прервано.» says all. One after it comes as a
// TPartialWrite, whose message says what the controller may hold and where the copy is.
void TfmMain::ShowWriteOutcome(const TControllerCommand& command, const QString& time) {
    if (const std::exception_ptr failure = command.Failure()) {
        try {
            std::rethrow_exception(failure);
        } catch (const TCopyNotKept& e) {
            ShowLastResult(QStringLiteral("Не записано %1").arg(time));
            OfferWriteWithoutCopy(command, e.message());
            return;
        } catch (const TCancelled&) {
            ShowLastResult(QStringLiteral("Прервано %1").arg(time));
            throw;
        } catch (const TPartialWrite& e) {
            ShowLastResult((e.Cancelled ? QStringLiteral("Прервано %1")
                                        : QStringLiteral("Запись не удалась %1"))
                               .arg(time));
            ShowReadBack(e.Cause);
            throw;
        } catch (...) {
            ShowLastResult(QStringLiteral("Запись не удалась %1").arg(time));
            throw;
        }
    }
    if (command.Differences().empty()) {
        ShowAlreadyHeld(time); // someone wrote the same since the look before the write
        return;
    }
    ShowLastResult(QStringLiteral("Записано и проверено %1").arg(time));
    setWindowModified(false);
    ViewOrigin.reset();                    // the chosen port's controller holds the view now
    Ui.View->ShowController(std::nullopt); // it holds what the view shows
}

// A write that stopped part way: a read-back that differs draws what the controller kept beside
// the view; any other cause read nothing back, and the levels the look before the write drew may
// no longer be the controller's.
void TfmMain::ShowReadBack(const std::exception_ptr& cause) {
    std::optional<TTankRecords> held;
    try {
        if (cause) {
            std::rethrow_exception(cause);
        }
    } catch (const TReadBackDifference& e) {
        held = e.Held;
    } catch (...) {
        held = std::nullopt; // nothing was read back
    }
    Ui.View->ShowController(held);
}

// Without the copy there is no way back to what the controller held: only the user may decide
// to go on.
void TfmMain::OfferWriteWithoutCopy(const TControllerCommand& command, const std::string& why) {
    if (NoCopyQuestion(this, ShownMessage(why))) {
        StartCommand(TCommandKind::Write, command.Config(), std::string());
    }
}

void TfmMain::ShowAlreadyHeld(const QString& time) {
    ShowLastResult(QStringLiteral("Совпадает %1").arg(time));
    setWindowModified(false); // the controller holds what the view shows, as after a write
    Ui.View->ShowController(std::nullopt);
    ShowNotice(this, AlreadyHeldText());
}

void TfmMain::ShowComparisonOutcome(const TControllerCommand& command, const QString& time) {
    const bool beforeWrite = std::exchange(WriteAfterComparison, false);
    const TComparedWith subject = std::exchange(Compared, TComparedWith::View);
    if (const std::exception_ptr failure = command.Failure()) {
        const bool cancelled = command.IsCancelled();
        ShowLastResult((cancelled     ? QStringLiteral("Прервано %1")
                        : beforeWrite ? QStringLiteral("Запись не удалась %1")
                                      : QStringLiteral("Сравнение не удалось %1"))
                           .arg(time));
        std::rethrow_exception(failure);
    }
    QStringList differences;
    for (const std::string& difference : command.Differences()) {
        differences.append(FromCp1251(difference));
    }
    if (subject == TComparedWith::View) { // a copy's comparison says nothing of the view
        Ui.View->ShowController(differences.isEmpty() ? std::nullopt
                                                      : std::optional(command.ControllerTanks()));
    }
    if (beforeWrite) {
        AskBeforeWrite(command, differences, time);
        return;
    }
    ShowLastResult(
        (differences.isEmpty() ? QStringLiteral("Совпадает %1") : QStringLiteral("Отличается %1"))
            .arg(time));
    ShowComparison(this, differences, subject);
}

// The write sends the configuration that was compared; the view was closed to edits meanwhile.
void TfmMain::AskBeforeWrite(const TControllerCommand& command, const QStringList& differences,
                             const QString& time) {
    if (differences.isEmpty()) {
        ShowAlreadyHeld(time);
        return;
    }
    if (!WriteQuestion(this, differences)) {
        ShowLastResult(QStringLiteral("Не записано %1").arg(time));
        return;
    }
    StartCommand(TCommandKind::Write, command.Config(), HistoryPath);
}

void TfmMain::acConfigExecute() {
    // The map as the file holds it now: the user may have edited it since the last look.
    PortChoice.Resolver = MakePortResolver(SettingsPath);
    TfmConn fmConn(this, PortChoice.Resolver, QString::fromStdString(SettingsPath));
    fmConn.eComPort->SetNumber(PortChoice.Number);
    // Numbers given to devices, and a network address typed for the number, reach the file only
    // with «OK»: «Отмена» leaves the settings as they were.
    std::map<int32_t, std::string> added;
    const TPortResolver fileMap = PortChoice.Resolver;
    // A copy for each resolver: the dialog's searches read it on threads of their own.
    const auto withAdded = [&fileMap](std::map<int32_t, std::string> entries) -> TPortResolver {
        return [fileMap, entries = std::move(entries)](int32_t port) {
            const auto found = entries.find(port);
            return found != entries.end() ? found->second : fileMap(port);
        };
    };
    fmConn.AddPortEntry = [&](const std::string& device) {
        const std::optional<int32_t> number = FreePortNumber(withAdded(added));
        if (!number) {
            Raise(Cp1251("Нет свободного номера COM"));
        }
        added[*number] = device;
        fmConn.SetResolver(withAdded(added)); // one that knows the new entry
        return *number;
    };
    if (fmConn.exec() != QDialog::Accepted || !fmConn.eComPort->Number()) {
        return;
    }
    SaveConnection(fmConn, added);
}

void TfmMain::SaveConnection(const TfmConn& fmConn, const std::map<int32_t, std::string>& added) {
    for (const auto& [number, device] : added) {
        SavePortDevice(SettingsPath, number, device);
    }
    const auto number = static_cast<uint8_t>(*fmConn.eComPort->Number() & PortMask);
    // An address the map already gives is not written again: the file changes only for news.
    if (const std::optional<std::string> address = fmConn.NetworkAddress();
        address && *address != PortChoice.Resolver(number)) {
        SavePortDevice(SettingsPath, number, *address);
    }
    PortChoice.Resolver = MakePortResolver(SettingsPath);
    PortChoice.Number = number;
    ShowLastResult({});
    SaveSettings();
}

void TfmMain::acLoadFromFileExecute() {
    if (!MayReplaceView()) {
        return;
    }
    const QString fileName = OpenDialog1(this);
    if (fileName.isEmpty()) {
        return;
    }
    OpenFile(fileName);
}

// The file is read and parsed on a thread of its own while the window goes on; the view, which
// the load will replace, takes no edits meanwhile.
void TfmMain::OpenFile(const QString& fileName) {
    LoadThen(fileName, &TfmMain::LoadFinished);
}

// The file is read on its own thread; use takes the outcome.
void TfmMain::LoadThen(const QString& fileName, void (TfmMain::*use)(const QString&)) {
    DisableCommands();
    Ui.View->setEnabled(false);
    ShowLastResult(QStringLiteral("Загрузка: %1…").arg(QFileInfo(fileName).fileName()));
    Load = std::make_unique<TConfigLoad>(FilePath(fileName), nullptr);
    connect(Load.get(), &TConfigLoad::Loaded, this,
            [this, fileName, use] { (this->*use)(fileName); });
    Load->Start();
}

void TfmMain::LoadFinished(const QString& fileName) {
    TLoadedConfig loaded = Load->TakeResult();
    Load.release()->deleteLater(); // not under its own signal
    const TFinally update([this] { UpdateCommands(); });
    Ui.View->setEnabled(true);
    if (loaded.Failure) {
        ShowLastResult(QStringLiteral("Не загружено: %1").arg(QFileInfo(fileName).fileName()));
        Guarded([&] { std::rethrow_exception(loaded.Failure); });
        return;
    }
    Ui.View->Show(loaded.Config, std::move(loaded.Script));
    ViewOrigin = loaded.Origin;
    setWindowModified(false);
    ShowLastResult(QStringLiteral("Загружено: %1").arg(QFileInfo(fileName).fileName()));
}

void TfmMain::acHistoryExecute() {
    const THistoryChoice choice = ShowHistory(this, HistoryPath);
    switch (choice.Action) {
    case THistoryChoice::Open:
        OpenFromHistory(choice.Path);
        return;
    case THistoryChoice::Compare:
        CompareWithHistory(choice.Path);
        return;
    case THistoryChoice::None:
        return;
    }
}

// A copy comes into the window as a file does, through the same question.
void TfmMain::OpenFromHistory(const std::string& path) {
    if (!MayReplaceView()) {
        return;
    }
    OpenFile(QFile::decodeName(path.c_str()));
}

// The copy against the controller, the view untouched: F7's comparison with another record. The
// copy is read as a file is loaded, off the window's thread.
void TfmMain::CompareWithHistory(const std::string& path) {
    LoadThen(QFile::decodeName(path.c_str()), &TfmMain::CompareLoaded);
}

void TfmMain::CompareLoaded(const QString& fileName) {
    TLoadedConfig loaded = Load->TakeResult();
    Load.release()->deleteLater(); // not under its own signal
    Ui.View->setEnabled(true);
    if (loaded.Failure) {
        const TFinally update([this] { UpdateCommands(); });
        ShowLastResult(QStringLiteral("Не загружено: %1").arg(QFileInfo(fileName).fileName()));
        Guarded([&] { std::rethrow_exception(loaded.Failure); });
        return;
    }
    Compared = TComparedWith::Copy;
    StartCommand(TCommandKind::Compare, loaded.Config, HistoryPath);
}

// The traffic window is shown beside the main one and brought to the front.
void TfmMain::acHelpExecute() {
    if (Ui.fmHelp == nullptr) {
        Ui.fmHelp = new THelpWindow(this);
    }
    Ui.fmHelp->setWindowState(Ui.fmHelp->windowState() & ~Qt::WindowMinimized);
    Ui.fmHelp->show();
    Ui.fmHelp->raise();
    Ui.fmHelp->activateWindow();
}

void TfmMain::acTrafficExecute() {
    if (Ui.fmTraffic == nullptr) { // built when first opened, with what was kept meanwhile
        Ui.fmTraffic = new TfmTraffic(*Ui.Traffic, this);
    }
    // Brought back from the task bar too, as the key promises.
    Ui.fmTraffic->setWindowState(Ui.fmTraffic->windowState() & ~Qt::WindowMinimized);
    Ui.fmTraffic->show();
    Ui.fmTraffic->raise();
    Ui.fmTraffic->activateWindow();
}

void TfmMain::acWriteToFileExecute() {
    SaveToChosenFile();
}

// Save of the view to a file the user chooses; false when the dialog was cancelled.
bool TfmMain::SaveToChosenFile() {
    const QString fileName = SaveDialog1(this);
    if (fileName.isEmpty()) {
        return false;
    }
    const TFinally update([this] { UpdateCommands(); });
    dravik::SaveConfigFile(FilePath(fileName), Ui.View->CommitEdit());
    setWindowModified(false);
    ShowLastResult(QStringLiteral("Сохранено: %1").arg(QFileInfo(fileName).fileName()));
    return true;
}

// Whether the view may be replaced: unchanged, or saved, or given up by the user. A failed save
// raises, so that nothing is replaced.
bool TfmMain::MayReplaceView() {
    if (!isWindowModified()) {
        return true;
    }
    switch (SaveQuestion(this)) {
    case QMessageBox::Save:
        return SaveToChosenFile();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void TfmMain::closeEvent(QCloseEvent* event) {
    if (!CloseWhenDone && !CloseUnasked) {
        bool mayClose = false;
        Guarded([&] { mayClose = MayReplaceView(); });
        if (!mayClose) {
            event->ignore();
            return;
        }
    }
    if (Command) {
        CloseWhenDone = true;
        Command->Cancel();
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

void TfmMain::CloseWithoutQuestion() {
    CloseUnasked = true;
    close();
}

// The widgets are left as they are: nothing will draw them again.
void TfmMain::AbandonCommand() {
    Command.reset();
}

// The port and the device it leads to, then the last result: «COM1 /dev/ttyS0 · Считано 14:05:31».
void TfmMain::ShowLastResult(const QString& result) {
    if (!result.isEmpty()) {
        LastResult = result;
    }
    const QString device = PortChoice.Resolver
                               ? QString::fromStdString(PortChoice.Resolver(PortChoice.Number))
                               : QString();
    const QString port = QStringLiteral("COM%1").arg(PortChoice.Number);
    const QString shown = fontMetrics().elidedText(
        device, Qt::ElideMiddle, fontMetrics().averageCharWidth() * DeviceTextChars);
    QStringList parts{device.isEmpty() ? port : port + ' ' + shown};
    if (!LastResult.isEmpty()) {
        parts.append(LastResult + Ui.Traffic->ResultNote());
    }
    Ui.lblLastResult->setText(parts.join(QStringLiteral(" · ")));
    Ui.lblLastResult->setToolTip(device);
}

} // namespace dravik::ui
