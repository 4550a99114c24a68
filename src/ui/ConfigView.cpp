#include "ui/ConfigView.h"

#include "base/Text.h"
#include "protocol/ConfigCheck.h"
#include "protocol/ScriptCodec.h"
#include "ui/ErrorGuard.h"
#include "ui/ScriptEditor.h"
#include "ui/ScriptEditorText.h"
#include "ui/ScriptListModel.h"
#include "ui/ScriptMarks.h"
#include "ui/TankCellDelegate.h"
#include "ui/TankGauges.h"
#include "ui/TankTableModel.h"
#include "ui/UiLook.h"
#include "ui/UiText.h"

#include <algorithm>
#include <array>

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace dravik::ui {
namespace {

constexpr int RowPadding = 6;
constexpr int MinimumColumnWidth = 8; // the two narrow columns are 20 wide
constexpr std::array<int, TankTableModel::ColumnCount> ColumnWidths = {20, 20, 100, 100, 100};
constexpr int ReviewDelayMs = 150; // typing goes on undisturbed; the marks follow a pause
constexpr int SizeIndent = 4;
// The script lines marked at most: a pasted file of garbage would otherwise cost a mark, a
// converted message and a tooltip entry for each of its lines at every pause in the typing.
constexpr int MarkedLinesMax = 500;
// Above the lines of a script the editor cannot take; with their count.
const QString ScriptListedNote = QStringLiteral(
    "Скрипт слишком велик для правки в окне (строк: %1). Он показан для просмотра; запись и "
    "сохранение возьмут его как есть.");
// The size line while the script goes as a script area kept whole: its lines alone are not it.
const QString WholeAreaNote =
    QStringLiteral("Скрипт: вся область контроллера, %1 байт, как считана; строки показаны до "
                   "команды, которую программа не знает")
        .arg(ScriptAreaSize);
// The widest value a threshold shows in use: a level in percent.
const QString WidestValue = QStringLiteral("100");

int TankColumn(TTankField field) {
    switch (field) {
    case TTankField::Hmin:
        return TankTableModel::ColHmin;
    case TTankField::Hmax:
        return TankTableModel::ColHmax;
    case TTankField::Hhigh:
        return TankTableModel::ColHhigh;
    }
    return TankTableModel::ColHmin;
}

} // namespace

TConfigView::TConfigView(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("pcConfig"));
    ReviewTimer = new QTimer(this);
    ReviewTimer->setSingleShot(true);
    ReviewTimer->setInterval(ReviewDelayMs);
    connect(ReviewTimer, &QTimer::timeout, this, [this] { Guarded([this] { Review(); }); });
    tsTank = AddPage("tsTank", QStringLiteral("Резервуары"), CreateTankPage());
    tsScript = AddPage("tsScript", QStringLiteral("Схема"), CreateScriptPage());
    TankGauges = new TTankGauges(this); // the window's layout takes it where it belongs
    FillScript({}, {});                 // the editor, empty, until a script comes
}

QWidget* TConfigView::CreateTankPage() {
    DBGridEh1 = new QTableView;
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setAccessibleName(QStringLiteral("Резервуары"));
    // Owned by the grid, as a table widget owns its model: they go after it, never before.
    dsTank = new TankTableModel(DBGridEh1);
    dsTank->setObjectName(QStringLiteral("dsTank"));
    TankCells = new TankCellDelegate(*dsTank, DBGridEh1);
    DBGridEh1->setModel(dsTank);
    DBGridEh1->setItemDelegate(TankCells);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGridEh1->horizontalHeader()->setHighlightSections(false);
    DBGridEh1->horizontalHeader()->setMinimumSectionSize(MinimumColumnWidth);
    for (int column = 0; column < TankTableModel::ColumnCount; ++column) {
        DBGridEh1->setColumnWidth(column, ColumnWidths[static_cast<size_t>(column)]);
    }
    FitGrid();
    DBGridEh1->setShowGrid(true);
    // Two digits in a narrow column: clipped by a pixel rather than replaced by an ellipsis.
    DBGridEh1->setTextElideMode(Qt::ElideNone);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The editor opens on the cell that becomes current, so typing always edits.
    DBGridEh1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    DBGridEh1->setTabKeyNavigation(true);
    connect(dsTank, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (TankTableModel::ChangesData(roles)) {
                    Changed();
                }
            });
    connect(TankCells, &TankCellDelegate::PendingEditChanged, this, [this] {
        // The editor is open on the current cell; scrolled out of sight, it comes back with the
        // key typed, so the user sees where it lands.
        DBGridEh1->scrollTo(DBGridEh1->currentIndex());
        Changed();
    });
    // An undo, a redo, a refused text put back or Esc, which gives the typed text up, is no
    // edit, but the picture and the marks follow it. Esc is heard once the grid has closed the
    // editor, so its text no longer counts.
    connect(TankCells, &TankCellDelegate::EditorChanged, this, [this] { FollowShown(); });
    connect(
        TankCells, &QAbstractItemDelegate::closeEditor, this, [this] { FollowShown(); },
        Qt::QueuedConnection);
    // The grid moves its current cell on a press only when the cell does not take the press
    // itself, and an enable box does: the box clicked becomes current here, so the editor open
    // elsewhere is stored and closed, and the keys typed next act on the box the user sees.
    connect(TankCells, &TankCellDelegate::BoxPressed, DBGridEh1, &QTableView::setCurrentIndex);
    return DBGridEh1;
}

