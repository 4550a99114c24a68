// What a screen reader hears: every control of the window by a name, the port field by its
// label, and a refused cell or script line with its refusal.
#include "WindowFixture.h"
#include "ui/NumberEdit.h"
#include "ui/ScriptEditorText.h"
#include "ui/ScriptMarks.h"
#include "ui/UfmConn.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace dravik::test {
namespace {

using ui::TankTableModel;

// NameOf returns an empty string when Qt has no accessible interface for the object, so such a
// control fails the name checks in the same way as an unnamed one.
class AccessibilityTest : public WindowTest {
protected:
    static QString NameOf(QObject* control) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        return face != nullptr ? face->text(QAccessible::Name) : QString();
    }
};

TEST_F(AccessibilityTest, NamesEveryControlTheKeyboardReaches) {
    // Only controls that are visible, enabled and focusable are checked. The failure message gives
    // the class and object name of the control with no accessible name.
    for (QWidget* control : Window->findChildren<QWidget*>()) {
        if (control->isVisible() && control->focusPolicy() != Qt::NoFocus && control->isEnabled()) {
            EXPECT_FALSE(NameOf(control).isEmpty())
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }
    // Toolbar buttons are found through their actions, and each must carry its action's text as
    // its name.
    EXPECT_EQ(NameOf(Ui().ToolBar1->widgetForAction(Ui().acLoadFromFile)),
              QStringLiteral("Загрузить из файла"));
    EXPECT_EQ(NameOf(Ui().ToolBar1->widgetForAction(Ui().acWriteToFile)),
              QStringLiteral("Сохранить в файл"));
    EXPECT_EQ(NameOf(View().Script()), QStringLiteral("Схема"));
    EXPECT_EQ(NameOf(Ui().tvConfig), QStringLiteral("Разделы"));
}

TEST_F(AccessibilityTest, TiesThePortFieldToItsLabel) {
    // The dialog is built directly, outside the window's connection command, with the window's
    // resolver and an empty string.
    ui::TfmConn dialog(Window.get(), Window->PortChoice.Resolver, QString());
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("Label4"));
    ASSERT_NE(label, nullptr);
    // QLabel::buddy ties the label to the field, and Qt is expected to report that tie as a Label
    // relation on the field's accessible interface.
    EXPECT_EQ(label->buddy(), static_cast<QWidget*>(dialog.eComPort));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(dialog.eComPort);
    ASSERT_NE(field, nullptr);
    bool labelled = false;
    // relations(QAccessible::Label) yields pairs of an interface and a relation; the loop looks
    // for the label's object among them.
    for (const auto& [other, relation] : field->relations(QAccessible::Label)) {
        labelled = labelled || other->object() == label;
    }
    EXPECT_TRUE(labelled);
}

TEST_F(AccessibilityTest, SaysWhyARefusedCellIsRefused) {
    TTerminalConfig config = Sample();
    // Tank 4 gets values that Review refuses in its Hmax column, while row 0 of the sample stays
    // accepted.
    config.Tanks[4] = {1, 50, 40, 90};
    Show(config);
    View().Review();
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(View().Grid());
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->tableInterface(), nullptr);
    // The cell is found through the accessible table interface, so the test sees what a screen
    // reader reads, not just what the model holds.
    QAccessibleInterface* cell = grid->tableInterface()->cellAt(4, TankTableModel::ColHmax);
    ASSERT_NE(cell, nullptr);
    const QString refusal =
        View().Tanks()->index(4, TankTableModel::ColHmax).data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(refusal.isEmpty());
    // A refused cell's accessible description is the same text as its tooltip in the tank model.
    EXPECT_EQ(cell->text(QAccessible::Description), refusal);
    QAccessibleInterface* sound = grid->tableInterface()->cellAt(0, TankTableModel::ColHmax);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->text(QAccessible::Description).isEmpty());
}

// The editor names its refused lines in its description; the list of a script too large for it
// gives each refused line's refusal as that line's description.
TEST_F(AccessibilityTest, SaysWhichScriptLinesAreRefusedAndWhy) {
    TTerminalConfig config = Sample();
    // Only " zz", the second line, is refused. Problem takes the zero-based index 1, while the
    // description counts lines from 1 and puts spaces in place of the problem's line breaks.
    config.Script.Assign(std::vector<std::string>{" 04 01 02", " zz", " 00"});
    Show(config);
    View().Review();
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(View().Script());
    ASSERT_NE(editor, nullptr);
    const QString problem = View().Marks()->Problem(1);
    ASSERT_FALSE(problem.isEmpty());
    EXPECT_EQ(editor->text(QAccessible::Description),
              QStringLiteral("Строка 2: ") + QString(problem).replace('\n', ' '));
    // With the bad line gone, a fresh Review leaves the editor's description empty.
    View().Script()->setPlainText(QStringLiteral(" 04 01 02\n 00"));
    View().Review();
    EXPECT_TRUE(editor->text(QAccessible::Description).isEmpty());

    // EditorLinesMax + 1 lines push the script past the editor's limit, so it is shown as a list;
    // the only refused line is the last one, at row EditorLinesMax.
    std::vector<std::string> many(ui::EditorLinesMax + 1, "");
    many.back() = "zz";
    config.Script.Assign(many);
    Show(config);
    View().Review();
    ASSERT_TRUE(View().IsScriptListed());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(View().ScriptList());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    const QAbstractItemModel& lines = *View().ScriptList()->model();
    const QString refusal = lines.index(ui::EditorLinesMax, 0).data(Qt::ToolTipRole).toString();
    ASSERT_FALSE(refusal.isEmpty());
    QAccessibleInterface* refused = list->tableInterface()->cellAt(ui::EditorLinesMax, 0);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->text(QAccessible::Description), refusal);
    QAccessibleInterface* sound = list->tableInterface()->cellAt(0, 0);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->text(QAccessible::Description).isEmpty());
    // The list's own description names the refused line counting from 1, as row EditorLinesMax +
    // 1.
    EXPECT_TRUE(list->text(QAccessible::Description)
                    .startsWith(QStringLiteral("Строка %1: ").arg(ui::EditorLinesMax + 1)));
}

// A description names the first few refused lines and counts the rest.
TEST(RefusedLinesDescriptionTest, NamesTheFirstLinesAndCountsTheRest) {
    std::map<int, QString> problems;
    // No problems give an empty description.
    EXPECT_TRUE(ui::RefusedLinesDescription(problems).isEmpty());
    for (int line = 0; line < 12; ++line) {
        problems.emplace(line * 2, QStringLiteral("Ошибка\nв строке"));
    }
    const QStringList heard = ui::RefusedLinesDescription(problems).split('\n');
    ASSERT_EQ(heard.size(), 11);
    EXPECT_EQ(heard.front(), QStringLiteral("Строка 1: Ошибка в строке"));
    EXPECT_EQ(heard[9], QStringLiteral("Строка 19: Ошибка в строке"));
    EXPECT_EQ(heard.back(), QStringLiteral("… и ещё 2"));
}

} // namespace
} // namespace dravik::test
