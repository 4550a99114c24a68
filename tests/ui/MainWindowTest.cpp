/*
 * Exercises the main configuration window through the shared window fixture: its state on opening,
 * the toolbar, the help window, page switching by the section tree and the tank grid's layout. It
 * also covers showing a record and copying the view back into one with CommitEdit, including cells
 * still open in an editor. Typed values go through the grid's own editors, and the expected
 * numbers are read back with Row. Refusals are checked through the texts and advice that the
 * fixture's Failures collects. Commands are pressed or triggered the way a user would.
 */
#include "WindowFixture.h"
#include "base/Version.h"
#include "ui/HelpWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

namespace dravik::test {
namespace {

using ui::TankTableModel;

class MainWindowTest : public WindowTest {
protected:
    // Clicks the centre of the top-level item's rectangle inside the tree's viewport, so the page
    // changes through the same mouse path a user takes; node 0 is the tank page and 1 the script
    // page.
    void ChooseSection(int node) {
        QTreeWidget* tree = Ui().tvConfig;
        const QRect place = tree->visualItemRect(tree->topLevelItem(node));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, place.center());
    }
};

TEST_F(MainWindowTest, StartsOnTheTankPageWithAnEmptyViewAndWriteDisabled) {
    // The trailing "[*]" is Qt's placeholder, which shows a mark only while the window is
    // modified.
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("dravik-conf v0.1[*]"));
    EXPECT_FALSE(Window->isWindowModified());
    EXPECT_EQ(Window->size(), QSize(516, 429));
    EXPECT_EQ(Ui().View->currentWidget(), View().TankPage());
    EXPECT_EQ(Ui().lblConfigCaption->text(), QStringLiteral("Резервуары"));
    EXPECT_EQ(View().Tanks()->rowCount(), 0);
    EXPECT_TRUE(View().Script()->toPlainText().isEmpty());
    // Writing and comparing wait for a record; once Show puts one in, write becomes enabled.
    EXPECT_FALSE(Ui().acIcWrite->isEnabled());
    EXPECT_FALSE(Ui().acIcCompare->isEnabled());
    for (QAction* command :
         {Ui().acIcRead, Ui().acConfig, Ui().acWriteToFile, Ui().acLoadFromFile, Ui().acHistory}) {
        EXPECT_TRUE(command->isEnabled()) << command->objectName().toStdString();
    }
    // The port choice starts at number 1 before any settings are read.
    EXPECT_EQ(Window->PortChoice.Number, 1);
    EXPECT_TRUE(Failures.Texts.isEmpty());
}

// Their keys and tooltips: KeyboardTest.
TEST_F(MainWindowTest, OffersTheCommandsInTheToolbarInOrder) {
    const QList<QAction*> actions = Ui().ToolBar1->actions();
    // Thirteen entries: nine commands and four separators. The ASSERT stops the test before the
    // indexing below could run past the list.
    ASSERT_EQ(actions.size(), 13);
    EXPECT_EQ(actions[0], Ui().acLoadFromFile);
    EXPECT_EQ(actions[1], Ui().acWriteToFile);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3], Ui().acConfig);
    EXPECT_TRUE(actions[4]->isSeparator());
    EXPECT_EQ(actions[5], Ui().acIcRead);
    EXPECT_EQ(actions[6], Ui().acIcWrite);
    EXPECT_EQ(actions[7], Ui().acIcCompare);
    EXPECT_TRUE(actions[8]->isSeparator());
    EXPECT_EQ(actions[9], Ui().acTraffic); // the traffic view, after the controller commands
    EXPECT_EQ(actions[10], Ui().acHistory);
    EXPECT_TRUE(actions[11]->isSeparator());
    EXPECT_EQ(actions[12], Ui().acHelp);
    // Every command, separators aside, has to carry an icon.
    for (QAction* command :
         {Ui().acLoadFromFile, Ui().acWriteToFile, Ui().acConfig, Ui().acIcRead, Ui().acIcWrite,
          Ui().acIcCompare, Ui().acTraffic, Ui().acHistory, Ui().acHelp}) {
        EXPECT_FALSE(command->icon().isNull()) << command->objectName().toStdString();
    }
}

