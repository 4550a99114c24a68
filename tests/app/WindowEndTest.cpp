// dravik_conf ended from outside, as a desktop or a terminal ends it: by a signal in the middle
// of a read, by a signal while it waits, by the loss of its display, and started with no display
// at all. A read in flight ends in order every time: the port closed with its closing lines, the
// link log block complete, the line free for the next user, its settings as they were.
#include "WindowProcess.h"
#include "base/Text.h"
#include "support/CliProcess.h"
#include "support/Files.h"
#include "support/OrdinaryOpen.h"
#include "support/Simulator.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// A controller that sends its answers a byte every 150 ms: the read's first answer takes about
// a second and its thresholds ten more, so a signal a second after the port opened finds the
// read in flight on any machine.
const std::vector<std::string> TrickledController = {"--fault", "trickle=150"};
constexpr std::chrono::milliseconds IntoTheRead(1000);

const std::map<std::string, std::string> Offscreen = {{"QT_QPA_PLATFORM", "offscreen"},
                                                      {"DRAVIK_CONF_READ_AT_START", "1"}};

// The line's settings as the next user of the device finds them.
std::optional<termios> LineSettings(const std::string& link) {
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    termios settings{};
    const bool read = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    return read ? std::optional(settings) : std::nullopt;
}

void ExpectSameSettings(const termios& before, const termios& after) {
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(before.c_cc), NCCS),
              std::string(reinterpret_cast<const char*>(after.c_cc), NCCS));
    EXPECT_EQ(cfgetispeed(&before), cfgetispeed(&after));
    EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));
}

// The read was cut off in flight and its block closed in order, as the last thing in the log.
void ExpectReadEndedInOrder() {
    const std::string log = ReadBytes("port1.log");
    const size_t interrupted = log.find(Cp1251("  i Прервано пользователем\r\n"));
    const size_t closed = log.find(Cp1251("  i COM1 закрыт\r\n"));
    ASSERT_NE(interrupted, std::string::npos) << log;
    EXPECT_LT(interrupted, closed) << log;
    EXPECT_EQ(log.find(Cp1251("закрыт(")), std::string::npos) << log;
    const size_t finished = log.find(Cp1251("  i Завершено\r\n"));
    EXPECT_LT(closed, finished) << log;
    EXPECT_TRUE(log.ends_with("   " + std::string(30, '*') + "\r\n")) << log;
}

class WindowEndTest : public ::testing::Test {
protected:
    TempDir Dir;
};

TEST_F(WindowEndTest, ASignalEndsARunningReadInOrderWithItsOwnStatus) {
    struct Case {
        int signal;
        int status;
    };
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        SCOPED_TRACE("signal " + std::to_string(c.signal));
        // A simulator of its own: the rest of a cut-off answer would spoil the next read.
        const Simulator sim(TrickledController);
        const std::optional<termios> before = LineSettings(sim.Link());
        ASSERT_TRUE(before);
        std::remove("port1.log");
        const pid_t window = WindowProcess(sim.Link()).Start(Offscreen);
        ASSERT_TRUE(AwaitInFile("port1.log", Cp1251("COM1 подключен")));
        std::this_thread::sleep_for(IntoTheRead);
        ::kill(window, c.signal);
        EXPECT_EQ(AwaitExit(window), c.status) << ReadBytes("conf.err");
        ExpectReadEndedInOrder();
        EXPECT_EQ(OpenAsOrdinaryUser(sim.Link()), 0);
        const std::optional<termios> after = LineSettings(sim.Link());
        ASSERT_TRUE(after);
        ExpectSameSettings(*before, *after);
    }
}

// With the read done the window only waits; a signal quits it at once, with no question.
TEST_F(WindowEndTest, ASignalEndsAnIdleWindowWithItsOwnStatus) {
    const Simulator sim;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        std::remove("port1.log");
        const pid_t window = WindowProcess(sim.Link()).Start(Offscreen);
        ASSERT_TRUE(AwaitInFile("port1.log", Cp1251("Завершено")));
        ::kill(window, signal);
        EXPECT_EQ(AwaitExit(window), 128 + signal) << ReadBytes("conf.err");
        EXPECT_EQ(OpenAsOrdinaryUser(sim.Link()), 0);
    }
}

