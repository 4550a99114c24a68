// The write's own check runs as the user edits: a refused threshold is marked in its cell and a
// refused script line in the editor, each with the message the write would show.
#include "WindowFixture.h"
#include "ui/ScriptMarks.h"
#include "ui/TankGauges.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolTip>
#include <QTreeWidget>

namespace dravik::test {
namespace {

using ui::TankTableModel;

class LiveValidationTest : public WindowTest {
protected:
    // The marks appear after a short pause in the typing.
    bool AwaitReview(const std::function<bool()>& shown) {
        return QTest::qWaitFor(shown, CommandDeadlineMs);
    }

    QString CellTip(int row, int column) const {
        return View().Tanks()->index(row, column).data(Qt::ToolTipRole).toString();
    }

    // What the write refuses the view with, through the same command the user presses.
    QString WriteRefusal() {
        Failures.Texts.clear();
        Press(Ui().acIcWrite);
        EXPECT_TRUE(WaitForCommand());
        return Failures.Texts.value(0);
    }

    void ShowScript(const QString& text) {
        Ui().tvConfig->setCurrentItem(Ui().tvConfig->topLevelItem(1));
        View().Script()->setPlainText(text);
    }
};

// Each typed value is marked in the cell of the rule it breaks, while the editor is still open,
// with the very message the write then refuses with.
TEST_F(LiveValidationTest, MarksTheFailingCellWithTheWritesMessage) {
    struct Case {
        int Row;
        int Column;
        const char* Typed;
        int MarkedColumn;
        const char* Message;
    };
    const Case cases[] = {
        {0, TankTableModel::ColHmin, "70", TankTableModel::ColHmax,
         "Резервуар 1:\n50 не в диапазоне 71..99."},
        {1, TankTableModel::ColHhigh, "100", TankTableModel::ColHhigh,
         "Резервуар 2:\n100 не в диапазоне 1..99."},
        {2, TankTableModel::ColHmin, "", TankTableModel::ColHmin,
         "Резервуар 3:\n0 не в диапазоне 1..99."},
        {9, TankTableModel::ColHmax, "300", TankTableModel::ColHmax,
         "Резервуар 10:\n300 не в диапазоне 0..255."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        Show(Sample());
        QLineEdit* editor = TypeInto(c.Row, c.Column, QString::fromUtf8(c.Typed));
        ASSERT_NE(editor, nullptr);
        const QString message = QString::fromUtf8(c.Message);
        if (c.Column == c.MarkedColumn) { // the editor covers the cell: it carries the mark
            ASSERT_TRUE(AwaitReview([&] { return editor->toolTip() == message; }))
                << editor->toolTip().toStdString();
            EXPECT_NE(editor->palette().color(QPalette::Base),
                      View().Grid()->palette().color(QPalette::Base));
        }
        ASSERT_TRUE(AwaitReview([&] { return CellTip(c.Row, c.MarkedColumn) == message; }))
            << CellTip(c.Row, c.MarkedColumn).toStdString();
        EXPECT_TRUE(
            View().Tanks()->index(c.Row, c.MarkedColumn).data(Qt::BackgroundRole).isValid());
        EXPECT_EQ(WriteRefusal(), message);
    }
}

// Text that is no number is marked as the grid will refuse it, before it is stored.
TEST_F(LiveValidationTest, MarksTextThatIsNoNumberWhileItIsTyped) {
    Show(Sample());
    QLineEdit* editor = TypeInto(0, TankTableModel::ColHmin, QStringLiteral("4x4"));
    ASSERT_NE(editor, nullptr);
    const QString message = QStringLiteral(
        "Резервуар 1, Hmin: «4x4» не принято — нужно целое число, например 50, -5, $32 или 0x32.");
    ASSERT_TRUE(AwaitReview([&] { return editor->toolTip() == message; }))
        << editor->toolTip().toStdString();
    EXPECT_EQ(CellTip(0, TankTableModel::ColHmin), message);
    EXPECT_TRUE(
        View().Tanks()->index(0, TankTableModel::ColHmin).data(Qt::BackgroundRole).isValid());
}

// A refused text that is given up loses its marks as typing would take them: the cell, the editor
// and the gauge follow every change of the cell's text, however it is undone, and a redo brings
// them back. The refusal names the tank and the level and says what a threshold may be.
TEST_F(LiveValidationTest, ARefusedTextGivenUpLosesItsMarks) {
    enum class Way { Undo, Escape, MoveOn };
    const struct {
        const char* Name;
        Way How;
    } cases[] = {{"Ctrl+Z", Way::Undo},
                 {"Esc", Way::Escape},
                 {"a click on another cell, which refuses the text", Way::MoveOn}};
    const QString refusal = QStringLiteral(
        "Резервуар 2, Hmin: « » не принято — нужно целое число, например 50, -5, $32 или 0x32.");
    const auto gauge = [&] { return View().Gauges()->Description(1); };
    const QString unmarkedGauge = QStringLiteral("Резервуар 2: Hmin 20, Hmax 60, Авария 95");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Show(Sample());
        Failures.Texts.clear();
        const QModelIndex cell = View().Tanks()->index(1, TankTableModel::ColHmin);
        QTableView* grid = View().Grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QLineEdit* editor = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = EditorOf(cell)) != nullptr; }));
        ASSERT_EQ(editor->text(), QStringLiteral("20"));
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Space); // a blank over the number: no number at all
        const auto marked = [&] {
            return editor->toolTip() == refusal && CellTip(1, TankTableModel::ColHmin) == refusal &&
                   gauge() == unmarkedGauge + '\n' + refusal;
        };
        ASSERT_TRUE(AwaitReview(marked)) << editor->toolTip().toStdString();

        switch (c.How) {
        case Way::Undo:
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
            ASSERT_EQ(editor->text(), QStringLiteral("20"));
            break;
        case Way::Escape:
            QTest::keyClick(editor, Qt::Key_Escape);
            break;
        case Way::MoveOn: {
            const QModelIndex other = View().Tanks()->index(2, TankTableModel::ColHmax);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(other).center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Failures.Texts.isEmpty(); }));
            EXPECT_EQ(Failures.Texts, QStringList{refusal});
            break;
        }
        }
        EXPECT_TRUE(AwaitReview([&] {
            return CellTip(1, TankTableModel::ColHmin).isEmpty() && gauge() == unmarkedGauge &&
                   !cell.data(Qt::BackgroundRole).isValid();
        })) << CellTip(1, TankTableModel::ColHmin).toStdString()
            << " / " << gauge().toStdString();
        EXPECT_EQ(View().Config().Tanks[1].hmin, 20);
        if (c.How == Way::Undo) {
            EXPECT_TRUE(editor->toolTip().isEmpty()) << editor->toolTip().toStdString();
            QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier); // redo
            EXPECT_EQ(editor->text(), QStringLiteral(" "));
            EXPECT_TRUE(AwaitReview(marked)) << editor->toolTip().toStdString();
            QTest::keyClick(editor, Qt::Key_Escape); // not refused again by the next Show
        }
    }
}

