/*
 * Gives the program its Clock through one function-local TSystemClock. The clock offers a
 * millisecond tick from the monotonic clock, the local wall-clock time split into fields with
 * milliseconds, and a sleep.
 */
#include "base/Clock.h"
#include "base/Uninterrupted.h"

#include <ctime>
#include <time.h>

namespace dravik {
namespace {

class TSystemClock final : public Clock {
public:
    uint32_t TickCount() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t ms =
            static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
        // Only the low 32 bits are kept, so the count wraps to 0 about every 49.7 days (2^32 ms).
        // Callers must compare ticks by difference.
        return static_cast<uint32_t>(ms);
    }

    LocalTime Now() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
        return LocalTime{local.tm_year + 1900,
                         local.tm_mon + 1,
                         local.tm_mday,
                         local.tm_hour,
                         local.tm_min,
                         local.tm_sec,
                         static_cast<int>(ts.tv_nsec / 1000000)};
    }

    void Sleep(uint32_t milliseconds) override {
        // For example, 1500 ms becomes 1 second and 500000000 ns.
        timespec left{static_cast<time_t>(milliseconds / 1000),
                      static_cast<long>(milliseconds % 1000) * 1000000L};
        Uninterrupted([&] { return nanosleep(&left, &left); }); // the rest of the time
    }
};

} // namespace

Clock& SystemClock() {
    static TSystemClock clock;
    return clock;
}

} // namespace dravik
