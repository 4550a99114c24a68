#include "ui/UiLook.h"

#include "ui/StyleIcon.h"

#include <QFontDatabase>

namespace dravik::ui {
namespace {

constexpr int FontPoints = 8;
const QString PreferredFamily = QStringLiteral("Tahoma");

} // namespace

QFont UiFont() {
    QFont font = QFontDatabase::families().contains(PreferredFamily)
                     ? QFont(PreferredFamily)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(FontPoints);
    return font;
}

// QIcon::fromTheme(name, fallback)'s own test, with the fallback made only when it is used.
QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap fallback) {
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        return StyleIcon(fallback);
    }
    return icon;
}

} // namespace dravik::ui
