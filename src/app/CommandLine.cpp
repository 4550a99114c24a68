/*
 * Answers the window's own options from argv without Qt. --help and --version are printed to
 * standard output and turned into an exit status before any display is needed, --from-menu is only
 * detected, and the start file is the first argument that is not an option.
 */
#include "app/CommandLine.h"

#include "base/MessageLanguage.h"
#include "base/Version.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace dravik::app {
namespace {

const char* const Usage =
    "Usage: dravik_conf [--from-menu] [Qt options] [FILE]\n"
    "Configures the tank-level controller over a serial line in a window; FILE, a\n"
    "configuration file (.cfg), is opened in it.\n"
    "  --from-menu  write the link logs to $XDG_STATE_HOME/dravik_conf (by default\n"
    "               ~/.local/state/dravik_conf) instead of the current directory\n"
    "  --help       print this text and exit\n"
    "  --version    print the version and exit\n"
    "Qt's own options, such as -platform NAME, are accepted too. See dravik_conf(1).\n";

const char* const RussianUsage =
    "Использование: dravik_conf [--from-menu] [параметры Qt] [ФАЙЛ]\n"
    "Настраивает в окне контроллер уровня в резервуарах по последовательной линии; ФАЙЛ,\n"
    "файл конфигурации (.cfg), открывается в нём.\n"
    "  --from-menu  писать журналы обмена в $XDG_STATE_HOME/dravik_conf (по умолчанию\n"
    "               ~/.local/state/dravik_conf), а не в текущий каталог\n"
    "  --help       вывести эту справку и выйти\n"
    "  --version    вывести версию и выйти\n"
    "Собственные параметры Qt, например -platform ИМЯ, тоже принимаются. См. dravik_conf(1).\n";

// Each argument after the program's name is compared whole, so --helpx matches nothing, while an
// option placed after -- still counts.
bool HasOption(int argc, char* argv[], std::string_view option) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == option) {
            return true;
        }
    }
    return false;
}

// Standard output may be closed or full: that is a failure too, said on standard error.
int Print(const std::string& text) {
    // fputs signals failure with a negative EOF. The flush makes a buffered write's error show up
    // here, where strerror can report it, rather than being lost at exit.
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) {
        return EXIT_SUCCESS;
    }
    std::fprintf(stderr, "dravik_conf: standard output: %s\n", std::strerror(errno));
    return EXIT_FAILURE;
}

} // namespace

std::optional<int> AnswerWithoutWindow(int argc, char* argv[]) {
    if (HasOption(argc, argv, "--help")) {
        // Checked before --version, so when both are given only the help is printed.
        return Print(InUserLanguage(Usage, RussianUsage));
    }
    if (HasOption(argc, argv, "--version")) {
        const std::string line = std::string("dravik_conf ") + ProgramVersion + "\n";
        return Print(line);
    }
    return std::nullopt;
}

bool StartedFromMenu(int argc, char* argv[]) {
    return HasOption(argc, argv, "--from-menu");
}

std::optional<std::string> FileToOpen(int argc, char* argv[]) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (optionsEnded || !argument.starts_with('-')) {
            return std::string(argument);
        }
    }
    return std::nullopt;
}

} // namespace dravik::app
