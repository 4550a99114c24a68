#include "ui/StyleIcon.h"

#include "ui/SizedFilesIcon.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QFile>

namespace dravik::ui {
namespace {

// The files of Qt's Fusion style for the toolbar's standard icons, with no icon theme: the
// style gives each icon these sizes of its images and decodes all of them at once, up to
// 128 × 128 for a 24-pixel button. The tests hold this table to the style's own icons.
struct TStyleFiles {
    QStyle::StandardPixmap Which{};
    const char* Stem = nullptr;
    QList<int> Sides;
};

const QString StyleImages = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");

const std::array<TStyleFiles, 9>& StyleFiles() {
    static const std::array<TStyleFiles, 9> files{{
        {QStyle::SP_ArrowDown, "down", {16, 32, 128}},
        {QStyle::SP_ArrowUp, "up", {16, 32, 128}},
        {QStyle::SP_FileDialogContentsView, "filecontents", {16, 32, 128}},
        {QStyle::SP_DriveNetIcon, "networkdrive", {16}},
        {QStyle::SP_DialogSaveButton, "standardbutton-save", {16, 32, 128}},
        {QStyle::SP_DialogOpenButton, "standardbutton-open", {16, 32, 128}},
        {QStyle::SP_FileDialogDetailedView, "viewdetailed", {16, 32, 128}},
        {QStyle::SP_BrowserReload, "refresh", {24, 32}},
        {QStyle::SP_DialogHelpButton, "standardbutton-help", {16, 32, 128}},
    }};
    return files;
}

// The file of each side: "%1" stands for the side.
QString FileFormat(const TStyleFiles& files) {
    return StyleImages + QString::fromLatin1(files.Stem) + QStringLiteral("-%1.png");
}

// The style's icon is these files only under Fusion with no icon theme: a theme or another
// style gives icons of its own, and another Qt may keep its images elsewhere.
const TStyleFiles* FilesOf(QStyle::StandardPixmap which) {
    if (QApplication::style()->name() != QLatin1String("fusion") || !QIcon::themeName().isEmpty()) {
        return nullptr;
    }
    const auto& files = StyleFiles();
    const auto found = std::find_if(files.begin(), files.end(),
                                    [which](const TStyleFiles& f) { return f.Which == which; });
    if (found == files.end()) {
        return nullptr;
    }
    for (const int side : found->Sides) {
        if (!QFile::exists(FileFormat(*found).arg(side))) {
            return nullptr;
        }
    }
    return &*found;
}

} // namespace

QIcon StyleIcon(QStyle::StandardPixmap which) {
    if (const TStyleFiles* files = FilesOf(which)) {
        return SizedFilesIcon(FileFormat(*files), files->Sides);
    }
    return QApplication::style()->standardIcon(which);
}

} // namespace dravik::ui
