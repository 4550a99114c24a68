#pragma once

#include "base/Exception.h"
#include "base/Text.h"

namespace dravik {

// The controller did not answer an exchange in any of its attempts: "Таймаут", carried as its own
// type so that the line settings and the usual causes can be named beside it. EchoAlone: the last
// attempt heard its own request come back and nothing more, an echoing adapter with no
// controller behind it.
class TReplyTimeout : public Exception {
public:
    explicit TReplyTimeout(bool echoAlone = false)
        : Exception(Cp1251("Таймаут")), EchoAlone(echoAlone) {}

    bool EchoAlone;
};

} // namespace dravik