// An X server of its own on a free display, for the life of the object; Ready() once it
// listens. The server's own tool, as scripts/screenshot.sh uses it.
class XServer {
public:
    static bool Installed() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

    XServer() {
        Pid = ::fork();
        if (Pid == 0) {
            ::freopen("xvfb.out", "w", stdout);
            ::freopen("xvfb.err", "w", stderr);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "1", "-nolisten", "tcp", nullptr);
            ::_exit(127);
        }
    }
    ~XServer() { Kill(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Its display once it has said the number, as DISPLAY names it.
    std::optional<std::string> Ready() const {
        std::string number;
        if (!AwaitUntil([&] {
                number = ReadBytes("xvfb.out");
                return number.ends_with('\n');
            })) {
            return std::nullopt;
        }
        return ":" + number.substr(0, number.size() - 1);
    }

    // As a crash of the server: every client's connection breaks at once.
    void Kill() {
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
            Pid = -1;
        }
    }

private:
    pid_t Pid = -1;
};

TEST_F(WindowEndTest, TheLossOfTheDisplayEndsARunningReadInOrder) {
    if (!XServer::Installed()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    }
#ifdef __SANITIZE_ADDRESS__
    // Run beside the rest of the sanitized suite, the window did not reach its port within a
    // minute on a fresh X server, though it does when run alone; the plain build covers it.
    GTEST_SKIP() << "the sanitized window is too slow on X beside the suite";
#endif
    XServer server;
    const std::optional<std::string> display = server.Ready();
    ASSERT_TRUE(display) << ReadBytes("xvfb.err");
    const Simulator sim(TrickledController);
    const pid_t window = WindowProcess(sim.Link())
                             .Start({{"QT_QPA_PLATFORM", "xcb"},
                                     {"DISPLAY", *display},
                                     {"WAYLAND_DISPLAY", ""},
                                     {"DRAVIK_CONF_READ_AT_START", "1"}});
    ASSERT_TRUE(AwaitInFile("port1.log", Cp1251("COM1 подключен")));
    std::this_thread::sleep_for(IntoTheRead);
    server.Kill();
    // Qt's X11 plugin ends the program with status 1 when its connection breaks.
    EXPECT_EQ(AwaitExit(window), 1) << ReadBytes("conf.err");
    ExpectReadEndedInOrder();
    EXPECT_EQ(OpenAsOrdinaryUser(sim.Link()), 0);
}

TEST_F(WindowEndTest, WithoutADisplayItSaysSoAndFails) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
    };
    const std::map<std::string, std::string> none = {
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    const auto with = [&](const char* name, const char* value) {
        std::map<std::string, std::string> environment = none;
        environment[name] = value;
        return environment;
    };
    const Case cases[] = {
        {"nothing set", none, {}},
        {"X11 chosen", with("QT_QPA_PLATFORM", "xcb"), {}},
        {"Wayland chosen", with("QT_QPA_PLATFORM", "wayland"), {}},
        {"X11 on the command line", none, {"-platform", "xcb"}},
        // No server listens there: Qt's plugin cannot connect and Qt gives up.
        {"an unreachable display", with("DISPLAY", ":4093"), {"-platform", "xcb"}},
    };
    const Simulator sim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t window = WindowProcess(sim.Link()).Start(c.environment, c.arguments);
        EXPECT_EQ(AwaitExit(window), 1);
        const std::string err = ReadBytes("conf.err");
        EXPECT_NE(err.find("dravik_conf: "), std::string::npos) << err;
        EXPECT_NE(err.find("display"), std::string::npos) << err;
    }
}

} // namespace
} // namespace dravik::test
