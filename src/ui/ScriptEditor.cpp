/*
 * Measures a paste or drop before inserting it: the editor's text as it would be after the
 * insertion is built and checked by TextFitsEditor, and only text that fits is put in.
 */
#include "ui/ScriptEditor.h"

#include "ui/ScriptEditorText.h"

#include <QMimeData>
#include <QTextCursor>

namespace dravik::ui {
namespace {

constexpr size_t BytesPerKiB = 1024;

QString TooLarge() {
    return QStringLiteral("Вставка не выполнена: скрипт стал бы слишком велик для правки в окне "
                          "(не более %1 строк, %2 байт в строке и %3 КиБ всего).")
        .arg(EditorLinesMax)
        .arg(EditorLineBytesMax)
        .arg(EditorBytesMax / BytesPerKiB);
}

} // namespace

void TScriptEditor::insertFromMimeData(const QMimeData* source) {
    // Read-only editors, no data and data without text go to Qt's own handling.
    if (isReadOnly() || source == nullptr || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    QTextCursor cursor = textCursor();
    QString result = toPlainText();
    // The selection is replaced as a paste would: 10 characters pasted over a 4-character
    // selection of a 100-character text are measured as 106.
    result.replace(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), text);
    if (!TextFitsEditor(result)) {
        // On refusal the text and cursor stay as they were.
        emit Refused(TooLarge());
        return;
    }
    cursor.insertText(text); // one step to undo, as Qt's paste is
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace dravik::ui
