/*
 * Checks that ui::ThemeIcon draws the same picture as QIcon::fromTheme with a style fallback. It
 * builds an icon theme in a temporary folder that holds one red icon and points Qt's process-wide
 * theme search path and theme name at it. It then renders both icons to 24-pixel ARGB images and
 * compares them. The previous theme settings are saved first and restored after the cases.
 */
#include "ui/UiLook.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// The one size used both by the theme's fixed icon directory and by the rendered pixmaps, so the
// theme icon is drawn at its own size and not rescaled.
constexpr int Side = 24;

QImage Drawn(const QIcon& icon) {
    return icon.pixmap(QSize(Side, Side)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// An action's icon is the theme's when the theme has it, else the style's: the same icons as
// QIcon::fromTheme(name, fallback) gives, with the fallback made only when it is used.
TEST(ThemeIcon, IsTheThemesIconElseTheStylesAsQtWouldChoose) {
    const TTempFolder themes;
    const std::filesystem::path theme = std::filesystem::path(themes.Path) / "dravik-test";
    std::filesystem::create_directories(theme / "24x24/actions");
    std::ofstream(theme / "index.theme")
        << "[Icon Theme]\nName=dravik-test\nDirectories=24x24/actions\n\n"
           "[24x24/actions]\nSize=24\nType=Fixed\n";
    QImage red(Side, Side, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // Solid red identifies a picture as coming from the test theme, because the centre pixel is
    // later checked against it.
    ASSERT_TRUE(red.save(QString::fromStdString((theme / "24x24/actions/go-down.png").string())));
    // Theme paths and name are global to the process, so they are kept here and restored after the
    // loop for the tests that follow.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString(themes.Path)});
    QIcon::setThemeName(QStringLiteral("dravik-test"));

    struct Case {
        const char* Name;
        QStyle::StandardPixmap Fallback;
        bool FromTheme;
    };
    for (const Case& c : {Case{"go-down", QStyle::SP_ArrowDown, true},
                          Case{"dravik-not-in-any-theme", QStyle::SP_ArrowUp, false}}) {
        SCOPED_TRACE(c.Name);
        const QString icon = QString::fromLatin1(c.Name);
        const QImage expected =
            Drawn(QIcon::fromTheme(icon, QApplication::style()->standardIcon(c.Fallback)));
        EXPECT_EQ(Drawn(ui::ThemeIcon(icon, c.Fallback)), expected);
        // Stops both images from matching for the wrong reason: the first case must really come
        // from the theme, with a red centre, and the second from the style.
        EXPECT_EQ(expected.pixelColor(Side / 2, Side / 2) == QColor(Qt::red), c.FromTheme);
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(name);
}

} // namespace
} // namespace dravik::test
