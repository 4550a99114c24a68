/*
 * Marks the lines of a plain text editor that the write would refuse. SetProblems stores the map
 * of line index to problem text and redraws a wave underline over each of those lines through the
 * editor's extra selections. It then sets the editor's accessible description from the same map.
 * An event filter on the viewport answers tooltip events with the problem of the line under the
 * mouse.
 */
#include "ui/ScriptMarks.h"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolTip>

namespace dravik::ui {
namespace {

const QColor MarkColour(Qt::red);
// The lines a description names: more are of no use to a listener, who moves to them instead.
constexpr int DescribedLinesMax = 10;

} // namespace

QString RefusedLinesDescription(const std::map<int, QString>& problems) {
    QStringList lines;
    for (const auto& [line, problem] : problems) {
        // After ten named lines one last entry counts the rest: fourteen problems give ten lines,
        // then "… и ещё 4".
        if (lines.size() == DescribedLinesMax) {
            lines.append(QStringLiteral("… и ещё %1").arg(problems.size() - DescribedLinesMax));
            break;
        }
        // A message of several lines is read as one.
        lines.append(
            QStringLiteral("Строка %1: %2").arg(line + 1).arg(QString(problem).replace('\n', ' ')));
    }
    // An empty map gives an empty description.
    return lines.join('\n');
}

TScriptMarks::TScriptMarks(QPlainTextEdit& editor)
    : QObject(&editor), Editor(editor), Viewport(editor.viewport()) {
    Viewport->installEventFilter(this);
}

void TScriptMarks::SetProblems(std::map<int, QString> problems) {
    Problems = std::move(problems);
    ShowMarks();
    Editor.setAccessibleDescription(RefusedLinesDescription(Problems));
}

QString TScriptMarks::Problem(int line) const {
    const auto found = Problems.find(line);
    return found == Problems.end() ? QString() : found->second;
}

void TScriptMarks::ShowMarks() {
    QList<QTextEdit::ExtraSelection> marks;
    const QTextDocument& document = *Editor.document();
    for (const auto& [line, problem] : Problems) {
        const QTextBlock block = document.findBlockByNumber(line);
        // A mark for a line beyond the document's last block is skipped, as after the text has
        // shrunk.
        if (!block.isValid()) {
            continue;
        }
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(MarkColour);
        marks.append(mark);
    }
    // The whole list of extra selections is replaced, so an empty map removes every mark.
    Editor.setExtraSelections(marks);
}

bool TScriptMarks::eventFilter(QObject* watched, QEvent* event) {
    // Events reach the filter while the editor is being destroyed: the pointer is only compared.
    if (watched != Viewport || event->type() != QEvent::ToolTip) {
        return QObject::eventFilter(watched, event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    // The line is the block at the cursor position nearest the mouse.
    const QString problem = Problem(Editor.cursorForPosition(help->pos()).blockNumber());
    if (problem.isEmpty()) {
        // Hiding the tooltip keeps an earlier problem from lingering over an unmarked line.
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), problem, Viewport);
    }
    // The tooltip event is taken in both cases, so the editor shows no tooltip of its own.
    return true;
}

} // namespace dravik::ui
