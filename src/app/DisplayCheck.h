#pragma once

#include <memory>
#include <optional>
#include <string>

class QApplication;

namespace dravik::app {

// Why the window cannot open here, said before Qt is started: the platform chosen (-platform,
// else QT_QPA_PLATFORM, else Qt's default) needs a display and the environment names none
// (neither DISPLAY nor WAYLAND_DISPLAY, nor -display). Nothing when it may try.
std::optional<std::string> MissingDisplay(int argc, char* argv[]);

// The application, made so that a platform plugin that cannot start (a display that refuses the
// connection, a missing plugin) ends the program with Qt's own message, one line of ours and
// status 1, not with Qt's abort. argc must outlive the application, as Qt requires.
std::unique_ptr<QApplication> StartApplication(int& argc, char* argv[]);

} // namespace dravik::app
