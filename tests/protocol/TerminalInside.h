#pragma once

#include "protocol/Terminal.h"

#include <cstdint>

namespace dravik {

// What the tests look at inside a terminal's exchange, which its owners never see.
class TTerminalInside {
public:
    static int32_t ReplyTimeout(const TTerminal& terminal) { return terminal.ReplyTimeout; }
};

} // namespace dravik
