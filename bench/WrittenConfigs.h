#pragma once

#include "config/TerminalConfig.h"

#include <vector>

namespace dravik::bench {

// Two configurations that differ in one tank's enable bit, in the thresholds and in the script
// (of the same size): a write of one over the other sends the mask, the thresholds and the script.
TTerminalConfig WrittenConfig(bool second);

// The registers of each block such a write sends: the mask, the thresholds, the script.
std::vector<int> WrittenRegisters();

} // namespace dravik::bench
