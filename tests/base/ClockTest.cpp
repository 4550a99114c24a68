// The system's clock: ticks that never go back and count a sleep, and a plausible local time.
#include "base/Clock.h"

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

TEST(SystemClock, TicksForwardOverASleep) {
    Clock& clock = SystemClock();
    constexpr uint32_t Pause = 50;
    constexpr uint32_t TimerStep = 16; // Windows's ticks move in steps of its timer
    constexpr uint32_t Minute = 60000; // far more than any wait here; a step back is far more
    const uint32_t start = clock.TickCount();
    uint32_t previous = start;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t now = clock.TickCount();
        ASSERT_LT(now - previous, Minute) << "the counter went back"; // a wrap counts on
        previous = now;
    }
    clock.Sleep(Pause);
    const uint32_t slept = clock.TickCount() - start;
    EXPECT_GE(slept, Pause - TimerStep);
    EXPECT_LT(slept, Minute);
}

TEST(SystemClock, TellsAPlausibleLocalTime) {
    const LocalTime now = SystemClock().Now();
    EXPECT_GE(now.Year, 2024);
    EXPECT_TRUE(now.Month >= 1 && now.Month <= 12) << now.Month;
    EXPECT_TRUE(now.Day >= 1 && now.Day <= 31) << now.Day;
    EXPECT_TRUE(now.Hour >= 0 && now.Hour <= 23) << now.Hour;
    EXPECT_TRUE(now.Minute >= 0 && now.Minute <= 59) << now.Minute;
    EXPECT_TRUE(now.Second >= 0 && now.Second <= 60) << now.Second;
    EXPECT_TRUE(now.Millisecond >= 0 && now.Millisecond <= 999) << now.Millisecond;
}

} // namespace
} // namespace dravik::test
