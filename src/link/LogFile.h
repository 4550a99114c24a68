#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravik {

// What opening the link log's file came to.
struct TLogFileOpening {
    std::string Failure;         // why it is not open (Windows-1251, for the listener); "" if open
    std::string RotationFault;   // why a file above MaxLinkLogBytes was not set aside, by name
    bool EndsInsideLine = false; // its last byte ends no line: a write was cut short
};

// The link log's file: opened for appending, only ever a plain file (never through a link planted
// under the name, never a fifo), and held with an exclusive lock while open, so that a second
// program writing the same log is refused rather than interleaved. Opening sets a file above
// MaxLinkLogBytes aside first, as "<name>.1" with the older ones shifted up to KeptOldLinkLogs
// (LinkLog.h); a rotation that cannot be done leaves the file growing and says why.
class TLogFile {
public:
    TLogFile() = default;
    ~TLogFile() { Close(); }
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    TLogFileOpening Open(const std::string& path);
    // Appends every byte, taking up short writes: 0, or the errno of the failure.
    int Write(std::string_view bytes);
    void Close(); // releases the lock
    bool IsOpen() const { return Handle != NoHandle; }

private:
    static constexpr intptr_t NoHandle = -1; // also what Windows calls an invalid handle
    intptr_t Handle = NoHandle;              // the system's descriptor or handle
};

} // namespace dravik
