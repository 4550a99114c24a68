/*
 * Starts a read when the environment asks for one, by triggering the window's read action.
 */
#include "app/ReadAtStart.h"

#include "ui/UfmMain.h"

#include <cstdlib>
#include <string_view>

#include <QAction>
#include <QTimer>

namespace dravik::app {
namespace {

const char* const ReadAtStartVariable = "DRAVIK_CONF_READ_AT_START";

} // namespace

void ReadAtStartWhenAsked(ui::TfmMain& window) {
    const char* value = std::getenv(ReadAtStartVariable);
    if (value != nullptr && std::string_view(value) == "1") {
        // A zero timer fires once the event loop runs, so the read starts after the window is
        // shown.
        QTimer::singleShot(0, window.Controls().acIcRead, &QAction::trigger);
    }
}

} // namespace dravik::app
