#pragma once

#include "base/Exception.h"
#include "config/TerminalConfig.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace dravik {

// The copy of what the controller held could not be kept, so the write sent nothing. The
// message says why; the user may choose to write without a copy.
class TCopyNotKept : public Exception {
public:
    using Exception::Exception;
};

// The controller acknowledged the write but holds something else, as its read-back showed; the
// message names each difference, Held gives the tanks the read-back found.
class TReadBackDifference : public Exception {
public:
    explicit TReadBackDifference(const std::string& message, const TTankRecords& held = {})
        : Exception(message), Held(held) {}

    TTankRecords Held;
};

// The parts of a write by what became of them: acknowledged, sent without an answer (the
// controller may have applied it), never sent. Each names a block in the user's words.
struct TWriteParts {
    std::vector<std::string> Written;
    std::vector<std::string> Unconfirmed;
    std::vector<std::string> NotWritten;
};

// How far a write that failed got: part way, or every block acknowledged and only the read-back
// that proves them missing.
enum class TWriteReach : uint8_t { PartWay, Acknowledged };

// A write that failed, or was cancelled, once its first write had gone out. The message
// is the failure's, then that the controller may hold part of the new configuration with the
// parts written, unconfirmed and not written (or, when every part was acknowledged and only the
// read-back failed, that they were and how to check them later), then where the copy of the
// previous configuration is.
class TPartialWrite : public Exception {
public:
    TPartialWrite(std::exception_ptr cause, const std::string& causeMessage, bool cancelled,
                  const TWriteParts& parts, std::string copy,
                  TWriteReach reach = TWriteReach::PartWay);

    std::exception_ptr Cause; // what stopped the write; the advice for it still applies
    bool Cancelled = false;   // the user, or a signal, stopped it
    std::string Copy;         // the previous configuration's file; empty when none was kept
    // Every part was acknowledged and only the check failed: the copy is no remedy to offer.
    bool Unproven = false;
};

} // namespace dravik
