#include "platform/posix/base/CreationMask.h"

#include "platform/posix/base/Descriptor.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace dravik {
namespace {

constexpr const char* ProcessStatus = "/proc/self/status";
constexpr const char* MaskField = "\nUmask:";
constexpr size_t StatusBytes = 4096; // the field comes within the first lines
constexpr int Octal = 8;

// The mask as the kernel states it, or -1 when it does not (no /proc, a kernel before 4.7).
long StatedMask() {
    FileSystem& files = CurrentFileSystem();
    TDescriptor status(files.Open(ProcessStatus, O_RDONLY | O_CLOEXEC, 0));
    if (!status.IsOpen()) {
        return -1;
    }
    std::string text(StatusBytes, '\0');
    const ssize_t got =
        Uninterrupted([&] { return files.Read(status.Get(), text.data(), text.size()); });
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    const size_t field = text.find(MaskField);
    if (field == std::string::npos) {
        return -1;
    }
    return std::strtol(text.c_str() + field + std::char_traits<char>::length(MaskField), nullptr,
                       Octal);
}

} // namespace

mode_t CreationMask() {
    if (const long stated = StatedMask(); stated >= 0) {
        return static_cast<mode_t>(stated);
    }
    // Setting the mask to read it is the only other way; it is put back at once.
    const mode_t mask = ::umask(S_IRWXG | S_IRWXO);
    ::umask(mask);
    return mask;
}

} // namespace dravik
