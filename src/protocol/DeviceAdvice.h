#pragma once

#include "base/PortResolver.h"
#include "protocol/FailureAdvice.h"

#include <string>
#include <vector>

namespace dravik {

// The parts of the advice that read the machine, each system's own (platform/<system>/protocol).

// The device a path finally leads to, named as the machine names it; empty when there is none.
std::string FinalDevice(const TAdviceHost& host, const std::string& path);

// Why the device may not be opened, and what would let it be.
void AddAccessAdvice(const TAdviceHost& host, const std::string& device,
                     std::vector<std::string>& lines);

// Who holds the device, as far as it can be seen, and to close that program.
void AddBusyAdvice(const TAdviceHost& host, const std::string& device,
                   std::vector<std::string>& lines);

} // namespace dravik
