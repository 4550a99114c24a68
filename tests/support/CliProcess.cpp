/*
 * Runs dravik_cli for tests, either to its end through the shell with redirections or in the
 * background through fork and exec, and waits for conditions by polling. AwaitUntil is the one
 * wait loop: AwaitExit polls waitpid without blocking and AwaitInFile rereads a file, both bounded
 * by ChildDeadlineMs. Cli and StartCli both put standard error in cli.err of the current
 * directory, so a test reads it from the directory it ran them in.
 */
#include "support/CliProcess.h"

#include "support/Files.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dravik::test {
namespace {

// The pause between two checks: with ChildDeadlineMs at 60000 a wait asks done() at most about
// 3000 times, and a met condition is seen within about 20 ms.
constexpr std::chrono::milliseconds Step(20);

} // namespace

std::string CliProgram() {
    return std::string(DRAVIK_BIN_DIR) + "/dravik_cli";
}

CliRun Cli(const std::string& arguments, const std::string& input, const std::string& output,
           const std::string& prefix) {
    // An absolute path, read back after the run; the shell's redirection overwrites what an
    // earlier run left there.
    const std::string err = std::filesystem::current_path() / "cli.err";
    const std::string command =
        prefix + CliProgram() + " " + arguments + " <" + input + " >" + output + " 2>" + err;
    const int raw = std::system(command.c_str());
    const std::string out = output.starts_with("/dev/") ? std::string() : ReadBytes(output);
    // std::system returns a wait status: a normal exit gives its code, a death by a signal gives
    // -1, as in AwaitExit.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out, ReadBytes(err)};
}

bool AwaitUntil(const std::function<bool()>& done) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ChildDeadlineMs);
    // done() is asked before the deadline is looked at, so a condition that already holds returns
    // true without any sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(Step);
    }
    return true;
}

pid_t StartCli(const std::vector<std::string>& arguments) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::freopen("cli.out", "w", stdout);
        ::freopen("cli.err", "w", stderr);
        const std::string program = std::string(DRAVIK_BIN_DIR) + "/dravik_cli";
        // argv[0] is the program path, and the list ends with the null pointer execv needs; 127 is
        // left as the status when the exec fails.
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

int AwaitExit(pid_t pid) {
    int raw = 0;
    // WNOHANG keeps each check from blocking: waitpid returns pid only once the child has ended.
    // On timeout the child is killed and then reaped with a blocking wait, so no zombie stays
    // behind.
    if (!AwaitUntil([&] { return ::waitpid(pid, &raw, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool AwaitInFile(const std::string& path, const std::string& text) {
    return AwaitUntil([&] { return ReadBytes(path).find(text) != std::string::npos; });
}

} // namespace dravik::test
