// What a screen reader hears: every control of the window by a name, the port field by its
// label, and a refused cell with its refusal.
#include "WindowFixture.h"
#include "ui/NumberEdit.h"
#include "ui/UfmConn.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace dravik::test {
namespace {

using ui::TankTableModel;

class AccessibilityTest : public WindowTest {
protected:
    static QString NameOf(QObject* control) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        return face != nullptr ? face->text(QAccessible::Name) : QString();
    }
};

TEST_F(AccessibilityTest, NamesEveryControlTheKeyboardReaches) {
    for (QWidget* control : Window->findChildren<QWidget*>()) {
        if (control->isVisible() && control->focusPolicy() != Qt::NoFocus && control->isEnabled()) {
            EXPECT_FALSE(NameOf(control).isEmpty())
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }
    EXPECT_EQ(NameOf(Ui().ToolBar1->widgetForAction(Ui().acLoadFromFile)),
              QStringLiteral("Загрузить из файла"));
    EXPECT_EQ(NameOf(Ui().ToolBar1->widgetForAction(Ui().acWriteToFile)),
              QStringLiteral("Сохранить в файл"));
    EXPECT_EQ(NameOf(View().Script()), QStringLiteral("Схема"));
    EXPECT_EQ(NameOf(Ui().tvConfig), QStringLiteral("Разделы"));
}

TEST_F(AccessibilityTest, TiesThePortFieldToItsLabel) {
    ui::TfmConn dialog(Window.get(), Window->PortChoice.Resolver, QString());
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("Label4"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), static_cast<QWidget*>(dialog.eComPort));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(dialog.eComPort);
    ASSERT_NE(field, nullptr);
    bool labelled = false;
    for (const auto& [other, relation] : field->relations(QAccessible::Label)) {
        labelled = labelled || other->object() == label;
    }
    EXPECT_TRUE(labelled);
}

TEST_F(AccessibilityTest, SaysWhyARefusedCellIsRefused) {
    TTerminalConfig config = Sample();
    config.Tanks[4] = {1, 50, 40, 90};
    Show(config);
    View().Review();
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(View().Grid());
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->tableInterface(), nullptr);
    QAccessibleInterface* cell = grid->tableInterface()->cellAt(4, TankTableModel::ColHmax);
    ASSERT_NE(cell, nullptr);
    const QString refusal =
        View().Tanks()->index(4, TankTableModel::ColHmax).data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(cell->text(QAccessible::Description), refusal);
    QAccessibleInterface* sound = grid->tableInterface()->cellAt(0, TankTableModel::ColHmax);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->text(QAccessible::Description).isEmpty());
}

} // namespace
} // namespace dravik::test
