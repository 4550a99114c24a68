#pragma once

#include <string>
#include <vector>

namespace dravik::bench {

// The controller's line, as the simulator paces it.
constexpr int LineBaud = 19200;
// The paced simulator's turnaround, passed to it and counted in every floor.
constexpr int TurnaroundMs = 5;

// A share of a transfer's time and how it adds up, for the table.
struct TCost {
    double Ms = 0;
    std::string Parts;
};

// What a transfer cannot beat, in two parts kept apart. The floor is the wire's alone: every
// byte of its requests and answers at 10 bits a byte at 19200 baud and the controller's
// turnaround before each answer. The program's own waits (the quiet pause after a write's
// answer, reply timeouts and attempt bounds, the pauses between attempts) are deliberate and
// shown beside it, never inside it.
struct TFloor {
    TCost Wire;
    TCost Waits;
};

// A read makes three exchanges. A write reads the controller first (the same three), sends each
// block that differs (their register counts given), each answer followed by a quiet pause of one
// reply timeout, then reads the configuration back (the same three again).
TFloor ReadFloor();
TFloor WriteFloor(const std::vector<int>& writtenRegisters);
// Five requests for the mask that get no answer: five reply timeouts, four pauses between.
TFloor SilentFloor();
// Five requests for the mask, each ended by its attempt bound on a line that babbles, four pauses
// between.
TFloor BabblingFloor();
// mbpoll's restore by hand: a write of one register by function 6, which the controller refuses
// with an exception, the given blocks by function 16, then the three reads; no pause of its own.
TFloor MbpollRestoreFloor(const std::vector<int>& functionSixteenRegisters);

// The stated worst case on the worst mixed line, from the code's own bounds: every exchange gets
// through only on its fifth attempt, each attempt lasting its bound (AttemptBound) after its
// request's wire time, with four pauses of 100 ms between; a good write answer is followed by
// the quiet pause to its bound (QuietPauseBound). A write of the given blocks adds its read
// before and its read-back. The wire is the requests' bytes; all else is the program's waits.
TFloor WorstRead();
TFloor WorstWrite(const std::vector<int>& writtenRegisters);

// "173.9 ms (305 bytes + 3 × 5 ms)"
std::string Described(const TCost& cost);

} // namespace dravik::bench
