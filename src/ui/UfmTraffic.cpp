#include "ui/UfmTraffic.h"

#include "base/Text.h"
#include "ui/ErrorGuard.h"
#include "ui/FrameTips.h"
#include "ui/UiLook.h"
#include "ui/UiText.h"

#include <array>

#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace dravik::ui {
namespace {

constexpr QSize InitialSize(720, 420); // a frame in hex, its time stamp and a screenful of lines
constexpr int Spacing = 6;

// A kind's colour, one set for light backgrounds and one for dark: each keeps a contrast of at
// least 4.5:1 with the backgrounds of the common light and dark themes.
struct TKindLook {
    QColor Colour;
    bool Bold = false;
};

constexpr int DarkBelow = 128; // the background's lightness under which the light set is used

TKindLook LookOf(LogEntryKind kind, const QColor& background) {
    const bool dark = background.lightness() < DarkBelow;
    switch (kind) {
    case lkSent:
        return {dark ? QColor(0x8a, 0xb4, 0xff) : QColor(0x1d, 0x5b, 0xb5), false};
    case lkReceived:
        return {dark ? QColor(0x6f, 0xd0, 0x8c) : QColor(0x1b, 0x73, 0x31), false};
    case lkError:
        return {dark ? QColor(0xff, 0x99, 0x99) : QColor(0xb8, 0x20, 0x20), true};
    default: // information and the closing rule
        return {dark ? QColor(0xb4, 0xb4, 0xb4) : QColor(0x5f, 0x5f, 0x5f), false};
    }
}

// The legend under the lines: each kind's character and name, in its colour.
QString Legend(const QColor& background) {
    struct Entry {
        LogEntryKind Kind;
        const char* Text;
    };
    QStringList parts;
    for (const Entry& entry : {Entry{lkSent, "&lt; отправлено"}, Entry{lkReceived, "&gt; принято"},
                               Entry{lkInfo, "i сведения"}, Entry{lkError, "e ошибка"}}) {
        const TKindLook look = LookOf(entry.Kind, background);
        parts.append(QStringLiteral("<span style=\"color:%1;%2\">%3</span>")
                         .arg(look.Colour.name(),
                              look.Bold ? QStringLiteral("font-weight:bold") : QString(),
                              QString::fromUtf8(entry.Text)));
    }
    return parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;"));
}

} // namespace

TfmTraffic::TfmTraffic(TTrafficKeeper& keeper, QWidget* parent)
    : QWidget(parent, Qt::Window), OpenUrl(&QDesktopServices::openUrl), Keeper(keeper) {
    setObjectName(QStringLiteral("fmTraffic"));
    setWindowTitle(QStringLiteral("Журнал обмена"));
    setFont(UiFont());
    resize(InitialSize);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(Spacing);
    layout->addLayout(BuildPathRow());
    layout->addWidget(BuildLines(), 1);
    lblOutcome = new QLabel(this);
    lblOutcome->setObjectName(QStringLiteral("lblOutcome"));
    lblOutcome->setWordWrap(true);
    layout->addWidget(lblOutcome);
    layout->addLayout(BuildBottomRow());
    mTraffic->setFocus(); // the lines, not the path, take the keys when the window opens

    ShowLogState();
    ShowKeptLines();
    ShowOutcome();
    Follow();
}

// The log file's path, what it is, and the way to its folder.
QLayout* TfmTraffic::BuildPathRow() {
    lblLogState = new QLabel(this);
    lblLogState->setObjectName(QStringLiteral("lblLogState"));
    eLogPath = new QLineEdit(this);
    eLogPath->setObjectName(QStringLiteral("eLogPath"));
    eLogPath->setAccessibleName(QStringLiteral("Файл журнала"));
    eLogPath->setReadOnly(true);
    btnOpenFolder = new QPushButton(QStringLiteral("Открыть папку"), this);
    btnOpenFolder->setObjectName(QStringLiteral("btnOpenFolder"));
    connect(btnOpenFolder, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnOpenFolderClick(); }); });

    auto* row = new QHBoxLayout;
    row->addWidget(lblLogState);
    row->addWidget(eLogPath, 1);
    row->addWidget(btnOpenFolder);
    return row;
}

