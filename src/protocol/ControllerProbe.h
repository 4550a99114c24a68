#pragma once

#include "base/Cancellation.h"
#include "base/PortResolver.h"
#include "link/SerialPorts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dravik {

// What one device told when it was asked whether the controller is on it. Texts: Windows-1251.
struct TProbeResult {
    std::string Device;
    int32_t Number = -1;    // the COM number it was probed as, whose link log has the block
    bool Probed = false;    // false: skipped, or the search was cancelled first
    bool Answered = false;  // the controller answered
    bool EchoAlone = false; // the line gave back the request's echo and nothing else
    std::string Message;    // why it did not answer, or why it was skipped
    std::vector<std::string> Advice; // what to do about a failed probe (FailureAdvice)
};

// One read of the enable mask at the controller's address, 19200 8N1, one attempt with the
// answer's usual timeout, on the device, logged as COM `number`. Failures become the Message; a
// line that gave back only the request's echo is told as an adapter without a controller. A
// failure carries the advice a command's failure would get, so a check of one line can say what
// to do about it.
TProbeResult ProbeController(const std::string& device, int32_t number,
                             const TCancellation* cancellation = nullptr);

// Called once for each port of a search as soon as it is done, with its place in the list: in
// the order the ports end, on the probes' threads, never two calls at once.
using TProbeProgress = std::function<void(size_t index, const TProbeResult& result)>;

// The most probes a search runs at once, each on a thread of its own.
constexpr size_t MostProbesAtOnce = 32;

// Probes every free port of the list at once, each on its own line, thread and link log, so a
// search lasts about one probe; one result per port in the list's order. A port without a COM
// number is probed as the next number the map leaves free from 97 up, the number the connection
// dialog would give it. Held ports and ports without access are skipped; a cancellation stops
// the probes under way and skips those not begun.
std::vector<TProbeResult> ScanForController(const std::vector<TSerialPort>& ports,
                                            const TPortResolver& resolver,
                                            const TCancellation* cancellation = nullptr,
                                            const TProbeProgress& progress = {});

} // namespace dravik
