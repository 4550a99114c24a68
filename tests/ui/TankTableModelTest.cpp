/*
 * Checks the tank table model and the script list model under QAbstractItemModelTester, which
 * reports problems through Qt's log rather than through the test. A shared fixture installs a
 * message handler that collects the tester's warnings, and its destructor fails the test if any
 * arrived. The tank tests fill sixteen rows with values derived from the row number. They then
 * check the column titles, cell values, which cells can be edited or ticked, how typed text is
 * parsed or refused with a message that leaves the row unchanged, and clearing. The script list
 * test checks how raw byte lines are displayed and how one set of problem markers replaces
 * another.
 */
#include "ui/TankTableModel.h"

#include "QtPrinting.h"
#include "base/Exception.h"
#include "support/Messages.h"
#include "ui/ScriptEditorText.h"
#include "ui/ScriptListModel.h"

#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace dravik::ui {
namespace {

using test::MessageOf;

// What the model tester complains about; it reports through Qt's log, not through the test.
QStringList& TesterComplaints() {
    // A function-local static, so the free message handler, which can carry no state of its own,
    // and the fixture share one list.
    static QStringList complaints;
    return complaints;
}

void CollectTesterComplaints(QtMsgType type, const QMessageLogContext& context,
                             const QString& text) {
    // Only non-debug messages in the tester's category are kept; everything else is dropped here
    // and is not passed on to the previous handler.
    if (type != QtDebugMsg && QString::fromLatin1(context.category) == "qt.modeltest") {
        TesterComplaints().append(text);
    }
}

// Fails a test whose model the tester complained about.
class ModelTesterTest : public testing::Test {
protected:
    // The handler has to be in place before the derived fixture's Tester member is built, and that
    // member is built after this constructor, so even the tester's first checks of the empty model
    // are caught. The list is static and outlives each test, so it is cleared.
    ModelTesterTest() : Previous(qInstallMessageHandler(CollectTesterComplaints)) {
        TesterComplaints().clear();
    }
    // This runs after the derived fixture's Tester member is destroyed, so everything it reported
    // during the test is checked here. The previous handler is then restored for the tests and
    // output that follow.
    ~ModelTesterTest() override {
        EXPECT_TRUE(TesterComplaints().isEmpty()) << TesterComplaints().join('\n').toStdString();
        qInstallMessageHandler(Previous);
    }

    QtMessageHandler Previous;
};

class TankTableModelTest : public ModelTesterTest {
protected:
    // Row i gets index i, the flag set for even i, and thresholds i, i + 10 and i + 20, the last
    // read back as the alarm column; row 3, for example, shows 23 there.
    void Fill() {
        for (int i = 0; i < 16; ++i) {
            Model.Append({i, i % 2 == 0, i, i + 10, i + 20});
        }
    }

    QVariant Cell(int row, int column, int role = Qt::DisplayRole) const {
        return Model.data(Model.index(row, column), role);
    }

