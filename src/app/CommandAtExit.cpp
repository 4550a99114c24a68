#include "app/CommandAtExit.h"

#include "base/Clock.h"
#include "platform/posix/base/FileSystem.h"
#include "platform/posix/link/SerialDevice.h"
#include "ui/UfmMain.h"

#include <cstdlib>

namespace dravik::app {
namespace {

ui::TfmMain* Window = nullptr;
bool Registered = false;

void FinishCommand() {
    if (Window != nullptr) {
        Window->AbandonCommand();
    }
}

} // namespace

TCommandAtExit::TCommandAtExit(ui::TfmMain& window) {
    Window = &window;
    if (!Registered) {
        // Objects made before the handler is registered are destroyed after it has run; the
        // command's thread still uses these three while it closes the port.
        CurrentClock();
        CurrentFileSystem();
        CurrentSerialDevice();
        Registered = std::atexit(FinishCommand) == 0;
    }
}

TCommandAtExit::~TCommandAtExit() {
    Window = nullptr;
}

} // namespace dravik::app
