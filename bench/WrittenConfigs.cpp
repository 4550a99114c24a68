/*
 * Builds the two configurations a benchmarked write swaps between, and the sizes of the blocks it
 * sends.
 */
#include "WrittenConfigs.h"

#include "protocol/RegisterMap.h"
#include "protocol/ScriptCodec.h"

namespace dravik::bench {

TTerminalConfig WrittenConfig(bool second) {
    TTerminalConfig config;
    config.Tanks[0] = {1, 10, 50, 90};
    config.Tanks[1] = second ? TTankRecord{1, 20, 40, 60} : TTankRecord{0, 0, 0, 0};
    config.Script.Add(second ? " 04 02 01" : " 04 01 02");
    return config;
}

std::vector<int> WrittenRegisters() {
    // The script's register count is the size of its encoded image, taken from the first
    // configuration.
    const int script =
        static_cast<int>(ScriptImage(EncodeScript(WrittenConfig(false).Script)).size());
    return {1, ThresholdCount, script};
}

} // namespace dravik::bench