// «Справка» shows the guide compiled into the program; «О программе» names the version and the
// licence.
TEST_F(MainWindowTest, HelpShowsTheGuideAndAboutTheVersionAndLicence) {
    Press(Ui().acHelp);
    // The help window is checked for null with ASSERT, so the dereferences below are reached only
    // once it exists.
    ASSERT_NE(Ui().fmHelp, nullptr);
    EXPECT_TRUE(Ui().fmHelp->isVisible());
    EXPECT_TRUE(Ui().fmHelp->tbGuide->toPlainText().startsWith(
        QStringLiteral("dravik_conf: руководство пользователя")));
    EXPECT_TRUE(Ui().fmHelp->tbGuide->toPlainText().contains(QStringLiteral("Сетевые линии")));

    QTest::mouseClick(Ui().fmHelp->btnAbout, Qt::LeftButton);
    // The about box is found by its object name among the help window's children.
    auto* about = Ui().fmHelp->findChild<QMessageBox*>(QStringLiteral("mbAbout"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->text().contains(QStringLiteral("dravik_conf ") + ProgramVersion));
    EXPECT_TRUE(about->text().contains(QStringLiteral("MIT")));
    about->close();
    Press(Ui().acHelp); // once more: the same window, brought back
    // A second press brings back the existing help window, so exactly one THelpWindow hangs under
    // the main window.
    EXPECT_EQ(Window->findChildren<ui::THelpWindow*>().size(), 1);
}

TEST_F(MainWindowTest, SwitchesPagesByTheSectionTree) {
    ChooseSection(1);
    EXPECT_EQ(Ui().View->currentWidget(), View().ScriptPage());
    EXPECT_EQ(Ui().lblConfigCaption->text(), QStringLiteral("Схема"));
    ChooseSection(0);
    EXPECT_EQ(Ui().View->currentWidget(), View().TankPage());
    EXPECT_EQ(Ui().lblConfigCaption->text(), QStringLiteral("Резервуары"));
}

TEST_F(MainWindowTest, ShowsTheTankGridsColumnsAsTitledWithoutRowIndicator) {
    QHeaderView* header = View().Grid()->horizontalHeader();
    // Expected widths in model column order, one per column up to ColumnCount.
    const int widths[] = {20, 20, 100, 100, 100};
    for (int column = 0; column < TankTableModel::ColumnCount; ++column) {
        EXPECT_EQ(header->sectionSize(column), widths[column]);
    }
    EXPECT_FALSE(View().Grid()->verticalHeader()->isVisible());
}

TEST_F(MainWindowTest, ShowsTheRecordWithRowsNumberedOneToSixteenAndEnablesWrite) {
    Show(Sample());
    ASSERT_EQ(View().Tanks()->rowCount(), 16);
    for (int row = 0; row < 16; ++row) {
        // The number column counts from 1 while the row's idx stays zero-based: row 0 shows 1 with
        // idx 0.
        EXPECT_EQ(View().Tanks()->index(row, TankTableModel::ColNpp).data().toInt(), row + 1);
        EXPECT_EQ(Row(row).idx, row);
    }
    EXPECT_EQ(Row(0), (ui::TTankRow{0, true, 10, 50, 90}));
    // Script lines are joined with "\n"; no line break follows the last one.
    EXPECT_EQ(View().Script()->toPlainText(), QStringLiteral(" 04 01 02\n 00"));
    EXPECT_TRUE(Ui().acIcWrite->isEnabled());
}

TEST_F(MainWindowTest, CopiesAnEmptyViewAsSixteenDisabledTanksAndTheScriptText) {
    // The blank middle line must survive as an empty string, giving three script lines. With no
    // record shown, the tanks must equal a default TTerminalConfig's.
    View().Script()->setPlainText(QStringLiteral(" 01\n\n; ё"));
    const TTerminalConfig committed = View().CommitEdit();
    TTerminalConfig expected;
    expected.Script.Assign(std::vector<std::string>{" 01", "", W("; ё")});
    EXPECT_EQ(committed, expected);
}

TEST_F(MainWindowTest, CopiesTheViewBackIntoTheRecordUnchanged) {
    const TTerminalConfig sample = Sample();
    Show(sample);
    const TTerminalConfig committed = View().CommitEdit();
    // A round trip through the view must give back the record it was shown, field for field.
    EXPECT_EQ(committed, sample);
}

TEST_F(MainWindowTest, TakesScriptCharactersOutsideTheCodePageAsQuestionMarks) {
    // "✓" has no place in the script's code page and becomes "?", while the Cyrillic letters and
    // "№" are kept.
    View().Script()->setPlainText(QStringLiteral("; Схема ✓ №"));
    const TTerminalConfig committed = View().CommitEdit();
    ASSERT_EQ(committed.Script.Count(), 1);
    EXPECT_EQ(committed.Script[0], W("; Схема ? №"));
}

TEST_F(MainWindowTest, ReadsAnEmptiedCellAsZeroAndAnUntickedBoxAsDisabled) {
    Show(Sample());
    // Tab stores the emptied cell. An empty text reads as 0, so tank 1 becomes {1, 10, 0, 90},
    // with Hmax, the third field, now zero.
    QLineEdit* editor = TypeInto(0, TankTableModel::ColHmax, QString());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Tab);
    const QModelIndex flag = View().Tanks()->index(1, TankTableModel::ColActive);
    // The box is unticked through the model's check-state role, so tank 2's flag reads 0 while 20,
    // 60 and 95 stay.
    View().Tanks()->setData(flag, Qt::Unchecked, Qt::CheckStateRole);
    const TTerminalConfig committed = View().CommitEdit();
    EXPECT_EQ(committed.Tanks[0], (TTankRecord{1, 10, 0, 90}));
    EXPECT_EQ(committed.Tanks[1], (TTankRecord{0, 20, 60, 95}));
}

