#pragma once

#include "base/PortResolver.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace dravik {

// The machine as the advice sees it: the tree that holds dev, sys and proc ("/" but in tests), the
// ids that decide access to a device, and the names the group and user databases give them. The
// ids and names are the POSIX systems' (uid_t and gid_t are these integers there); Windows reads
// none of them.
struct TAdviceHost {
    std::string Root = "/";
    uint32_t User = 0;
    std::vector<uint32_t> Groups;
    std::function<std::string(uint32_t)> GroupName;
    std::function<std::string(uint32_t)> UserName;
};

// This process's own: the real root, its effective user and groups, the system's databases.
TAdviceHost ThisHost();

// What the technician can do about a failure of a command on the controller, as lines of
// Windows-1251 text: for a port that failed (TPortFailure), the device the number leads to and
// what the errno points at, or, when it was lost under a transfer, to reconnect and read again;
// for a controller that did not answer (TReplyTimeout), the device, the line settings expected,
// the usual causes and that the port may be the wrong one; for a read-back that differs
// (TReadBackDifference), what it means; for an exception answer (TExceptionAnswer), its code by
// name and what to do, a gateway's own (10, 11) after the line that names the gateway. A write
// that stopped half-way (TPartialWrite) gets the advice for its cause. Any other failure gets
// none: it names its own remedy (a refused threshold, a script line) or has none to give.
std::vector<std::string> FailureAdvice(const std::exception& failure, int32_t port,
                                       const TPortResolver& resolver, const TAdviceHost& host);

// The same, with the machine's serial ports listed by portMap rather than by the resolver the
// command opened its device with: a device named on the command line stands for every number,
// and would leave the list without the numbers the port map gives.
std::vector<std::string> FailureAdvice(const std::exception& failure, int32_t port,
                                       const TPortResolver& resolver, const TPortResolver& portMap,
                                       const TAdviceHost& host);

} // namespace dravik
