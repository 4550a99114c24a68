// The tanks as a picture beside the grid: each gauge read as a screen reader hears it, its
// colours as they are drawn.
#include "ui/TankGauges.h"

#include "WindowFixture.h"
#include "support/Simulator.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QImage>
#include <QPalette>

namespace dravik::test {
namespace {

using ui::TankTableModel;
using ui::TGaugeLook;

// Reads the gauges as accessibility interfaces and as grabbed pixels, and drives them through the
// grid and the controller commands.
class TankGaugesTest : public WindowTest {
protected:
    // What a screen reader hears of the tank's gauge (0 is tank 1).
    QAccessibleInterface* Gauge(int tank) const {
        QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(View().Gauges());
        // Gauge children are indexed by tank from 0; the result is null when the picture has no
        // interface.
        return picture != nullptr ? picture->child(tank) : nullptr;
    }
    QString Heard(int tank) const {
        QAccessibleInterface* gauge = Gauge(tank);
        // The description is what a screen reader hears; it is empty when there is no gauge.
        return gauge != nullptr ? gauge->text(QAccessible::Description) : QString();
    }

    // Whether the tank's gauge, as drawn, holds the colour.
    bool Draws(int tank, const QColor& colour) const {
        QAccessibleInterface* gauge = Gauge(tank);
        if (gauge == nullptr || !gauge->object()->isWidgetType()) {
            return false;
        }
        // The gauge widget is grabbed and every pixel scanned until one matches the colour's rgb()
        // exactly. A gauge that is not a widget counts as drawing nothing.
        const QImage image = static_cast<QWidget*>(gauge->object())->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                    return true;
                }
            }
        }
        return false;
    }

    // Expected colours come from the gauges' own palette, so they follow the background actually
    // in use.
    TGaugeLook Look() const { return TGaugeLook::For(View().Gauges()->palette()); }

    void MapComOne(const Simulator& simulator) {
        // Points com1 in the window's settings file at the simulator's link.
        std::ofstream(Settings) << "[ports]\r\ncom1=" << simulator.Link() << "\r\n";
    }

    void Run(QAction* command) {
        Press(command);
        ASSERT_TRUE(WaitForCommand());
    }
};

TEST_F(TankGaugesTest, NamesEachTankAndFollowsTheValuesAsTheyAreTyped) {
    ASSERT_NE(Gauge(0), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(View().Gauges())->text(QAccessible::Name),
              QStringLiteral("Уровни резервуаров"));
    EXPECT_EQ(Gauge(2)->text(QAccessible::Name), QStringLiteral("Резервуар 3"));
    // Before any record is shown, each gauge reports that it has no data.
    EXPECT_EQ(Heard(2), QStringLiteral("Резервуар 3: нет данных"));
    Show(Sample());
    EXPECT_EQ(Heard(1), QStringLiteral("Резервуар 2: Hmin 20, Hmax 60, Авария 95"));
    QLineEdit* editor = TypeInto(1, TankTableModel::ColHmax, QStringLiteral("7"));
    ASSERT_NE(editor, nullptr);
    // The description follows the open editor's text; nothing is committed yet.
    EXPECT_EQ(Heard(1), QStringLiteral("Резервуар 2: Hmin 20, Hmax 7, Авария 95"))
        << "the picture follows a value before Enter";
    QTest::keyClick(editor, Qt::Key_0);
    EXPECT_EQ(Heard(1), QStringLiteral("Резервуар 2: Hmin 20, Hmax 70, Авария 95"));
    EXPECT_EQ(static_cast<QWidget*>(Gauge(1)->object())->toolTip(), Heard(1));
    View().Clear();
    EXPECT_EQ(Heard(1), QStringLiteral("Резервуар 2: нет данных"));
}

// A disabled tank is grey, a level the write would refuse is red and says why, a sound enabled
// tank neither; text that is no number yet is refused the same way.
TEST_F(TankGaugesTest, DrawsDisabledTanksGreyAndRefusedLevelsRed) {
    TTerminalConfig config = Sample();
    // Tank 5's Hmax of 40 lies below its Hmin of 50, which the write would refuse.
    config.Tanks[4] = {1, 50, 40, 90}; // Hmax not above Hmin
    Show(config);
    // Review runs the check that marks refused levels.
    View().Review();
    const TGaugeLook look = Look();
    EXPECT_TRUE(Heard(9).endsWith(QStringLiteral(", отключён"))) << Heard(9).toStdString();
    EXPECT_TRUE(Draws(9, look.Disabled));
    EXPECT_FALSE(Draws(9, look.Line));
    EXPECT_TRUE(Draws(0, look.Line));
    EXPECT_FALSE(Draws(0, look.Disabled));

    // The gauge repeats the cell's tooltip on a line after its levels.
    const QString refusal =
        View().Tanks()->index(4, TankTableModel::ColHmax).data(Qt::ToolTipRole).toString();
    ASSERT_FALSE(refusal.isEmpty());
    EXPECT_EQ(Heard(4), QStringLiteral("Резервуар 5: Hmin 50, Hmax 40, Авария 90\n") + refusal);
    EXPECT_TRUE(Draws(4, look.Refused));
    EXPECT_FALSE(Draws(0, look.Refused));

    QLineEdit* editor = TypeInto(0, TankTableModel::ColHmin, QStringLiteral("4x"));
    ASSERT_NE(editor, nullptr);
    // Review is run again so that the non-number text still in the editor is checked.
    View().Review();
    EXPECT_TRUE(Heard(0).contains(QStringLiteral("Резервуар 1, Hmin: «4x» не принято")))
        << Heard(0).toStdString();
    EXPECT_TRUE(Draws(0, look.Refused));
    QTest::keyClick(editor, Qt::Key_Escape); // the text goes, rather than being refused later
}