QWidget* TConfigView::CreateScriptPage() {
    auto* editor = new TScriptEditor;
    mScript = editor;
    mScript->setObjectName(QStringLiteral("mScript"));
    mScript->setAccessibleName(QStringLiteral("Схема"));
    mScript->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mScript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lines wrap, so no sideways bar; a script longer than the page shows that there is more.
    mScript->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mScript->setTabChangesFocus(true);
    ScriptMarks = new TScriptMarks(*mScript);
    lblScriptSize = new QLabel;
    lblScriptSize->setObjectName(QStringLiteral("lblScriptSize"));
    lblScriptSize->setContentsMargins(SizeIndent, 0, SizeIndent, 0);
    // A narrow page wraps the line rather than cutting it; the tooltip holds it too.
    lblScriptSize->setWordWrap(true);
    connect(mScript, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
    connect(editor, &TScriptEditor::Refused, this,
            [this](const QString& why) { ShowRefusal(why); });
    lblScriptListed = new QLabel;
    lblScriptListed->setObjectName(QStringLiteral("lblScriptListed"));
    lblScriptListed->setWordWrap(true);
    lblScriptListed->setContentsMargins(SizeIndent, 0, SizeIndent, 0);
    ListedLines = new TScriptListModel(this);
    lvScript = new QListView;
    lvScript->setObjectName(QStringLiteral("lvScript"));
    lvScript->setAccessibleName(QStringLiteral("Схема"));
    lvScript->setModel(ListedLines);
    lvScript->setUniformItemSizes(true); // rows laid out as they come into sight, never all
    lvScript->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvScript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvScript->setTextElideMode(Qt::ElideRight);
    auto* script = new QWidget;
    auto* layout = new QVBoxLayout(script);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mScript);
    layout->addWidget(lblScriptListed);
    layout->addWidget(lvScript);
    layout->addWidget(lblScriptSize);
    return script;
}

QWidget* TConfigView::AddPage(const char* name, const QString& caption, QWidget* content) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QString::fromLatin1(name));
    sheet->setWindowTitle(caption); // the caption the caption bar shows
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    addWidget(sheet);
    return sheet;
}

TTerminalConfig TConfigView::Config() const {
    TTerminalConfig config = ShownTanks();
    config.Script = IsScriptListed() ? ListedLines->Lines() : ScriptLines(*mScript->document());
    if (!ShownArea.empty() && config.Script == AreaLines) {
        config.ScriptArea = ShownArea;
    }
    return config;
}

TTerminalConfig TConfigView::ShownTanks() const {
    TTerminalConfig config;
    const auto pending = TankCells->PendingValue();
    for (int row = 0; row < dsTank->rowCount(); ++row) {
        TTankRow tank = dsTank->Row(row);
        if (pending && pending->Cell.row() == row) {
            tank.Threshold(pending->Cell.column()) = pending->Value;
        }
        config.Tanks.at(static_cast<size_t>(tank.idx)) = {
            static_cast<uint8_t>(tank.active ? 1 : 0), tank.hmin.value_or(0), tank.hmax.value_or(0),
            tank.hhigh.value_or(0)};
    }
    return config;
}

bool TConfigView::CarriesScriptArea() const {
    return !ShownArea.empty() && !Config().ScriptArea.empty();
}

bool TConfigView::IsScriptListed() const {
    return !lvScript->isHidden();
}

TTerminalConfig TConfigView::CommitEdit() {
    TankCells->CommitPendingEdit();
    if (dsTank->rowCount() > 0) {
        DBGridEh1->setCurrentIndex(
            dsTank->index(0, std::max(DBGridEh1->currentIndex().column(), 0)));
    }
    return Config();
}

