// The window's start on Qt's offscreen platform, measured from outside as a user meets it: the
// real dravik_conf, from the fork of its process to its first painted frame (told by the
// program's own first-frame hook, DRAVIK_CONF_FIRST_FRAME_FD), and its resident memory at rest
// after that, beside an empty Qt main window (its own program, started the same way) in the same
// run, and beside that window showing one line of text: what any window with text pays first.
#include "ResultTable.h"
#include "Samples.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace dravik;
using namespace dravik::bench;
using Clock = std::chrono::steady_clock;

constexpr int DefaultRuns = 5;
constexpr int RestMs = 500;            // after the first frame, before the memory is read
constexpr int FrameDeadlineMs = 60000; // a start that takes longer has failed
constexpr double KiBPerMiB = 1024;
constexpr double GoalRatio = 2; // the window's first frame within twice the empty window's
constexpr const char* FrameVariable = "DRAVIK_CONF_FIRST_FRAME_FD";
constexpr int ExecFailed = 127;

struct TStart {
    double Ms = 0;
    double MiB = 0;
};

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Waits for the program's line on the pipe: true once it came.
bool FrameTold(int fd) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, FrameDeadlineMs) != 1) {
        return false;
    }
    char line[64];
    return ::read(fd, line, sizeof line) > 0;
}

// One start of the program in the current folder, with its one argument if any; ended by SIGTERM
// once its memory is read.
TStart StartOnce(const std::string& program, const char* argument = nullptr) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const Clock::time_point fork = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // The write end stays open across exec, under a number the variable names.
        const int told = ::dup(fds[1]);
        ::setenv(FrameVariable, std::to_string(told).c_str(), 1);
        std::freopen("/dev/null", "w", stderr);
        ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
        ::_exit(ExecFailed);
    }
    ::close(fds[1]);
    const bool told = FrameTold(fds[0]);
    TStart start;
    start.Ms = std::chrono::duration<double, std::milli>(Clock::now() - fork).count();
    ::close(fds[0]);
    if (told) {
        std::this_thread::sleep_for(std::chrono::milliseconds(RestMs));
        start.MiB = static_cast<double>(ResidentKiB(pid)) / KiBPerMiB;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!told) {
        throw std::runtime_error(program + " drew no frame");
    }
    return start;
}

struct TStarts {
    TSamples Ms;
    TSamples MiB;
};

std::string MiB(double value) {
    return Fixed(value, 1) + " MiB";
}

void Report(int runs) {
    // Both on the offscreen platform, so that no display is needed and none is measured.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const test::TempDir dir; // the current folder: the link logs, the settings, the history
    ::setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
    // A copy of the program, so that its settings file beside it is the benchmark's own.
    const std::string window = dir.File("dravik_conf");
    std::filesystem::copy_file(std::string(DRAVIK_BIN_DIR) + "/dravik_conf", window);
    const std::string empty = std::string(DRAVIK_BIN_DIR) + "/bench_empty_window";
    StartOnce(window); // untimed: both programs' files into the page cache
    StartOnce(empty);
    TStarts program, reference;
    TSamples textMs;
    for (int i = 0; i < runs; ++i) { // in turn, so that the machine's load meets all alike
        const TStart w = StartOnce(window);
        const TStart e = StartOnce(empty);
        program.Ms.Add(w.Ms);
        program.MiB.Add(w.MiB);
        reference.Ms.Add(e.Ms);
        reference.MiB.Add(e.MiB);
        textMs.Add(StartOnce(empty, "--text").Ms);
    }
    const double ratio = program.Ms.Median() / reference.Ms.Median();
    PrintRow({"6",
              "window: `dravik_conf` from the fork of its process to its first painted frame "
              "(offscreen)",
              Milliseconds(program.Ms.Median()), MillisecondRange(program.Ms),
              Milliseconds(reference.Ms.Median()) + " for an empty Qt main window (" +
                  MillisecondRange(reference.Ms) + ")",
              Fixed(ratio, 3) + " × empty window",
              Goal("≤ " + Fixed(GoalRatio, 0) + " × empty window", ratio <= GoalRatio)});
    PrintRow({"6",
              "window: `dravik_conf`'s first frame beside the empty window showing one line of "
              "text (the desktop's fonts found, one line shaped and drawn)",
              Milliseconds(program.Ms.Median()), MillisecondRange(program.Ms),
              Milliseconds(textMs.Median()) + " for the window with one line (" +
                  MillisecondRange(textMs) + "), " +
                  Milliseconds(textMs.Median() - reference.Ms.Median()) +
                  " more than the empty one",
              Fixed(program.Ms.Median() / textMs.Median(), 3) + " × window with text", "none set"});
    PrintRow(
        {"6",
         "window: resident memory at rest, " + std::to_string(RestMs) +
             " ms after the first frame (the traffic window not built until opened)",
         MiB(program.MiB.Median()), Fixed(program.MiB.Min(), 1) + " … " + MiB(program.MiB.Max()),
         MiB(reference.MiB.Median()) + " for an empty Qt main window",
         Fixed(program.MiB.Median() / reference.MiB.Median(), 3) + " × empty window", "none set"});
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : DefaultRuns;
    try {
        Report(runs > 0 ? runs : DefaultRuns);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_window: %s\n", e.what());
        return 1;
    }
    return 0;
}
