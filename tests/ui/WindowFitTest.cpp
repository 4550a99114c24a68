// The window on desktops of other fonts and scales: every tank, every digit and every result in
// sight, at the opening size or after the window has grown to hold them.
#include "WindowFixture.h"
#include "support/Simulator.h"
#include "ui/TankGauges.h"

#include <fstream>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>

namespace dravik::test {
namespace {

using ui::TankTableModel;

// Parameterised by the desktop font's point size. The font is set on the application before the
// fixture builds the window, so the window lays itself out in that font, and it is restored only
// after the window is destroyed.
class WindowFitTest : public WindowTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        QFont desktop = QApplication::font();
        desktop.setPointSize(GetParam());
        QApplication::setFont(desktop);
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        // The base TearDown destroys the window first, so the font is never changed under a live
        // window.
        QApplication::setFont(Before);
    }

    // Sixteen enabled tanks with three digits in every level.
    static TTerminalConfig Full() {
        TTerminalConfig config;
        for (TTankRecord& tank : config.Tanks) {
            // Every tank gets the same record, so any row's text is as wide as the widest.
            tank = {1, 100, 100, 100};
        }
        return config;
    }

    // Whether the label shows its text whole: on one line, or wrapped into the height it has.
    static bool Whole(const QLabel& label) {
        const QRect room = label.contentsRect();
        // A hidden label counts as not showing its text, whatever its sizes say.
        if (!label.isVisible()) {
            return false;
        }
        if (label.wordWrap()) {
            // A wrapped label is whole when its height reaches what its text needs at its current
            // width; a label one line high that needs two lines fails.
            return label.height() >= label.heightForWidth(label.width());
        }
        // Without wrapping, the text must fit the contents width when measured in the label's own
        // font.
        return room.width() >= label.fontMetrics().horizontalAdvance(label.text());
    }

    const QFont Before = QApplication::font();
};

TEST_P(WindowFitTest, ShowsEveryTankAndEveryDigit) {
    Show(Full());
    QTableView* grid = View().Grid();
    const QAbstractItemView* cells = grid; // the table hides the hints the view makes public
    // The focus frame's horizontal margin applies on both sides, so below each column must be
    // wider than its text plus twice this margin.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
    const QRect shown = grid->viewport()->rect();
    for (int row = 0; row < TankCount; ++row) {
        for (int column = 0; column < TankTableModel::ColumnCount; ++column) {
            const QModelIndex cell = View().Tanks()->index(row, column);
            // Each cell's rectangle must lie fully inside the viewport, so no tank and no column
            // needs scrolling to be seen.
            EXPECT_TRUE(shown.contains(grid->visualRect(cell)))
                << "row " << row + 1 << ", column " << column;
        }
    }
    for (int column = 0; column < TankTableModel::ColumnCount; ++column) {
        // The last row's text is used as the widest, which holds because Full gives every row the
        // same values.
        const QString widest = View().Tanks()->index(TankCount - 1, column).data().toString();
        EXPECT_GT(grid->columnWidth(column),
                  grid->fontMetrics().horizontalAdvance(widest) + 2 * margin)
            << column;
        const QString title = View().Tanks()->headerData(column, Qt::Horizontal).toString();
        // The header title, measured in the header's own font, must fit as well as the cell text.
        EXPECT_GE(grid->columnWidth(column),
                  grid->horizontalHeader()->fontMetrics().horizontalAdvance(title))
            << column;
    }
    EXPECT_GE(grid->rowHeight(0), cells->sizeHintForRow(0));
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    // Growing to fit a large font must not push the window off the screen's usable area.
    EXPECT_TRUE(Window->screen()->availableGeometry().contains(Window->geometry()));
}

// The tanks' picture under the tree: sixteen gauges, each as high as its number needs, none cut,
// and the tree's sections whole above it.
TEST_P(WindowFitTest, ShowsEveryGaugeWhole) {
    Show(Full());
    QWidget* picture = View().Gauges();
    ASSERT_TRUE(picture->isVisible());
    // The gauges are reached through the accessibility tree: the picture reports one child per
    // tank, and each child's object is the gauge widget.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(picture);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->childCount(), TankCount);
    for (int tank = 0; tank < TankCount; ++tank) {
        auto* gauge = qobject_cast<QWidget*>(face->child(tank)->object());
        ASSERT_NE(gauge, nullptr);
        EXPECT_TRUE(gauge->isVisible()) << tank + 1;
        // A gauge at least one text line high has room for its number.
        EXPECT_GE(gauge->height(), gauge->fontMetrics().height()) << tank + 1;
        EXPECT_TRUE(picture->rect().contains(gauge->geometry())) << tank + 1;
    }
    QTreeWidget* tree = Ui().tvConfig; // above the picture, both sections in sight
    for (int node = 0; node < tree->topLevelItemCount(); ++node) {
        EXPECT_TRUE(
            tree->viewport()->rect().contains(tree->visualItemRect(tree->topLevelItem(node))))
            << node;
    }
}

