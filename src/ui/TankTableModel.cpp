/*
 * Keeps the tank rows in a vector and the refusal marks in a map keyed by row. data() answers the
 * four mark roles from the marks and every other role from the row. Edits arrive through setData,
 * as the active checkbox or a threshold, and StoreCellText first parses typed text, throwing
 * TCellRefusal and leaving the cell as it was when the text is not a whole number. The window
 * fills the table with Clear and then Append, each wrapped in the begin/end calls that keep
 * attached views in step.
 */
#include "ui/TankTableModel.h"

#include "base/Text.h"
#include "ui/CellInteger.h"
#include "ui/UiLook.h"
#include "ui/UiText.h"

#include <algorithm>
#include <array>

#include <QColor>

namespace dravik::ui {
namespace {

// A pale red under dark text, readable whatever the theme's own colours.
const QColor ProblemForeground(Qt::black);

// These roles are answered by ProblemData alone, and ChangesData counts a change limited to them
// as a change of the marks only.
bool IsMarkRole(int role) {
    return role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole ||
           role == Qt::BackgroundRole || role == Qt::ForegroundRole;
}

// The levels by column as the comparison and the gauges name them; the first two have no level.
constexpr std::array<const char*, TankTableModel::ColumnCount> LevelNames = {"", "", "Hmin", "Hmax",
                                                                             "Авария"};

// Any column past ColHmax falls to the default, so ColHhigh takes the «Авария» title.
QString ColumnTitle(int column) {
    switch (column) {
    case TankTableModel::ColNpp:
        return QStringLiteral("#");
    case TankTableModel::ColActive:
        return QStringLiteral(" ");
    case TankTableModel::ColHmin:
        return QStringLiteral("Hmin,%");
    case TankTableModel::ColHmax:
        return QStringLiteral("Hmax,%");
    default:
        return QStringLiteral("Авария, %");
    }
}

// A row's threshold by its column, for a row that may be changed or not.
template <typename TRow>
auto& ThresholdIn(TRow& row, int column) {
    // Every column other than ColHmin and ColHmax resolves to hhigh, so callers must pass a
    // threshold column; the template lets one body serve both const and mutable rows.
    return column == TankTableModel::ColHmin   ? row.hmin
           : column == TankTableModel::ColHmax ? row.hmax
                                               : row.hhigh;
}

// An emptied threshold becomes a null QVariant, so the cell shows nothing rather than 0.
QVariant ThresholdValue(const std::optional<int32_t>& value) {
    return value ? QVariant(*value) : QVariant();
}

} // namespace

TankTableModel::TankTableModel(QObject* parent) : QAbstractTableModel(parent) {
}

int TankTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TankTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TankTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const TTankRow& row = Row(index.row());
    const int column = index.column();
    // Mark roles are checked first, so a marked cell takes its tooltip and colours from its
    // problem whatever its column.
    if (IsMarkRole(role)) {
        return ProblemData(index, role);
    }
    if (role == Qt::TextAlignmentRole && column != ColActive) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    // The active column answers only CheckStateRole and never shows text.
    if (column == ColActive) {
        return role == Qt::CheckStateRole ? QVariant(int{row.active ? Qt::Checked : Qt::Unchecked})
                                          : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    // The row number is calculated from the row's position, never stored.
    return column == ColNpp ? QVariant(index.row() + 1) : ThresholdValue(Threshold(index));
}

QVariant TankTableModel::ProblemData(const QModelIndex& index, int role) const {
    const auto found = Problems.find(index.row());
    // A row holds at most one mark, and only the cell in that mark's column is coloured.
    if (found == Problems.end() || found->second.Column != index.column()) {
        return {};
    }
    switch (role) {
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: // a screen reader says why the cell is refused
        return found->second.Text;
    case Qt::BackgroundRole:
        return RefusedBackground;
    // ProblemData is reached only for mark roles, so the default here is ForegroundRole.
    default:
        return ProblemForeground;
    }
}

QVariant TankTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        // Rows are numbered from 1: section 0 shows 1.
        return section + 1;
    }
    return section >= 0 && section < ColumnCount ? ColumnTitle(section) : QVariant();
}