bool TConfigView::HasPendingEdit() const {
    return TankCells->HasPendingEdit();
}

void TConfigView::Show(const TTerminalConfig& config) {
    Show(config, PrepareScript(config.Script));
}

void TConfigView::Show(const TTerminalConfig& config, TPreparedScript script) {
    Clear();
    const QScopedValueRollback filling(Filling, true);
    for (int i = 0; i < TankCount; ++i) {
        const TTankRecord& tank = config.Tanks[static_cast<size_t>(i)];
        dsTank->Append({i, tank.active != 0, tank.hmin, tank.hmax, tank.hhigh});
    }
    DBGridEh1->setCurrentIndex(dsTank->index(0, std::max(DBGridEh1->currentIndex().column(), 0)));
    FitGrid();
    FillScript(std::move(script), config.Script);
    ShownArea = config.ScriptArea;
    AreaLines = ShownArea.empty() ? TScriptLines() : config.Script;
    ShowTanksPicture();
    ReviewTimer->start();
}

// The one place that fills the script: the editor shows it, or, when the editor cannot take it,
// the list of its lines does.
void TConfigView::FillScript(TPreparedScript script, const TScriptLines& lines) {
    const QScopedValueRollback filling(Filling, true);
    mScript->setVisible(script.InEditor);
    lblScriptListed->setHidden(script.InEditor);
    lvScript->setHidden(script.InEditor);
    mScript->setPlainText(script.EditorText);
    ListedLines->Show(script.InEditor ? TScriptLines() : lines);
    lvScript->setAccessibleDescription({}); // its marks went with its lines
    lblScriptListed->setText(ScriptListedNote.arg(ListedLines->rowCount()));
    ListedReview = std::move(script.Review);
}

void TConfigView::Clear() {
    const QScopedValueRollback filling(Filling, true);
    dsTank->Clear();
    FillScript({}, {});
    ShownArea.clear();
    AreaLines.Clear();
    TankGauges->ShowController(std::nullopt);
    ShowTanksPicture();
    ReviewTimer->start();
}

// The picture follows every change at once, a number still being typed included; its refused
// levels follow the review, as the grid's marks do.
void TConfigView::ShowTanksPicture() {
    TankGauges->ShowTanks(HasTanks() ? std::optional(ShownTanks().Tanks) : std::nullopt);
}

void TConfigView::ShowController(const std::optional<TTankRecords>& held) {
    TankGauges->ShowController(held);
}

// Rows as high as the grid's font needs; columns at least as wide as their titles and the widest
// value they show, never narrower than the user made them.
void TConfigView::FitGrid() {
    DBGridEh1->verticalHeader()->setDefaultSectionSize(DBGridEh1->fontMetrics().height() +
                                                       RowPadding);
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const auto textWidth = [&](const QString& text) {
        return DBGridEh1->fontMetrics().horizontalAdvance(text) + margins;
    };
    QHeaderView* header = DBGridEh1->horizontalHeader();
    for (int column = 0; column < TankTableModel::ColumnCount; ++column) {
        const int content =
            column == TankTableModel::ColNpp ? textWidth(QString::number(TankCount))
            : column == TankTableModel::ColActive
                ? static_cast<const QAbstractItemView*>(DBGridEh1)->sizeHintForColumn(column)
                : textWidth(WidestValue);
        // A threshold's title is wider than its values; the narrow columns' titles are not.
        const int title = TankTableModel::IsThreshold(column) ? header->sectionSizeHint(column) : 0;
        const int needed = std::max({title, content, DBGridEh1->columnWidth(column)});
        DBGridEh1->setColumnWidth(column, needed);
    }
}

QSize TConfigView::sizeHint() const {
    const int frame = 2 * DBGridEh1->frameWidth();
    const QHeaderView* header = DBGridEh1->horizontalHeader();
    const int height = header->sizeHint().height() +
                       TankCount * DBGridEh1->verticalHeader()->defaultSectionSize() + frame;
    return QSize(header->length() + frame, height).expandedTo(QStackedWidget::sizeHint());
}

void TConfigView::changeEvent(QEvent* event) {
    QStackedWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        FitGrid();
        updateGeometry();
    }
}

