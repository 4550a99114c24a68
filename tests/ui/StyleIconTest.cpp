#include "ui/StyleIcon.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace dravik::test {
namespace {

QImage Drawn(const QIcon& icon, const QSize& size, QIcon::Mode mode) {
    return icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The toolbar's fallbacks, read a size at a time, draw exactly as the style's own icons at every
// size and in every mode: the same files, the same choice among them, the same scaling and
// greying. A Qt that moves or changes its images fails here, not on the user's screen.
TEST(StyleIcon, DrawsAsTheStylesOwnIcon) {
    ASSERT_TRUE(QIcon::themeName().isEmpty()) << "the style's images are used with no theme only";
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ArrowDown, QStyle::SP_ArrowUp, QStyle::SP_FileDialogContentsView,
          QStyle::SP_DriveNetIcon, QStyle::SP_DialogSaveButton, QStyle::SP_DialogOpenButton,
          QStyle::SP_FileDialogDetailedView, QStyle::SP_BrowserReload, QStyle::SP_DialogHelpButton,
          QStyle::SP_TrashIcon}) {
        SCOPED_TRACE(which);
        const QIcon styles = QApplication::style()->standardIcon(which);
        const QIcon ours = ui::StyleIcon(which);
        EXPECT_EQ(ours.availableSizes(), styles.availableSizes());
        for (const int side : {12, 16, 20, 24, 32, 48, 200}) {
            const QSize size(side, side);
            SCOPED_TRACE(side);
            EXPECT_EQ(ours.actualSize(size), styles.actualSize(size));
            for (const QIcon::Mode mode :
                 {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                SCOPED_TRACE(mode);
                EXPECT_EQ(Drawn(ours, size, mode), Drawn(styles, size, mode));
            }
        }
    }
}

} // namespace
} // namespace dravik::test
