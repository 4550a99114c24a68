#pragma once

#include "base/PortResolver.h"
#include "protocol/FailureAdvice.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace dravik::ui {

// The advice under a failed controller command, as lines of Windows-1251 text. After a write
// that stopped part way (TPartialWrite) it first says how the window puts the copy back (not
// after a whole write whose read-back failed), then what to do about the cause; any other failure
// gets FailureAdvice.
std::vector<std::string> CommandAdvice(const std::exception& failure, int32_t port,
                                       const TPortResolver& resolver, const TAdviceHost& host);

} // namespace dravik::ui
