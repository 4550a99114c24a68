#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// What the technician can do about a network line that failed, in Windows-1251 lines: the line
// and its address first, then by the code (a system errno or a TLineError): a refused or
// unreachable server, a name that does not resolve or a name server that did not answer, a
// server that closed or refused us before any answer (most often another client holds its port),
// one that closed after it had answered, RFC 2217's negotiation that ran out or went on without
// end, a connection lost mid-answer. timeout: the line stayed
// up but nothing answered. lost: the line had opened before it failed.
std::vector<std::string> NetworkLineAdvice(int32_t port, const std::string& address, int error,
                                           bool timeout, bool lost);

} // namespace dravik
