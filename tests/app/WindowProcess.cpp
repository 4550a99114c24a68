/*
 * Sets up and launches a private copy of dravik_conf for the app tests. The constructor copies the
 * built program into the current directory and writes its settings file. Start forks, sends the
 * child's output to files, changes its environment and runs that copy, handing the child's pid to
 * the caller.
 */
#include "WindowProcess.h"

#include "support/Files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace dravik::test {

WindowProcess::WindowProcess(const std::string& link)
    : Program(std::filesystem::current_path() / "dravik_conf") {
    std::filesystem::copy_file(std::string(DRAVIK_BIN_DIR) + "/dravik_conf", Program,
                               std::filesystem::copy_options::overwrite_existing);
    // The settings file is named after the copy with ".ini" added, so it sits beside the copy and
    // points COM1 at the given link.
    WriteBytes(Program + ".ini", "[ports]\r\ncom1=" + link + "\r\n");
}

pid_t WindowProcess::Start(const std::map<std::string, std::string>& environment,
                           const std::vector<std::string>& arguments) const {
    const std::string state = std::filesystem::current_path() / "state";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::freopen("conf.out", "w", stdout);
        ::freopen("conf.err", "w", stderr);
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        for (const auto& [name, value] : environment) {
            // An empty value removes the variable. For example, DISPLAY="" leaves the child with
            // no inherited display at all.
            if (value.empty()) {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> argv = {const_cast<char*>(Program.c_str())};
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(Program.c_str(), argv.data());
        ::_exit(127);
    }
    // If fork fails this is -1.
    return pid;
}

} // namespace dravik::test
