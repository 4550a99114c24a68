#pragma once

namespace dravik::ui {
class TfmMain;
}

namespace dravik::app {

// With DRAVIK_CONF_READ_AT_START=1 in its environment the window starts a read (F5) as soon as
// its event loop runs. A hook for tests that start the real program and need a command in
// flight; a user has no use for it, so no option shows it.
void ReadAtStartWhenAsked(ui::TfmMain& window);

} // namespace dravik::app
