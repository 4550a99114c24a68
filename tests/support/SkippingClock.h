#pragma once

#include "base/Clock.h"

#include <cstdint>
#include <vector>

namespace dravik::test {

// The system's clock, save that a pause (Sleep) is recorded and skipped: the ticks jump by it.
// The line's own waits stay real; the pauses between attempts cost the test nothing.
class SkippingClock : public Clock {
public:
    std::vector<uint32_t> Pauses;

    uint32_t TickCount() override { return SystemClock().TickCount() + Skipped; }
    LocalTime Now() override { return SystemClock().Now(); }
    void Sleep(uint32_t milliseconds) override {
        Pauses.push_back(milliseconds);
        Skipped += milliseconds;
    }

private:
    uint32_t Skipped = 0;
};

} // namespace dravik::test