// A write refused for several reasons names every one, and the cursor goes to the first.
TEST_F(LiveValidationTest, ARefusedWriteNamesEveryProblemAndGoesToTheFirst) {
    TTerminalConfig config = Sample();
    config.Tanks[4] = {1, 50, 40, 90};
    config.Tanks[6] = {1, 10, 20, 100};
    config.Script.Add(" zz");
    Show(config);
    const QString refusal = WriteRefusal();
    EXPECT_TRUE(refusal.startsWith(CellTip(4, TankTableModel::ColHmax).chopped(1) + ".\n"))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(CellTip(6, TankTableModel::ColHhigh))) << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith(View().Marks()->Problem(2))) << refusal.toStdString();
    EXPECT_EQ(View().Grid()->currentIndex(), View().Tanks()->index(4, TankTableModel::ColHmax));
    EXPECT_TRUE(Ui().lblLastResult->text().contains(QStringLiteral("Запись не удалась")));
}

TEST_F(LiveValidationTest, AMendedValueLosesItsMarkAndMarksDoNotCountAsChanges) {
    TTerminalConfig config = Sample();
    config.Tanks[4] = {1, 50, 40, 90}; // as a file may hold it
    Show(config);
    ASSERT_TRUE(AwaitReview([&] { return !CellTip(4, TankTableModel::ColHmax).isEmpty(); }));
    EXPECT_FALSE(Window->isWindowModified()) << "a mark is no edit of the user's";
    for (int column : {TankTableModel::ColNpp, TankTableModel::ColHmin, TankTableModel::ColHhigh}) {
        EXPECT_TRUE(CellTip(4, column).isEmpty()) << column;
    }
    ASSERT_NE(TypeInto(4, TankTableModel::ColHmax, QStringLiteral("60")), nullptr);
    ASSERT_TRUE(AwaitReview([&] { return CellTip(4, TankTableModel::ColHmax).isEmpty(); }));
    EXPECT_FALSE(
        View().Tanks()->index(4, TankTableModel::ColHmax).data(Qt::BackgroundRole).isValid());
    const TTerminalConfig committed = View().CommitEdit();
    EXPECT_EQ(committed.Tanks[4].hmax, 60);
}