Qt::ItemFlags TankTableModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ColActive) {
        flags |= Qt::ItemIsUserCheckable;
    } else if (IsThreshold(index.column())) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool TankTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return false;
    }
    // Only Qt::Checked counts as active; a partial state reads as unchecked.
    if (index.column() == ColActive && role == Qt::CheckStateRole) {
        Rows[static_cast<size_t>(index.row())].active =
            static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
    } else if (IsThreshold(index.column()) && role == Qt::EditRole) {
        bool isNumber = false;
        const int number = value.toInt(&isNumber);
        // A null value is allowed and empties the cell, while non-null text such as "abc" is
        // refused and the cell is unchanged; toInt on a null value gives 0, hence the null test.
        if (!value.isNull() && !isNumber) {
            return false;
        }
        Threshold(index) = value.isNull() ? std::nullopt : std::optional<int32_t>(number);
    } else {
        return false;
    }
    // DisplayRole is added so that views repaint the shown text after an EditRole change.
    emit dataChanged(index, index, {role, Qt::DisplayRole});
    return true;
}

void TankTableModel::SetProblems(std::map<int, TCellProblem> problems) {
    std::swap(Problems, problems);
    // problems now holds the old marks: every row marked before or now is redrawn.
    for (const auto* marks : {&problems, &Problems}) {
        for (const auto& [row, problem] : *marks) {
            // Marks for rows outside the current table are kept but raise no signal.
            if (row >= 0 && row < rowCount()) {
                const QModelIndex cell = index(row, problem.Column);
                emit dataChanged(cell, cell,
                                 {Qt::ToolTipRole, Qt::AccessibleDescriptionRole,
                                  Qt::BackgroundRole, Qt::ForegroundRole});
            }
        }
    }
}

bool TankTableModel::ChangesData(const QList<int>& roles) {
    // An empty role list means every role changed, so it counts as data. For example,
    // {BackgroundRole} gives false, while {EditRole, DisplayRole} gives true.
    return roles.empty() || !std::all_of(roles.begin(), roles.end(), IsMarkRole);
}

void TankTableModel::Clear() {
    // The marks are dropped without signals, since their rows are removed next or are already
    // gone.
    Problems.clear();
    if (Rows.empty()) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(Rows.size()) - 1);
    Rows.clear();
    endRemoveRows();
}

void TankTableModel::Append(const TTankRow& row) {
    const int position = static_cast<int>(Rows.size());
    beginInsertRows(QModelIndex(), position, position);
    Rows.push_back(row);
    endInsertRows();
}

void TankTableModel::StoreCellText(const QModelIndex& index, const QString& text) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !IsThreshold(index.column())) {
        return;
    }
    if (text.isEmpty()) {
        setData(index, QVariant());
        return;
    }
    // The parser and the message get the same Windows-1251 bytes the user typed.
    const std::string typed = ToCp1251(text);
    const std::optional<int32_t> number = ParseCellInteger(typed);
    if (!number) {
        // The exception is thrown before setData, so the cell keeps its earlier value.
        throw TCellRefusal(RefusalMessage(index.row(), index.column(), typed));
    }
    setData(index, *number);
}

std::string TankTableModel::RefusalMessage(int row, int column, const std::string& typed) {
    // For row 1, ColHmin and "4x4", this gives «Резервуар 2, Hmin: «4x4» не принято…».
    return Format(Cp1251("Резервуар %d, %s: «%s» не принято — нужно целое число, например 50, -5, "
                         "$32 или 0x32"),
                  row + 1, Cp1251(LevelNames[static_cast<size_t>(column)]).c_str(), typed.c_str());
}

std::optional<int32_t>& TankTableModel::Threshold(const QModelIndex& index) {
    return Rows[static_cast<size_t>(index.row())].Threshold(index.column());
}

const std::optional<int32_t>& TankTableModel::Threshold(const QModelIndex& index) const {
    return Row(index.row()).Threshold(index.column());
}

std::optional<int32_t>& TTankRow::Threshold(int column) {
    return ThresholdIn(*this, column);
}

const std::optional<int32_t>& TTankRow::Threshold(int column) const {
    return ThresholdIn(*this, column);
}

} // namespace dravik::ui
