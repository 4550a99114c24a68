#pragma once

#include "config/TerminalConfig.h"

#include <map>

#include <QAbstractListModel>
#include <QString>

namespace dravik::ui {

// The lines of a script too large for the editor, one row each, for a list that lays out only
// the rows in sight. The lines are shown, never edited; a line the write would refuse is marked
// as the editor marks it, with its problem as the tooltip and the accessible description.
class TScriptListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    const TScriptLines& Lines() const { return Script; }
    void Show(TScriptLines lines);
    void Clear() { Show({}); }
    // The problem of each marked line, by its index; replaces the marks before.
    void SetProblems(std::map<int, QString> problems);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    TScriptLines Script;
    std::map<int, QString> Problems;
};

} // namespace dravik::ui
