#include "app/ProgramIcon.h"

#include "ui/SizedFilesIcon.h"

namespace dravik::app {

// Each size decoded only when a size near it is first asked for: the offscreen and Wayland
// platforms ask for none (a Wayland desktop finds the icon by the desktop file's name), X11 for
// each when the window is shown.
QIcon ProgramIcon() {
    return ui::SizedFilesIcon(QStringLiteral(":/icons/%1x%1/apps/dravik_conf.png"),
                              {16, 24, 32, 48, 64, 128, 256});
}

} // namespace dravik::app
