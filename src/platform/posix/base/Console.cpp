#include "base/Console.h"

#include "platform/posix/base/FileSystem.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace dravik {
namespace {

constexpr const char* DescriptorFolders[] = {"/dev/fd/", "/proc/self/fd/"};
constexpr size_t MaxDescriptorDigits = 9;

struct TStreamName {
    const char* Path;
    int Fd;
};
constexpr TStreamName StreamNames[] = {{"/dev/stdout", STDOUT_FILENO},
                                       {"/dev/stderr", STDERR_FILENO}};
static_assert(StandardOutputNumber == STDOUT_FILENO);

// N of a name "N" of digits alone, or -1.
int DescriptorNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > MaxDescriptorDigits ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    return std::stoi(std::string(digits));
}

} // namespace

void StartCommandLineProgram() {
    // System error texts come in the user's language and code set, and are converted from it.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    signal(SIGXFSZ, SIG_IGN); // a write past the file-size limit fails with EFBIG instead
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

int WriteStandardStream(TStandardStream stream, std::string_view text) {
    FILE* const file = stream == TStandardStream::Output ? stdout : stderr;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
        const int error = errno;
        std::clearerr(file);
        return error;
    }
    return 0;
}

TInputChunk ReadStandardInputChunk(char* buffer, size_t size) {
    // Not retried on EINTR: a signal ends the wait so that the command looks at its cancellation.
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    return got >= 0 ? TInputChunk{.Count = static_cast<size_t>(got)} : TInputChunk{.Error = errno};
}

std::string ShellWord(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

int NamedStream(const std::string& path) {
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

int WriteNamedStream(int stream, std::string_view bytes) {
    return WriteAll(CurrentFileSystem(), stream, bytes);
}

} // namespace dravik