TEST_F(MainWindowTest, StoresACellStillBeingEditedBeforeCopying) {
    Show(Sample());
    ASSERT_NE(TypeInto(1, TankTableModel::ColHhigh, QStringLiteral("0x4A")), nullptr);
    EXPECT_EQ(Row(1).hhigh, 95); // not stored yet
    // CommitEdit stores the open editor before copying, so 0x4A (74) appears both in the result
    // and in the row.
    const TTerminalConfig committed = View().CommitEdit();
    EXPECT_EQ(committed.Tanks[1].hhigh, 0x4A);
    EXPECT_EQ(Row(1).hhigh, 0x4A);
}

TEST_F(MainWindowTest, RefusesATypedNonNumberWithItsMessageAndKeepsTheValue) {
    Show(Sample());
    QLineEdit* editor = TypeInto(0, TankTableModel::ColHmin, QStringLiteral("12abc"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Tab);
    // The refusal arrives after the Tab is handled, not within keyClick, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Failures.Texts.isEmpty(); }));
    EXPECT_EQ(Failures.Texts, QStringList{"Резервуар 1, Hmin: «12abc» не принято — нужно целое "
                                          "число, например 50, -5, $32 или 0x32."});
    // The refused text leaves the previous Hmin of 10 in place.
    EXPECT_EQ(Row(0).hmin, 10);
    // The message names the cell and what a threshold may be; the advice, what became of it.
    const QString advice = QStringLiteral("В ячейке оставлено прежнее значение.");
    EXPECT_EQ(Failures.Advice, QStringList{advice});
    // The same when a command stores the cell first.
    Failures.Texts.clear();
    Failures.Advice.clear();
    // The save dialog is replaced by one that returns a file in the test folder, so the command
    // runs without a modal dialog.
    Window->SaveDialog1 = [this](QWidget*) { return QString::fromStdString(Dir.File("a.cfg")); };
    editor = TypeInto(1, TankTableModel::ColHmax, QStringLiteral("x"));
    ASSERT_NE(editor, nullptr);
    Ui().acWriteToFile->trigger();
    EXPECT_EQ(Failures.Texts, QStringList{"Резервуар 2, Hmax: «x» не принято — нужно целое число, "
                                          "например 50, -5, $32 или 0x32."});
    EXPECT_EQ(Failures.Advice, QStringList{advice});
    // Escape abandons the open editor, so nothing is left to be refused again when the window
    // closes.
    QTest::keyClick(editor, Qt::Key_Escape); // the typing given up, so it is not refused again
}

TEST_F(MainWindowTest, AcceptsSignedAndHexadecimalNumbersTypedIntoCells) {
    Show(Sample());
    const struct {
        const char* typed;
        int32_t value;
    } cases[] = {{"  -3", -3}, {"$1F", 31}, {"0x10", 16}, {"+8", 8}};
    // Each case uses its own row, from 4 to 7, so an earlier case's stored value cannot pass for a
    // later one.
    int row = 4;
    for (const auto& c : cases) {
        QLineEdit* editor = TypeInto(row, TankTableModel::ColHmin, QString::fromLatin1(c.typed));
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the grid stores on Enter once the key is handled
        EXPECT_EQ(Row(row).hmin, c.value) << c.typed;
        ++row;
    }
    EXPECT_TRUE(Failures.Texts.isEmpty());
}

TEST_F(MainWindowTest, LeavesTheIndexAndTheRowsOutOfTheUsersReach) {
    Show(Sample());
    const QModelIndex number = View().Tanks()->index(3, TankTableModel::ColNpp);
    QTest::mouseClick(View().Grid()->viewport(), Qt::LeftButton, {},
                      View().Grid()->visualRect(number).center());
    // A click on the number column opens no editor.
    EXPECT_EQ(EditorOf(number), nullptr);
    // Neither Insert nor Ctrl+Delete changes the row count, which stays at 16.
    QTest::keyClick(View().Grid(), Qt::Key_Insert);
    QTest::keyClick(View().Grid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(View().Tanks()->rowCount(), 16);
}

} // namespace
} // namespace dravik::test
