/*
 * Passes the start file, when there is one, to the window, decoded from the locale's 8-bit
 * encoding.
 */
#include "app/FileAtStart.h"

#include "app/CommandLine.h"
#include "ui/UfmMain.h"

#include <QString>

namespace dravik::app {

void OpenFileAtStart(ui::TfmMain& window, int argc, char* argv[]) {
    if (const auto file = FileToOpen(argc, argv)) {
        window.OpenFile(QString::fromLocal8Bit(file->c_str()));
    }
}

} // namespace dravik::app
