#pragma once

#include "protocol/Terminal.h"

#include <cstdint>

namespace dravik {

// The pause before the attempt that follows a busy answer (exception 5 or 6): 200 ms after the
// first, doubled after each further one, so that a controller storing to its memory gets time
// to finish while one busy for good ends the exchange within BusyPausesInAll.
constexpr uint32_t FirstBusyPause = 200; // ms

constexpr uint32_t BusyPause(int32_t busyAnswers) {
    return FirstBusyPause << (busyAnswers - 1);
}

// All the pauses of an exchange whose attempts but the last were answered busy.
constexpr uint32_t BusyPausesInAll = FirstBusyPause * ((1U << (ExchangeAttempts - 1)) - 1U);
static_assert(BusyPausesInAll == 3000, "the worst cases in docs/design.md count 3.0 s");

} // namespace dravik
