/*
 * Each 1 ms precise timeout keeps the longest steady-clock gap since the previous tick; Start
 * resets it and starts ticking.
 */
#include "LoopStall.h"

#include <algorithm>

namespace dravik::bench {
namespace {

constexpr int TickMs = 1;

} // namespace

TLoopStall::TLoopStall() {
    Ticks.setTimerType(Qt::PreciseTimer);
    Ticks.setInterval(TickMs);
    QObject::connect(&Ticks, &QTimer::timeout, [this] {
        const Clock::time_point now = Clock::now();
        Largest = std::max(Largest, std::chrono::duration<double, std::milli>(now - Last).count());
        Last = now;
    });
}

void TLoopStall::Start() {
    Largest = 0;
    // Otherwise the first gap would run from a stale time point.
    Last = Clock::now();
    Ticks.start();
}

} // namespace dravik::bench