TEST_F(LiveValidationTest, MarksRefusedScriptLinesAndShowsTheirMessageOnHover) {
    Show(Sample());
    ShowScript(QStringLiteral("04 01 02\n; note\nzz\n00\n03"));
    ui::TScriptMarks& marks = *View().Marks();
    const QString bad = QStringLiteral("Ошибка загрузки скрипта \"zz\":\n'$zz' is not a valid "
                                       "integer value.");
    ASSERT_TRUE(AwaitReview([&] { return marks.Problem(2) == bad; }))
        << marks.Problem(2).toStdString();
    EXPECT_EQ(marks.Problem(4), QStringLiteral("Ошибка загрузки скрипта \"03\":\nСтрока после "
                                               "команды конца (00) не будет записана."));
    EXPECT_TRUE(marks.Problem(0).isEmpty());
    EXPECT_TRUE(marks.Problem(1).isEmpty());
    EXPECT_EQ(View().Script()->extraSelections().size(), 2);
    EXPECT_EQ(View().Script()->extraSelections().front().cursor.block().blockNumber(), 2);

    // The mouse resting on the marked line shows its message.
    QPlainTextEdit& editor = *View().Script();
    const QTextBlock line = editor.document()->findBlockByNumber(2);
    const QPoint place = editor.cursorRect(QTextCursor(line)).center();
    QHelpEvent hover(QEvent::ToolTip, place, editor.viewport()->mapToGlobal(place));
    QApplication::sendEvent(editor.viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), bad);
    QToolTip::hideText();

    // The write names every refused line, and the cursor goes to the first.
    EXPECT_EQ(WriteRefusal(), bad + '\n' + marks.Problem(4));
    EXPECT_EQ(editor.textCursor().blockNumber(), 2);
}

// A script area read whole (a command of newer firmware in it) goes with the configuration while
// its lines stand as read; once the user edits them, they are the script.
TEST_F(LiveValidationTest, AScriptAreaKeptWholeGoesWithItsLinesUntilTheyAreEdited) {
    TTerminalConfig read = Sample();
    read.Script.Assign(std::vector<std::string>{" 04 01 02"});
    read.ScriptArea = "04010209" + std::string(392, 'A');
    Show(read);
    EXPECT_EQ(View().Config().ScriptArea, read.ScriptArea);
    EXPECT_TRUE(View().WriteRefusal().empty());
    QLabel& size = *View().ScriptSize();
    ASSERT_TRUE(AwaitReview([&] {
        return size.text() == "Скрипт: вся область контроллера, 200 байт, как считана; строки "
                              "показаны до команды, которую программа не знает";
    })) << size.text().toStdString();
    ShowScript(QStringLiteral(" 04 01 02\n 00"));
    EXPECT_EQ(View().Config().ScriptArea, "");
    ASSERT_TRUE(AwaitReview([&] { return size.text() == "Скрипт: 4 байт из 199"; }))
        << size.text().toStdString();
    ShowScript(QStringLiteral(" 04 01 02"));
    EXPECT_EQ(View().Config().ScriptArea, read.ScriptArea);
    Show(Sample());
    EXPECT_EQ(View().Config().ScriptArea, "");
}

TEST_F(LiveValidationTest, ShowsTheScriptsSizeAndWhenItIsTooLong) {
    Show(Sample());
    QLabel& size = *View().ScriptSize();
    ShowScript(QStringLiteral("04 01 02\n00"));
    ASSERT_TRUE(AwaitReview([&] { return size.text() == "Скрипт: 4 байт из 199"; }))
        << size.text().toStdString();
    const QColor normal = size.palette().color(QPalette::WindowText);
    QStringList lines(67, QStringLiteral("04 01 02")); // 201 bytes
    ShowScript(lines.join('\n'));
    ASSERT_TRUE(AwaitReview([&] {
        return size.text() == "Скрипт: 201 байт из 199 · строк с ошибками: 1, первая — 67";
    })) << size.text().toStdString();
    EXPECT_NE(size.palette().color(QPalette::WindowText), normal);
    EXPECT_FALSE(View().Marks()->Problem(66).isEmpty());
    // Marks out of sight are counted, with the first line that has one.
    lines.append({QStringLiteral("zz"), QStringLiteral("; note"), QStringLiteral("05")});
    lines.remove(0); // 198 bytes
    ShowScript(lines.join('\n'));
    ASSERT_TRUE(AwaitReview([&] {
        return size.text() == "Скрипт: 198 байт из 199 · строк с ошибками: 2, первая — 67";
    })) << size.text().toStdString();
    EXPECT_NE(size.palette().color(QPalette::WindowText), normal);
}

// A pasted file of garbage is counted whole, but only its first lines are marked: the review
// stays as cheap as a few hundred marks.
TEST_F(LiveValidationTest, CountsEveryRefusedLineAndMarksTheFirstOnes) {
    Show(Sample());
    ShowScript(QStringList(2000, QStringLiteral("zz")).join('\n'));
    QLabel& size = *View().ScriptSize();
    ASSERT_TRUE(AwaitReview([&] {
        return size.text() == "Скрипт: 0 байт из 199 · строк с ошибками: 2000, первая — 1";
    })) << size.text().toStdString();
    const ui::TScriptMarks& marks = *View().Marks();
    EXPECT_FALSE(marks.Problem(0).isEmpty());
    EXPECT_TRUE(marks.Problem(1999).isEmpty());
    EXPECT_LT(View().Script()->extraSelections().size(), 2000);
}

} // namespace
} // namespace dravik::test
