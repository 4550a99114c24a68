/*
 * Serves a script's lines and their refusal marks to a list view. Show swaps in new lines and
 * drops the marks in one model reset. SetProblems replaces the map of row to problem text and
 * signals only the rows it touches. data gives each row its shown line, its problem text as
 * tooltip and accessible description, and the refused background.
 */
#include "ui/ScriptListModel.h"

#include "ui/ScriptEditorText.h"
#include "ui/UiLook.h"

#include <QColor>

namespace dravik::ui {
void TScriptListModel::Show(TScriptLines lines) {
    beginResetModel();
    Script = std::move(lines);
    // Marks are row numbers into the old lines, so they cannot carry over to new ones.
    Problems.clear();
    endResetModel();
}

void TScriptListModel::SetProblems(std::map<int, QString> problems) {
    // After the swap `problems` holds the old marks, so rows losing a mark are refreshed as well
    // as rows gaining one; a row in both is signalled twice.
    std::swap(Problems, problems);
    // The rows marked before and after: a handful, never the whole list.
    for (const auto* marks : {&problems, &Problems}) {
        for (const auto& [row, text] : *marks) {
            // A mark past the last line is kept but never signalled.
            if (row < rowCount()) {
                emit dataChanged(
                    index(row), index(row),
                    {Qt::BackgroundRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
            }
        }
    }
}

int TScriptListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Script.Count();
}

QVariant TScriptListModel::data(const QModelIndex& index, int role) const {
    // Invalid indexes and indexes with a parent get no data.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto problem = Problems.find(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return ShownLine(Script[index.row()]);
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: // a screen reader says why the line is refused
        return problem == Problems.end() ? QVariant() : QVariant(problem->second);
    case Qt::BackgroundRole:
        return problem == Problems.end() ? QVariant() : QVariant(RefusedBackground);
    default:
        return {};
    }
}

} // namespace dravik::ui
