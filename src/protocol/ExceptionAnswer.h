#pragma once

#include "base/Exception.h"

#include <cstdint>

namespace dravik {

// The controller, or a gateway in front of it, answered with a Modbus exception. Carried as its
// own type so that the advice is chosen by the code and a write knows whether the refused block
// landed: an exception answer alone says it did not, unless MayHaveLanded says that an attempt
// of the same write went without such an answer (a lost answer, a gateway whose controller did
// not answer, a device that failed or was still carrying it out), so that the controller may
// hold it all the same.
class TExceptionAnswer : public Exception {
public:
    TExceptionAnswer(std::string message, int32_t code, bool mayHaveLanded = false)
        : Exception(std::move(message)), Code(code), MayHaveLanded(mayHaveLanded) {}

    int32_t Code;
    bool MayHaveLanded;
};

} // namespace dravik
