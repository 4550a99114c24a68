/*
 * Edits the tank table's cells in a frameless, right-aligned line edit and remembers the one open
 * editor and its cell. Commands can then read, store or mark text the user typed before the view
 * commits it. Typing sets the editor's modified flag. setModelData and CommitPendingEdit store
 * only modified text through the model. setEditorData refreshes only an editor that is unmodified.
 * PendingValue and PendingRefusal convert the typed text with ToCp1251 and parse it with
 * ParseCellInteger. MarkEditor paints a refused cell's problem onto the editor that covers it.
 */
#include "ui/TankCellDelegate.h"

#include "ui/CellInteger.h"
#include "ui/ErrorGuard.h"
#include "ui/TankTableModel.h"
#include "ui/UiLook.h"
#include "ui/UiText.h"

#include <QEvent>

namespace dravik::ui {
namespace {

// As the table marks a cell: a pale red under dark text.
const QColor MarkedText(Qt::black);

} // namespace
} // namespace dravik::ui

namespace dravik::ui {

TankCellDelegate::TankCellDelegate(TankTableModel& model, QObject* parent)
    : QStyledItemDelegate(parent), Model(model) {
}

QWidget* TankCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                        const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A QPointer turns null when the editor is deleted, and a persistent index follows its row or
    // turns invalid when the row goes; both are mutable because the overrides are const.
    OpenEditor = editor;
    OpenIndex = index;
    // textEdited comes only from typing; textChanged also comes from setText, undo and redo.
    connect(editor, &QLineEdit::textEdited, this, &TankCellDelegate::PendingEditChanged);
    connect(editor, &QLineEdit::textChanged, this, &TankCellDelegate::EditorChanged);
    return editor;
}

void TankCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* lineEdit = static_cast<QLineEdit*>(editor);
    // The view refreshes an open editor whenever its cell changes, marks included: what the
    // user is typing stays until it is stored, and text already shown keeps its undo history.
    const QString stored = index.data(Qt::EditRole).toString();
    // If the user has typed "12" and a mark change refreshes the cell, isModified is true and the
    // typed text stays.
    if (lineEdit->isModified() || lineEdit->text() == stored) {
        return;
    }
    // setText also marks the editor unmodified: only typing makes it worth storing.
    lineEdit->setText(stored);
}

void TankCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                                    const QModelIndex& index) const {
    auto* lineEdit = static_cast<QLineEdit*>(editor);
    // An editor closed without typing stores nothing, so the model keeps its value.
    if (!lineEdit->isModified()) {
        return;
    }
    const QString text = lineEdit->text();
    // Unmodified before storing, so that the focus the message box takes does not store it again.
    lineEdit->setModified(false);
    // When GuardedDeferred reports false, the stored value is put back; the flag was cleared
    // above, so setEditorData replaces the typed text.
    if (!GuardedDeferred([&] { Model.StoreCellText(index, text); }, CellRefusalAdvice)) {
        setEditorData(editor, index);
    }
}

void TankCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Only the remembered editor clears the fields; destroying any other editor leaves them as
    // they are.
    if (editor == OpenEditor) {
        OpenEditor = nullptr;
        OpenIndex = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool TankCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    const bool taken = QStyledItemDelegate::editorEvent(event, model, option, index);
    // Only a press the base class took, such as one on the enable box, is signalled.
    if (taken && event->type() == QEvent::MouseButtonPress) {
        emit BoxPressed(index);
    }
    return taken;
}

void TankCellDelegate::CommitPendingEdit() {
    if (!HasPendingEdit()) {
        return;
    }
    // If StoreCellText throws, the lines below do not run and the editor stays modified with the
    // typed text.
    Model.StoreCellText(OpenIndex, OpenEditor->text());
    OpenEditor->setModified(false);
    // With the flag cleared, the editor now shows the model's text wherever it differs.
    setEditorData(OpenEditor, OpenIndex);
}

bool TankCellDelegate::HasPendingEdit() const {
    // All three are needed: the editor still exists, it was typed into, and its cell still exists.
    return OpenEditor && OpenEditor->isModified() && OpenIndex.isValid();
}

std::optional<std::pair<int, TCellProblem>> TankCellDelegate::PendingRefusal() const {
    // Empty text meets no refusal; PendingValue reports it as a cell with no value.
    if (!HasPendingEdit() || OpenEditor->text().isEmpty()) {
        return std::nullopt;
    }
    const std::string typed = ToCp1251(OpenEditor->text());
    if (ParseCellInteger(typed)) {
        return std::nullopt;
    }
    // Keyed by row like the problems map MarkEditor reads.
    return std::pair{
        OpenIndex.row(),
        TCellProblem{OpenIndex.column(), ShownMessage(TankTableModel::RefusalMessage(
                                             OpenIndex.row(), OpenIndex.column(), typed))}};
}

std::optional<TankCellDelegate::TPendingValue> TankCellDelegate::PendingValue() const {
    if (!HasPendingEdit()) {
        return std::nullopt;
    }
    const QString text = OpenEditor->text();
    if (text.isEmpty()) {
        // Empty text is a pending clearing of the cell: the cell with no number.
        return TPendingValue{OpenIndex, std::nullopt};
    }
    const std::optional<int32_t> number = ParseCellInteger(ToCp1251(text));
    if (!number) {
        // Text that is not yet a whole number gives nothing, unlike empty text.
        return std::nullopt;
    }
    return TPendingValue{OpenIndex, number};
}

void TankCellDelegate::MarkEditor(const std::map<int, TCellProblem>& problems) {
    if (!OpenEditor || !OpenIndex.isValid()) {
        return;
    }
    const auto found = problems.find(OpenIndex.row());
    // The map holds one problem per row, so the mark counts only when its column is the editor's.
    const bool marked = found != problems.end() && found->second.Column == OpenIndex.column();
    // Starting from the parent's palette each time drops an earlier red when the cell is no longer
    // marked.
    QPalette palette = OpenEditor->parentWidget()->palette();
    if (marked) {
        palette.setColor(QPalette::Base, RefusedBackground);
        palette.setColor(QPalette::Text, MarkedText);
    }
    OpenEditor->setPalette(palette);
    OpenEditor->setToolTip(marked ? found->second.Text : QString());
    OpenEditor->setAccessibleDescription(marked ? found->second.Text : QString());
}

} // namespace dravik::ui
