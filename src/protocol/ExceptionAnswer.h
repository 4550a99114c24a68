#pragma once

#include "base/Exception.h"

#include <cstdint>

namespace dravik {

// The controller answered with a Modbus exception: it refused the request and changed nothing.
// Carried as its own type so that a write knows the refused block did not land.
class TExceptionAnswer : public Exception {
public:
    TExceptionAnswer(std::string message, int32_t code)
        : Exception(std::move(message)), Code(code) {}

    int32_t Code;
};

} // namespace dravik
