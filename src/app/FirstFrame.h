#pragma once

class QWidget;

namespace dravik::app {

// With DRAVIK_CONF_FIRST_FRAME_FD=N in its environment the program writes one line to the open
// file descriptor N once the window's first paint has been handled, then closes it. A hook for
// the benchmark of the start, which measures from outside the process, from its start to its
// first frame; a user has no use for it, so no option shows it. The benchmark's empty Qt window
// watches its window with the same code.
void ReportFirstFrameWhenAsked(QWidget& window);

} // namespace dravik::app
