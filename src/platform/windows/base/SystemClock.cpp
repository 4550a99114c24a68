#include "base/Clock.h"

#include <windows.h>

namespace dravik {
namespace {

class TSystemClock final : public Clock {
public:
    // The counter of milliseconds since the start of Windows, kept to 32 bits as the 32-bit
    // counter of the system itself wraps; it ticks in steps of the system's timer (some 16 ms).
    uint32_t TickCount() override { return static_cast<uint32_t>(GetTickCount64()); }

    LocalTime Now() override {
        SYSTEMTIME local{};
        GetLocalTime(&local);
        return LocalTime{local.wYear,   local.wMonth,  local.wDay,         local.wHour,
                         local.wMinute, local.wSecond, local.wMilliseconds};
    }

    void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

} // namespace

Clock& SystemClock() {
    static TSystemClock clock;
    return clock;
}

} // namespace dravik
