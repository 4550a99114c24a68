// A click or a key on a tank's enable box takes the keyboard there: the editor open before
// stores its text and closes, and what is typed next never lands in a cell the user left.
#include "WindowFixture.h"

#include <algorithm>

#include <QApplication>
#include <QScrollBar>

namespace dravik::test {
namespace {

using ui::TankTableModel;

class TankGridFocusTest : public WindowTest {
protected:
    QModelIndex Cell(int row, int column) const { return View().Tanks()->index(row, column); }

    void ClickCell(const QModelIndex& cell) {
        QTableView* grid = View().Grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    }

    // Whether an editor is open anywhere in the grid (a closed one waits hidden for deletion).
    bool AnEditorIsOpen() const {
        const QList<QLineEdit*> editors = View().Grid()->viewport()->findChildren<QLineEdit*>();
        return std::any_of(editors.begin(), editors.end(),
                           [](const QLineEdit* editor) { return editor->isVisible(); });
    }
};

// Tank 2's Hmin is being typed into when the user goes to an enable box, by a click on tank 5's
// or by Shift+Tab to tank 2's own: the number is stored, the box is the current cell with the
// keyboard, Space toggles it, and a digit typed next lands in no cell.
TEST_F(TankGridFocusTest, GoingToAnEnableBoxStoresTheEditAndTakesTheKeys) {
    struct Case {
        const char* Way;
        bool ByClick;
        int BoxRow;
    };
    const Case cases[] = {{"a click", true, 4}, {"Shift+Tab", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Way);
        Show(Sample());
        QLineEdit* editor = TypeInto(1, TankTableModel::ColHmin, QStringLiteral("33"));
        ASSERT_NE(editor, nullptr);
        const QModelIndex box = Cell(c.BoxRow, TankTableModel::ColActive);
        const bool wasActive = Row(c.BoxRow).active;
        if (c.ByClick) {
            ClickCell(box);
        } else {
            QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
        }
        EXPECT_EQ(Row(1).hmin, 33);
        EXPECT_EQ(View().Grid()->currentIndex(), box);
        EXPECT_FALSE(View().HasPendingEdit());
        EXPECT_FALSE(AnEditorIsOpen());
        ASSERT_EQ(QApplication::focusWidget(), View().Grid());

        const bool before = Row(c.BoxRow).active;
        QTest::keyClick(View().Grid(), Qt::Key_Space);
        EXPECT_NE(Row(c.BoxRow).active, before) << "Space toggles the box in sight";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
        EXPECT_FALSE(AnEditorIsOpen());
        EXPECT_FALSE(View().HasPendingEdit());
        EXPECT_EQ(View().Config().Tanks[1].hmin, 33);
        EXPECT_EQ(View().Grid()->currentIndex(), box);
        EXPECT_EQ(Row(c.BoxRow).active, c.ByClick ? wasActive : !wasActive)
            << "a click toggled tank 5's box once, Space once more";
    }
}

// A cell being typed into keeps the keyboard when the grid is scrolled away from it, as in any
// spreadsheet; the next key brings it back into sight, so the user sees where the digit lands.
TEST_F(TankGridFocusTest, AKeyTypedIntoACellScrolledAwayBringsItBack) {
    Window->resize(Window->width(), Window->minimumSizeHint().height()); // the grid scrolls
    Show(Sample());
    QLineEdit* editor = TypeInto(1, TankTableModel::ColHmin, QStringLiteral("33"));
    ASSERT_NE(editor, nullptr);
    QTableView* grid = View().Grid();
    const QModelIndex cell = Cell(1, TankTableModel::ColHmin);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    ASSERT_FALSE(grid->viewport()->rect().intersects(grid->visualRect(cell)))
        << "the window is too tall for the test: tank 2 stays in sight";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
    EXPECT_EQ(editor->text(), QStringLiteral("337"));
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(cell)));
}

} // namespace
} // namespace dravik::test