    TankTableModel Model;
    // In Warning mode the tester does not fail by itself but logs in the qt.modeltest category,
    // which is what the collector keeps.
    QAbstractItemModelTester Tester{&Model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(TankTableModelTest, ShowsFiveColumnsWithTheirTitles) {
    // The second column's title is a single space; only the last title is non-ASCII text.
    const QStringList titles = {"#", " ", "Hmin,%", "Hmax,%", QStringLiteral("Авария, %")};
    ASSERT_EQ(Model.columnCount(), titles.size());
    for (int column = 0; column < titles.size(); ++column) {
        EXPECT_EQ(Model.headerData(column, Qt::Horizontal).toString(), titles[column]);
    }
    EXPECT_EQ(Model.rowCount(), 0);
}

TEST_F(TankTableModelTest, NumbersRowsFromOneAndShowsTheFields) {
    Fill();
    ASSERT_EQ(Model.rowCount(), 16);
    for (int row = 0; row < 16; ++row) {
        // The number column counts from 1 while rows count from 0, so row 0 shows 1.
        EXPECT_EQ(Cell(row, TankTableModel::ColNpp).toInt(), row + 1);
        // Even rows were filled with the flag set, so they report Checked.
        EXPECT_EQ(Cell(row, TankTableModel::ColActive, Qt::CheckStateRole).toInt(),
                  row % 2 == 0 ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(Cell(row, TankTableModel::ColHhigh).toInt(), row + 20);
    }
}

TEST_F(TankTableModelTest, LetsOnlyThresholdsBeEditedAndTheFlagBeTicked) {
    Fill();
    EXPECT_FALSE(Model.flags(Model.index(0, TankTableModel::ColNpp)) & Qt::ItemIsEditable);
    EXPECT_TRUE(Model.flags(Model.index(0, TankTableModel::ColActive)) & Qt::ItemIsUserCheckable);
    for (int column :
         {TankTableModel::ColHmin, TankTableModel::ColHmax, TankTableModel::ColHhigh}) {
        EXPECT_TRUE(Model.flags(Model.index(0, column)) & Qt::ItemIsEditable);
    }
    // setData on the number column returns false and stores nothing.
    EXPECT_FALSE(Model.setData(Model.index(0, TankTableModel::ColNpp), 5));
    EXPECT_TRUE(
        Model.setData(Model.index(1, TankTableModel::ColActive), Qt::Checked, Qt::CheckStateRole));
    // Ticking changes only the flag; idx keeps the value Fill gave it.
    EXPECT_TRUE(Model.Row(1).active);
    EXPECT_EQ(Model.Row(1).idx, 1);
}

TEST_F(TankTableModelTest, StoresTypedNumbersAndEmptiesOnEmptyText) {
    Fill();
    const QModelIndex hmax = Model.index(3, TankTableModel::ColHmax);
    // Leading spaces are skipped and $ marks a hexadecimal number, so "$1F" is stored as 31.
    Model.StoreCellText(hmax, QStringLiteral("  $1F"));
    EXPECT_EQ(Model.Row(3).hmax, 31);
    // Empty text clears the threshold, and the display role then gives an invalid QVariant rather
    // than 0.
    Model.StoreCellText(hmax, QString());
    EXPECT_EQ(Model.Row(3).hmax, std::nullopt);
    EXPECT_FALSE(Cell(3, TankTableModel::ColHmax).isValid());
}

TEST_F(TankTableModelTest, RefusesTextThatIsNoWholeNumberAndKeepsTheValue) {
    Fill();
    const struct {
        int column;
        const char* typed;
        const char* message;
    } cases[] = {
        {TankTableModel::ColHmin, "abc",
         "Резервуар 3, Hmin: «abc» не принято — нужно целое число, например 50, -5, $32 или 0x32"},
        {TankTableModel::ColHmax, "1.5",
         "Резервуар 3, Hmax: «1.5» не принято — нужно целое число, например 50, -5, $32 или 0x32"},
        {TankTableModel::ColHhigh, "3000000000",
         "Резервуар 3, Авария: «3000000000» не принято — нужно целое число, например 50, -5, $32 "
         "или 0x32"},
        // The typed text reaches the message in the core's code page, "?" where it has no letter.
        {TankTableModel::ColHmin, "ёж€✓",
         "Резервуар 3, Hmin: «ёж€?» не принято — нужно целое число, например 50, -5, $32 или 0x32"},
    };
    // Row 2 is used, so every message names tank 3; 3000000000 is above 2147483647, the largest
    // 32-bit int, and is refused just like text that is no number.
    for (const auto& c : cases) {
        // A refusal must leave the whole row equal to this copy, so no field may be half-stored.
        const TTankRow before = Model.Row(2);
        EXPECT_EQ(MessageOf([&] {
                      Model.StoreCellText(Model.index(2, c.column), QString::fromUtf8(c.typed));
                  }),
                  test::W(c.message));
        EXPECT_EQ(Model.Row(2), before);
    }
}

TEST_F(TankTableModelTest, EmptiesAndRefillsCleanly) {
    Fill();
    // Clear is called twice in a row, so clearing an already empty model also passes under the
    // tester.
    Model.Clear();
    EXPECT_EQ(Model.rowCount(), 0);
    Model.Clear();
    Fill();
    EXPECT_EQ(Model.rowCount(), 16);
}

// The list of a script too large for the editor, under the same tester.
class ScriptListModelTest : public ModelTesterTest {
protected:
    QVariant Row(int row, int role = Qt::DisplayRole) const {
        return Model.data(Model.index(row, 0), role);
    }

    TScriptListModel Model;
    QAbstractItemModelTester Tester{&Model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(ScriptListModelTest, ShowsEachLineAsTheEditorWouldAndMarksTheRefusedOnes) {
    // The five lines cover a leading space, a carriage return, single-byte code page text, a line
    // one byte over the editor's limit, and an empty line.
    TScriptLines lines;
    lines.Add(" 04 01 02");
    lines.Add("a\rb");
    lines.Add("\xCA\xEE\xED\xE5\xF6"); // Windows-1251
    lines.Add(std::string(EditorLineBytesMax + 1, 'x'));
    lines.Add("");
    Model.Show(lines);
    ASSERT_EQ(Model.rowCount(), 5);
    EXPECT_EQ(Row(0).toString(), " 04 01 02");
    // The carriage return is shown as the visible symbol U+240D and does not break the line.
    EXPECT_EQ(Row(1).toString(), QStringLiteral("a\u240Db"));
    EXPECT_EQ(Row(2).toString(), QStringLiteral("Конец"));
    // An overlong line is cut to EditorLineBytesMax characters, followed by an ellipsis, U+2026.
    EXPECT_EQ(Row(3).toString(), QString(EditorLineBytesMax, 'x') + QChar(0x2026));
    EXPECT_EQ(Row(4).toString(), "");
    // Only the display changes; Lines() still returns the bytes exactly as they were given.
    EXPECT_EQ(Model.Lines(), lines);

    // Problems are keyed by row; row 9 lies beyond the five rows and must be ignored without the
    // tester complaining.
    Model.SetProblems({{1, "first"}, {9, "beyond the rows"}});
    EXPECT_EQ(Row(1, Qt::ToolTipRole).toString(), "first");
    EXPECT_TRUE(Row(1, Qt::BackgroundRole).isValid());
    // A new set replaces the old one entirely, so row 1 loses both its tooltip and its background.
    Model.SetProblems({{3, "second"}});
    EXPECT_FALSE(Row(1, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(Row(1, Qt::BackgroundRole).isValid());
    EXPECT_EQ(Row(3, Qt::ToolTipRole).toString(), "second");

    Model.Clear();
    EXPECT_EQ(Model.rowCount(), 0);
}

} // namespace
} // namespace dravik::ui