TEST_P(WindowFitTest, OpensAtTheGivenSizeOrLarger) {
    // These are lower bounds only, since the window may open larger to fit a bigger font.
    EXPECT_GE(Window->width(), 516);
    EXPECT_GE(Window->height(), 429);
#ifdef DRAVIK_UI_SCALED
    // Compiled only in the scaled build, so the test cannot pass silently at a ratio of 1.
    EXPECT_EQ(Window->devicePixelRatio(), 2.0); // the scaled desktop is really in use
#endif
}

TEST_P(WindowFitTest, FollowsTheWindowWhenItIsMaximised) {
    const QSize before = View().size();
    Window->showMaximized();
    // Maximising is handled by the window system asynchronously, so the test waits until the view
    // has actually widened before checking its height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().width() > before.width(); }));
    EXPECT_GE(View().height(), before.height());
}

TEST_P(WindowFitTest, ShowsTheResultWholeAfterAReadAWriteAndAFailure) {
    Simulator simulator;
    // com1 is mapped to this simulator, so the next Read and Write reach it.
    std::ofstream(Settings) << "[ports]\r\ncom1=" << simulator.Link() << "\r\n";
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_TRUE(Ui().lblLastResult->text().contains(QStringLiteral("Считано")));
    // The label may be re-laid out after its text changes, so the check is retried until it holds
    // or the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Whole(*Ui().lblLastResult); }))
        << Ui().lblLastResult->text().toStdString();

    // Row 1 gets a new alarm value so that the write has something to send.
    View().Tanks()->setData(View().Tanks()->index(1, TankTableModel::ColHhigh), 86);
    Press(Ui().acIcWrite);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_TRUE(Ui().lblLastResult->text().contains(QStringLiteral("Записано и проверено")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Whole(*Ui().lblLastResult); }))
        << Ui().lblLastResult->text().toStdString();

    // Remapping com1 to a path that does not exist makes the next Read fail, recording exactly one
    // failure.
    std::ofstream(Settings) << "[ports]\r\ncom1=" << Dir.File("no-such-device") << "\r\n";
    Press(Ui().acIcRead);
    ASSERT_TRUE(WaitForCommand());
    EXPECT_EQ(Failures.Texts.size(), 1);
    EXPECT_TRUE(Ui().lblLastResult->text().contains(QStringLiteral("Чтение не удалось")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Whole(*Ui().lblLastResult); }))
        << Ui().lblLastResult->text().toStdString();
}

TEST_P(WindowFitTest, ShowsTheScriptSizeLineWhole) {
    TTerminalConfig config = Full();
    for (int line = 0; line < 150; ++line) {
        config.Script.Add(" zz"); // refused, so that the line names the count and the first
    }
    Show(config);
    // Makes the tree's second top-level node current and asks the view to review, after which the
    // size line may appear later, hence the wait.
    Ui().tvConfig->setCurrentItem(Ui().tvConfig->topLevelItem(1));
    View().Review();
    QLabel* size = View().ScriptSize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return size->isVisible(); }));
    EXPECT_TRUE(size->text().contains(QStringLiteral("строк с ошибками")))
        << size->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Whole(*size); })) << size->text().toStdString();
    // The tooltip repeats the whole text, so it can still be read in full on hover.
    EXPECT_EQ(size->toolTip(), size->text());
}

// Runs every test at 8, 11 and 12 points, and the name generator turns each parameter into a
// suffix such as 11pt.
INSTANTIATE_TEST_SUITE_P(DesktopFonts, WindowFitTest, testing::Values(8, 11, 12),
                         [](const testing::TestParamInfo<int>& font) {
                             return std::to_string(font.param) + "pt";
                         });

} // namespace
} // namespace dravik::test
