#pragma once

namespace dravik::ui {
class TfmMain;
}

namespace dravik::app {

// While the object lives, an exit of the process from beneath the event loop (Qt's X11 plugin
// calls exit when the display's connection breaks) first cancels the window's running command
// and waits until it has closed its port and its link log block. An abort or _exit runs nothing
// and is not covered. One object at a time.
class TCommandAtExit {
public:
    explicit TCommandAtExit(ui::TfmMain& window);
    ~TCommandAtExit();
    TCommandAtExit(const TCommandAtExit&) = delete;
    TCommandAtExit& operator=(const TCommandAtExit&) = delete;
};

} // namespace dravik::app
