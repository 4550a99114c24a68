#include "ui/SizedFilesIcon.h"

#include <algorithm>
#include <utility>

#include <QIconEngine>
#include <QPainter>

namespace dravik::ui {
namespace {

// Qt's own engine decodes every file it is given at once, up to the largest, however small the
// icon is drawn. This one hands Qt's engine a file only when a size that needs it is asked for.
class TSizedFilesIconEngine : public QIconEngine {
public:
    TSizedFilesIconEngine(QString fileFormat, QList<int> sides)
        : FileFormat(std::move(fileFormat)), Sides(std::move(sides)) {}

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
        for (const int side : Sides) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new TSizedFilesIconEngine(*this); }

    QString key() const override { return QStringLiteral("TSizedFilesIconEngine"); }

private:
    // Qt's own choice among all the files: the smallest side at least as large as asked, else
    // the largest. Among the files decoded so far, which hold this one, Qt then chooses the same.
    int SideFor(const QSize& size) const {
        const int asked = std::max(size.width(), size.height());
        const auto large =
            std::find_if(Sides.begin(), Sides.end(), [asked](int side) { return side >= asked; });
        return large != Sides.end() ? *large : Sides.back();
    }

    // Qt's own icon of the files decoded so far: it scales and greys them for the mode.
    const QIcon& Decoded(const QSize& size) {
        const int side = SideFor(size);
        if (!Added.contains(side)) {
            Files.addFile(FileFormat.arg(side), QSize(side, side));
            Added.append(side);
        }
        return Files;
    }

    QString FileFormat;
    QList<int> Sides;
    QIcon Files;
    QList<int> Added;
};

} // namespace

QIcon SizedFilesIcon(const QString& fileFormat, const QList<int>& sides) {
    return QIcon(new TSizedFilesIconEngine(fileFormat, sides));
}

} // namespace dravik::ui