std::string TConfigView::WriteRefusal() {
    const TConfigReview review = CurrentReview();
    if (review.Problems.empty()) {
        return {};
    }
    Review();
    const TConfigProblem& first = review.Problems.front();
    if (first.Place == TConfigProblem::ScriptLine && IsScriptListed()) {
        lvScript->setCurrentIndex(ListedLines->index(first.Index));
    } else if (first.Place == TConfigProblem::ScriptLine) {
        mScript->setTextCursor(QTextCursor(mScript->document()->findBlockByNumber(first.Index)));
    } else if (first.Index < dsTank->rowCount()) {
        DBGridEh1->setCurrentIndex(dsTank->index(first.Index, TankColumn(first.Field)));
    }
    std::string text;
    for (const TConfigProblem& problem : review.Problems) {
        // Each but the last ends as the box would end it alone; the box adds the last one's.
        text += text.empty() ? problem.Message : "\r\n" + problem.Message;
        if (&problem != &review.Problems.back()) {
            text = WithFullStop(text);
        }
    }
    return text;
}

bool TConfigView::HasTanks() const {
    return dsTank->rowCount() > 0;
}

void TConfigView::Changed() {
    if (!Filling) {
        emit Edited();
    }
    FollowShown();
}

// The picture at once and the marks after the pause follow what the view shows.
void TConfigView::FollowShown() {
    ShowTanksPicture();
    ReviewTimer->start();
}

// A listed script cannot change: its findings, made when it came, follow the tanks' as the check
// would give them.
TConfigReview TConfigView::CurrentReview() const {
    if (!IsScriptListed()) {
        return ReviewConfig(Config());
    }
    TConfigReview review = ReviewConfig(ShownTanks());
    review.Problems.insert(review.Problems.end(), ListedReview.Problems.begin(),
                           ListedReview.Problems.end());
    review.ScriptBytes = ListedReview.ScriptBytes;
    return review;
}

void TConfigView::Review() {
    ReviewTimer->stop();
    const TConfigReview review = CurrentReview();
    std::map<int, TCellProblem> cells;
    std::map<int, QString> lines;
    int badLines = 0;
    for (const TConfigProblem& problem : review.Problems) {
        if (problem.Place == TConfigProblem::ScriptLine) {
            if (++badLines <= MarkedLinesMax) {
                lines.emplace(problem.Index, ShownMessage(problem.Message));
            }
        } else if (problem.Index < dsTank->rowCount()) { // rows are in index order
            cells.emplace(problem.Index,
                          TCellProblem{TankColumn(problem.Field), ShownMessage(problem.Message)});
        }
    }
    // Text that is no number yet is marked as the write's refusals are: it would be refused too.
    if (const auto refusal = TankCells->PendingRefusal()) {
        cells[refusal->first] = refusal->second;
    }
    TankCells->MarkEditor(cells);
    TankGauges->ShowProblems(cells);
    dsTank->SetProblems(std::move(cells));
    if (badLines == 0 && CarriesScriptArea()) {
        ShowSizeLine(WholeAreaNote, false);
    } else {
        ShowScriptSize(review.ScriptBytes, badLines, lines.empty() ? 0 : lines.begin()->first);
    }
    if (IsScriptListed()) {
        lvScript->setAccessibleDescription(RefusedLinesDescription(lines));
        ListedLines->SetProblems(std::move(lines));
    } else {
        ScriptMarks->SetProblems(std::move(lines));
    }
}

// «Скрипт: 37 байт из 199», and the refused lines counted from 1, so that a mark scrolled out
// of sight is still known: «… · строк с ошибками: 2, первая — 41».
void TConfigView::ShowScriptSize(int bytes, int badLines, int firstBadLine) {
    QString text = QStringLiteral("Скрипт: %1 байт из %2").arg(bytes).arg(ScriptMaxBytes);
    if (badLines > 0) {
        text += QStringLiteral(" · строк с ошибками: %1, первая — %2")
                    .arg(badLines)
                    .arg(firstBadLine + 1);
    }
    ShowSizeLine(text, bytes > ScriptMaxBytes || badLines > 0);
}

// In the size line, red, until the next check after an edit: under the editor, where the user
// looks for what the paste did.
void TConfigView::ShowRefusal(const QString& why) {
    ShowSizeLine(why, true);
}

// The line and its tooltip, red when it tells of something refused.
void TConfigView::ShowSizeLine(const QString& text, bool refused) {
    lblScriptSize->setText(text);
    lblScriptSize->setToolTip(text);
    QPalette palette = lblScriptSize->palette();
    palette.setColor(QPalette::WindowText,
                     refused ? ProblemColour : mScript->palette().color(QPalette::WindowText));
    lblScriptSize->setPalette(palette);
}

} // namespace dravik::ui
