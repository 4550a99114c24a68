#include "app/DisplayCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <QApplication>

namespace dravik::app {
namespace {

const char* const NoDisplay =
    "no display: neither DISPLAY nor WAYLAND_DISPLAY is set, and the window needs one "
    "(dravik_cli works without)";
const char* const PlatformFailed = "dravik_conf: the window cannot open: Qt could not start its "
                                   "platform plugin (is the display reachable?)\n";
const char* const PlatformVariable = "QT_QPA_PLATFORM";
constexpr char PlatformSeparator = ';'; // Qt tries the names of a list in turn
constexpr char OptionsMark = ':';       // "xcb:option" passes options to the plugin

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt takes its options with one dash or two.
bool IsQtOption(std::string_view argument, std::string_view name) {
    if (argument.starts_with("--")) {
        argument.remove_prefix(1);
    }
    return argument.size() == name.size() + 1 && argument[0] == '-' && argument.substr(1) == name;
}

// The value of a Qt option given on the command line; empty when it is not.
std::string QtOption(int argc, char* argv[], std::string_view name) {
    std::string value;
    for (int i = 1; i + 1 < argc; ++i) {
        if (IsQtOption(argv[i], name)) {
            value = argv[i + 1];
        }
    }
    return value;
}

// Qt's default on Linux and the two desktop platforms talk to a display server.
bool NeedsDisplay(std::string_view name) {
    name = name.substr(0, name.find(OptionsMark));
    return name.empty() || name.starts_with("xcb") || name.starts_with("wayland");
}

// A list needs a display only when every name in it does.
bool PlatformNeedsDisplay(std::string_view platforms) {
    for (;;) {
        const size_t separator = platforms.find(PlatformSeparator);
        if (!NeedsDisplay(platforms.substr(0, separator))) {
            return false;
        }
        if (separator == std::string_view::npos) {
            return true;
        }
        platforms.remove_prefix(separator + 1);
    }
}

std::string ChosenPlatform(int argc, char* argv[]) {
    std::string given = QtOption(argc, argv, "platform");
    if (!given.empty()) {
        return given;
    }
    const char* variable = std::getenv(PlatformVariable);
    return variable != nullptr ? variable : "";
}

QtMessageHandler QtsHandler = nullptr;

// Qt says a fatal message, then aborts when the handler returns: this one does not return.
void EndOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QtsHandler(type, context, message);
    if (type == QtFatalMsg) {
        std::fputs(PlatformFailed, stderr);
        // Nothing is open yet, and the half-made application must not be torn down by exit.
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace

std::optional<std::string> MissingDisplay(int argc, char* argv[]) {
    const bool named =
        IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || !QtOption(argc, argv, "display").empty();
    if (named || !PlatformNeedsDisplay(ChosenPlatform(argc, argv))) {
        return std::nullopt;
    }
    return NoDisplay;
}

std::unique_ptr<QApplication> StartApplication(int& argc, char* argv[]) {
    QtsHandler = qInstallMessageHandler(EndOnFatal);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(QtsHandler);
    return application;
}

} // namespace dravik::app
