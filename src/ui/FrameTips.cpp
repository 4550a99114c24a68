#include "ui/FrameTips.h"

#include "link/LinkLog.h"
#include "protocol/FrameMeaning.h"
#include "ui/UiText.h"

#include <optional>
#include <vector>

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolTip>

namespace dravik::ui {
namespace {

std::optional<std::vector<uint8_t>> BytesOf(const QTextBlock& line) {
    return LoggedBytes(ToCp1251(line.text()));
}

// The request a received line answers: the last line sent before it, never one of an earlier
// connection (each block of the log ends with a plain line).
std::vector<uint8_t> RequestBefore(const QTextBlock& line) {
    for (QTextBlock before = line.previous(); before.isValid() && before.userState() != lkPlain;
         before = before.previous()) {
        if (before.userState() == lkSent) {
            return BytesOf(before).value_or(std::vector<uint8_t>());
        }
    }
    return {};
}

} // namespace

TFrameTips::TFrameTips(QPlainTextEdit& lines)
    : QObject(&lines), Lines(lines), Viewport(lines.viewport()) {
    Viewport->installEventFilter(this);
}

QString TFrameTips::Meaning(const QTextBlock& line) {
    const int kind = line.userState();
    if (kind != lkSent && kind != lkReceived) {
        return {};
    }
    const std::optional<std::vector<uint8_t>> bytes = BytesOf(line);
    if (!bytes) {
        return {};
    }
    if (kind == lkSent) {
        return FromCp1251(FrameMeaning(*bytes, TFrameDirection::Sent));
    }
    return FromCp1251(FrameMeaning(*bytes, TFrameDirection::Received, RequestBefore(line)));
}

bool TFrameTips::eventFilter(QObject* watched, QEvent* event) {
    // Events reach the filter while the view is being destroyed: the pointer is only compared.
    if (watched != Viewport || event->type() != QEvent::ToolTip) {
        return QObject::eventFilter(watched, event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QTextBlock line = Lines.cursorForPosition(help->pos()).block();
    // Below the last line the nearest block is the last: only the line's own row shows it.
    const QRect row = Lines.cursorRect(QTextCursor(line));
    const QRect place(0, row.top(), Viewport->width(), row.height());
    const QString meaning = place.contains(0, help->pos().y()) ? Meaning(line) : QString();
    if (meaning.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), meaning, Viewport, place);
    }
    return true;
}

} // namespace dravik::ui