// The lines in a fixed-width font of the window's point size, with each frame's meaning on hover.
QWidget* TfmTraffic::BuildLines() {
    mTraffic = new QPlainTextEdit(this);
    mTraffic->setObjectName(QStringLiteral("mTraffic"));
    mTraffic->setAccessibleName(QStringLiteral("Журнал обмена"));
    mTraffic->setReadOnly(true);
    mTraffic->setLineWrapMode(QPlainTextEdit::NoWrap);
    mTraffic->setMaximumBlockCount(MaxLines);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(font().pointSize());
    mTraffic->setFont(fixed);
    new TFrameTips(*mTraffic); // owned by the lines, whose mouse it watches
    return mTraffic;
}

// The kinds' colours, and the button that empties the window.
QLayout* TfmTraffic::BuildBottomRow() {
    auto* legend = new QLabel(Legend(palette().color(QPalette::Window)), this);
    legend->setObjectName(QStringLiteral("lblLegend"));
    btnClear = new QPushButton(QStringLiteral("Очистить"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setToolTip(QStringLiteral("Очистить окно; файл журнала остаётся как есть"));
    connect(btnClear, &QPushButton::clicked, &Keeper, &TTrafficKeeper::Clear);

    auto* row = new QHBoxLayout;
    row->addWidget(legend, 1);
    row->addWidget(btnClear);
    return row;
}

// What the keeper takes from now on is shown as it comes.
void TfmTraffic::Follow() {
    connect(&Keeper, &TTrafficKeeper::LineAdded, this, &TfmTraffic::AppendLine);
    connect(&Keeper, &TTrafficKeeper::LogStateChanged, this, &TfmTraffic::ShowLogState);
    connect(&Keeper, &TTrafficKeeper::OutcomeChanged, this, &TfmTraffic::ShowOutcome);
    connect(&Keeper, &TTrafficKeeper::Cleared, mTraffic, &QPlainTextEdit::clear);
}

// The lines kept before the window was built, as one edit of the document.
void TfmTraffic::ShowKeptLines() {
    QTextCursor cursor(mTraffic->document());
    cursor.beginEditBlock();
    for (const TTrafficLine& line : Keeper.Lines()) {
        AppendLine(line);
    }
    cursor.endEditBlock();
}

// One block per line, in its kind's colour; the view follows the end unless the user has
// scrolled up to read.
void TfmTraffic::AppendLine(const TTrafficLine& line) {
    QScrollBar* bar = mTraffic->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextDocument* document = mTraffic->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty()) {
        cursor.insertBlock();
    }
    const TKindLook look = LookOf(line.Kind, mTraffic->palette().color(QPalette::Base));
    QTextCharFormat format;
    format.setForeground(look.Colour);
    format.setFontWeight(look.Bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(line.Text, format);
    cursor.block().setUserState(line.Kind);
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
}

void TfmTraffic::ShowLogState() {
    const TLogState& state = Keeper.LogState();
    lblLogState->setText(state.State);
    QPalette palette = lblLogState->palette();
    palette.setColor(QPalette::WindowText,
                     state.Kept ? QWidget::palette().color(QPalette::WindowText)
                                : LookOf(lkError, palette.color(QPalette::Window)).Colour);
    lblLogState->setPalette(palette);
    eLogPath->setText(state.Path);
    eLogPath->setToolTip(state.Path);
    eLogPath->setCursorPosition(0);
}

// A failure in the error colour and bold, a success in the window's own text colour.
void TfmTraffic::ShowOutcome() {
    const TTrafficOutcome& outcome = Keeper.Outcome();
    QPalette palette = lblOutcome->palette();
    const QColor background = palette.color(QPalette::Window);
    palette.setColor(QPalette::WindowText, outcome.Failed
                                               ? LookOf(lkError, background).Colour
                                               : QWidget::palette().color(QPalette::WindowText));
    lblOutcome->setPalette(palette);
    QFont font = lblOutcome->font();
    font.setBold(outcome.Failed);
    lblOutcome->setFont(font);
    lblOutcome->setText(outcome.Text);
}

void TfmTraffic::btnOpenFolderClick() {
    const QString folder = Keeper.LogFolder();
    if (!OpenUrl(QUrl::fromLocalFile(folder))) {
        Raise(Cp1251("Не удалось открыть папку ") + ToCp1251(folder));
    }
}

} // namespace dravik::ui
