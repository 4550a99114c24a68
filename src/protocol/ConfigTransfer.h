#pragma once

#include "config/TerminalConfig.h"
#include "protocol/Terminal.h"

#include <string>
#include <vector>

namespace dravik {

// A whole configuration moved across the controller's register map by the master, one connection
// per call, its link log block ending with how the call ended.

// Replaces config by the controller's configuration: mask, thresholds, script. A script area
// that cannot be decoded raises TScriptDecodeError with the tanks and the lines before the
// fault in config.
void ReadConfig(TTerminal& terminal, TTerminalConfig& config);

// Checks the whole configuration before the port opens (a refusal sends nothing), reads what
// the controller holds and keeps it (the options' KeepBefore), writes only what differs, in an
// order that never enables a tank over thresholds that were not checked, and reads it back to
// prove it. Gives the differences it wrote, as VerifyConfig names them; none: nothing was
// written. A failure after a first acknowledged write is a TPartialWrite.
std::vector<std::string> WriteConfig(TTerminal& terminal, const TTerminalConfig& config);

// What a comparison found: the differences, named as ImageDifferences names them, and the tanks
// the controller holds.
struct TComparison {
    std::vector<std::string> Differences;
    TTankRecords Held{};
};

// Reads what a write of config would leave in the controller and gives the differences with the
// controller's tanks; raises, before the port opens, where the write would refuse.
TComparison CompareConfig(TTerminal& terminal, const TTerminalConfig& config);

// Reads what a write of config would leave in the controller and names every difference
// (see ImageDifferences); raises, before the port opens, where the write would refuse.
std::vector<std::string> VerifyConfig(TTerminal& terminal, const TTerminalConfig& config);

} // namespace dravik
