#pragma once

#include <string>
#include <vector>

namespace dravik::bench {

// The controller's line, as the simulator paces it.
constexpr int LineBaud = 19200;
// The paced simulator's turnaround, passed to it and counted in every floor.
constexpr int TurnaroundMs = 5;

struct TFloor {
    double Ms = 0;
    std::string Parts; // how it adds up, for the table
};

// What a configuration transfer cannot beat at 19200 baud, 10 bits a byte: every byte of its
// requests and answers on the wire and the controller's turnaround before each answer. A read
// makes three exchanges. A write reads the controller first (the same three), sends each block
// that differs (their register counts given), each answer followed by a quiet pause of one reply
// timeout, then reads the configuration back (the same three again).
TFloor ReadFloor();
TFloor WriteFloor(const std::vector<int>& writtenRegisters);
// Five attempts of one reply timeout with four pauses between them.
TFloor SilentFloor();

// The stated worst case on the worst mixed line, from the code's own bounds: every exchange gets
// through only on its fifth attempt, each attempt lasting its bound (AttemptBound) after its
// request's wire time, with four pauses of 100 ms between; a good write answer is followed by
// the quiet pause to its bound (QuietPauseBound). A write of the given blocks adds its read
// before and its read-back.
TFloor WorstRead();
TFloor WorstWrite(const std::vector<int>& writtenRegisters);
} // namespace dravik::bench
