#include "app/ProgramIcon.h"

#include <algorithm>
#include <array>

#include <QIconEngine>
#include <QPainter>

namespace dravik::app {
namespace {

constexpr std::array IconSides = {16, 24, 32, 48, 64, 128, 256};

QString IconFile(int side) {
    return QStringLiteral(":/icons/%1x%1/apps/dravik_conf.png").arg(side);
}

// The compiled-in sizes, each decoded only when a size near it is first asked for. Qt's own
// engine decodes every file it is given at once: seven PNG files up to 256 × 256 at every start,
// where the offscreen and Wayland platforms ask for none (a Wayland desktop finds the icon by the
// desktop file's name) and X11 asks for each, when the window is shown.
class TProgramIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QSize pixels = rect.size() * painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(pixels, mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Decoded(size).pixmap(size, 1.0, mode, state); // size is in pixels already
    }

    // As Qt's own engine: the size of the file chosen, made smaller to fit, never larger.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = SideFor(size);
        QSize actual(side, side);
        if (side > size.width() || side > size.height()) {
            actual.scale(size, Qt::KeepAspectRatio);
        }
        return actual;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : IconSides) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new TProgramIconEngine(*this); }

    QString key() const override { return QStringLiteral("TProgramIconEngine"); }

private:
    // The smallest side at least as large as asked, else the largest.
    static int SideFor(const QSize& size) {
        const int asked = std::max(size.width(), size.height());
        for (const int side : IconSides) {
            if (side >= asked) {
                return side;
            }
        }
        return IconSides.back();
    }

    // Qt's own icon of the sizes decoded so far: it scales and greys them for the mode.
    const QIcon& Decoded(const QSize& size) {
        const int side = SideFor(size);
        if (!Added.contains(side)) {
            Files.addFile(IconFile(side), QSize(side, side));
            Added.append(side);
        }
        return Files;
    }

    QIcon Files;
    QList<int> Added;
};

} // namespace

QIcon ProgramIcon() {
    return QIcon(new TProgramIconEngine);
}

} // namespace dravik::app
