#pragma once

#include <chrono>

#include <QTimer>

namespace dravik::bench {

// The largest gap between two ticks of a 1 ms timer on the user-interface thread, from its
// start: how long the window's event loop stood still at worst, as a user meets it.
class TLoopStall {
public:
    TLoopStall();

    TLoopStall(const TLoopStall&) = delete;
    TLoopStall& operator=(const TLoopStall&) = delete;

    void Start();
    double LargestMs() const { return Largest; }

private:
    using Clock = std::chrono::steady_clock;

    QTimer Ticks;
    Clock::time_point Last;
    double Largest = 0;
};

} // namespace dravik::bench
