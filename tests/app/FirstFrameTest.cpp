#include "app/FirstFrame.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace dravik::test {
namespace {

constexpr const char* Variable = "DRAVIK_CONF_FIRST_FRAME_FD";

// What the pipe holds now, without waiting, and "<closed>" once the writer has closed it.
std::string Drain(int fd) {
    std::string got;
    char buffer[64];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        got.append(buffer, static_cast<size_t>(n));
    }
    return n == 0 ? got + "<closed>" : got;
}

// The benchmark's hook: one line once the first paint is done, then the descriptor is closed;
// nothing at all without the variable or with one that names no descriptor.
TEST(FirstFrame, TellsTheFirstPaintOnceThroughTheDescriptorNamed) {
    struct Case {
        const char* Value; // nullptr: not set
        bool Told;
    };
    for (const Case& c : {Case{"", true}, Case{nullptr, false}, Case{"three", false}}) {
        int fds[2] = {-1, -1};
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        const std::string value = c.Value == nullptr ? std::string()
                                  : *c.Value == '\0' ? std::to_string(fds[1])
                                                     : std::string(c.Value);
        SCOPED_TRACE(c.Value == nullptr ? "unset" : value);
        if (c.Value == nullptr) {
            ::unsetenv(Variable);
        } else {
            ::setenv(Variable, value.c_str(), 1);
        }
        {
            QWidget window;
            app::ReportFirstFrameWhenAsked(window);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            if (c.Told) {
                std::string got;
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    got += Drain(fds[0]);
                    return got.find("<closed>") != std::string::npos;
                }));
                EXPECT_EQ(got, "first frame\n<closed>");
            } else {
                window.update();
                QTest::qWait(0);
                EXPECT_EQ(Drain(fds[0]), "");
                EXPECT_EQ(::close(fds[1]), 0) << "the descriptor is left alone";
            }
        }
        ::unsetenv(Variable);
        ::close(fds[0]);
    }
}

} // namespace
} // namespace dravik::test
