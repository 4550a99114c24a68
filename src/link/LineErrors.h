#pragma once

#include <string>

namespace dravik {

// Failures of a line that have no errno of their own; beyond every errno, so that a
// TPortFailure carries them beside the system's codes.
enum TLineError : int {
    LineBadAddress = 10001, // the address cannot be read
    LineNameNotFound,       // the host's name does not resolve
    LineClosedByServer,     // the far end closed the connection
    LineRefusedByServer,    // it sent a text (a banner) and closed
    LineNoPortControl,      // it does not take RFC 2217's COM-port control
    LineStalled,            // a serial device did not send what it was given within its bound
    LineLostByServer,       // it closed the connection after it had answered: mid-exchange
    LineNameUnanswered,     // the name server gave no answer in time
    LineNegotiationTimeout, // RFC 2217's negotiation did not end within its bound
    LineEndlessNegotiation, // a subnegotiation longer than any RFC 2217 has
};

bool IsLineError(int code);

// The text of a code in Windows-1251: ours for a TLineError, the system's for an errno.
std::string LineErrorText(int code);

} // namespace dravik