// After a comparison that differs the controller's levels stand beside the window's; a new read
// takes them away. A matching comparison shows none.
TEST_F(TankGaugesTest, ShowsTheControllersLevelsAfterAComparisonUntilTheNextRead) {
    Simulator simulator;
    MapComOne(simulator);
    // The comparison's report is replaced by a no-op, so no dialog stops the test.
    Window->ShowComparison = [](QWidget*, const QStringList&, ui::TComparedWith) {};
    Run(Ui().acIcRead);
    Run(Ui().acIcCompare);
    // Right after a read the comparison matches, so no controller levels are drawn.
    EXPECT_FALSE(Draws(1, Look().Ghost));
    // Changing tank 2's Hmin to 33 makes the next comparison differ.
    ASSERT_NE(TypeInto(1, TankTableModel::ColHmin, QStringLiteral("33")), nullptr);
    Run(Ui().acIcCompare);
    ASSERT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(Heard(1), QStringLiteral("Резервуар 2: Hmin 33, Hmax 60, Авария 85; в контроллере: "
                                       "Hmin 20, Hmax 60, Авария 85"));
    EXPECT_TRUE(Draws(1, Look().Ghost));
    EXPECT_FALSE(Heard(0).contains(QStringLiteral("в контроллере"))) << "tank 1 is the same";
    EXPECT_FALSE(Draws(0, Look().Ghost));

    // A fresh read replaces the window's values, and the controller levels go.
    Run(Ui().acIcRead);
    EXPECT_EQ(Heard(1), QStringLiteral("Резервуар 2: Hmin 20, Hmax 60, Авария 85"));
    EXPECT_FALSE(Draws(1, Look().Ghost));
}

// The look before a write shows them too; a write that succeeds takes them away, since the
// controller then holds what the window shows.
TEST_F(TankGaugesTest, ShowsTheControllersLevelsBeforeAWriteAndDropsThemAfterIt) {
    Simulator simulator;
    MapComOne(simulator);
    Run(Ui().acIcRead);
    ASSERT_NE(TypeInto(1, TankTableModel::ColHmin, QStringLiteral("33")), nullptr);
    bool write = false;
    // With the answer false the write stops at its question, yet it has already fetched the
    // controller's levels; the second run answers true and writes.
    Window->WriteQuestion = [&](QWidget*, const QStringList&) { return write; };
    Run(Ui().acIcWrite);
    EXPECT_TRUE(Heard(1).endsWith(QStringLiteral("; в контроллере: Hmin 20, Hmax 60, Авария 85")))
        << Heard(1).toStdString();
    write = true;
    Run(Ui().acIcWrite);
    ASSERT_TRUE(Failures.Texts.isEmpty()) << Failures.Texts.join('\n').toStdString();
    EXPECT_EQ(Heard(1), QStringLiteral("Резервуар 2: Hmin 33, Hmax 60, Авария 85"));
    EXPECT_FALSE(Draws(1, Look().Ghost));
}

TEST_F(TankGaugesTest, ShowsWhatTheControllerKeptAfterAWriteWhoseReadBackDiffers) {
    // The simulator is started with a fault so the read-back differs; the single failure is the
    // write's report.
    Simulator simulator({"--fault", "stuck=39"}); // tank 2's alarm level stays 85
    MapComOne(simulator);
    Run(Ui().acIcRead);
    View().Tanks()->setData(View().Tanks()->index(1, TankTableModel::ColHhigh), 86);
    Run(Ui().acIcWrite);
    ASSERT_EQ(Failures.Texts.size(), 1);
    EXPECT_EQ(Heard(1), QStringLiteral("Резервуар 2: Hmin 20, Hmax 60, Авария 86; в контроллере: "
                                       "Hmin 20, Hmax 60, Авария 85"));
    EXPECT_TRUE(Draws(1, Look().Ghost));
    View().Clear();
    EXPECT_FALSE(Heard(1).contains(QStringLiteral("в контроллере")));
}

// WCAG's contrast of two colours, 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
    // Relative luminance after sRGB linearisation; the ratio is (L1 + 0.05) / (L2 + 0.05), so
    // white on black gives 1.05 / 0.05 = 21.
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

TEST(TankGaugeLookTest, EveryLineStandsOutOnLightAndDarkBackgrounds) {
    // Two light and two dark bases.
    for (const QColor background : {QColor(Qt::white), QColor(0xf0, 0xf0, 0xf0),
                                    QColor(0x1e, 0x1e, 0x1e), QColor(0x3c, 0x3c, 0x3c)}) {
        SCOPED_TRACE(background.name().toStdString());
        QPalette palette;
        palette.setColor(QPalette::Base, background);
        const TGaugeLook look = TGaugeLook::For(palette);
        // The gauge background is the palette's Base colour.
        EXPECT_EQ(look.Background, background);
        for (const QColor& line : {look.Line, look.Refused, look.Ghost, look.Disabled}) {
            EXPECT_GE(Contrast(line, background), 4.5) << line.name().toStdString();
        }
        // Disabled is left out here and is checked against its own band below.
        for (const QColor& line : {look.Line, look.Refused, look.Ghost}) {
            EXPECT_GE(Contrast(line, look.Band), 4.5) << line.name().toStdString();
        }
        EXPECT_GE(Contrast(look.Disabled, look.DisabledBand), 4.5);
    }
}

} // namespace
} // namespace dravik::test
