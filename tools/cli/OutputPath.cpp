#include "OutputPath.h"

#include "StandardStreams.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "config/FileMessages.h"
#include "config/FilePath.h"
#include "platform/posix/base/FileSystem.h"

#include <cerrno>
#include <unistd.h>

namespace dravik::cli {
namespace {

constexpr const char* DescriptorFolders[] = {"/dev/fd/", "/proc/self/fd/"};
constexpr size_t MaxDescriptorDigits = 9;

struct TStreamName {
    const char* Path;
    int Fd;
};
constexpr TStreamName StreamNames[] = {{"/dev/stdout", STDOUT_FILENO},
                                       {"/dev/stderr", STDERR_FILENO}};

// N of a name "N" of digits alone, or -1.
int DescriptorNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > MaxDescriptorDigits ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    return std::stoi(std::string(digits));
}

} // namespace

int NamedDescriptor(const std::string& path) {
    for (const TStreamName& stream : StreamNames) {
        if (path == stream.Path) {
            return stream.Fd;
        }
    }
    for (const std::string_view folder : DescriptorFolders) {
        if (path.starts_with(folder)) {
            return DescriptorNumber(std::string_view(path).substr(folder.size()));
        }
    }
    return -1;
}

void WriteThroughDescriptor(int fd, std::string_view bytes, const std::string& path) {
    if (fd == STDOUT_FILENO) {
        WriteStandardOutput(bytes); // after whatever standard output holds already
        return;
    }
    if (const int error = WriteAll(CurrentFileSystem(), fd, bytes); error != 0) {
        throw Exception(
            Format(CannotWriteFile, MessagePath(path).c_str(), FileReason(error).c_str()));
    }
}

} // namespace dravik::cli
