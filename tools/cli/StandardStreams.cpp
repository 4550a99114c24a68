#include "StandardStreams.h"

#include "base/Console.h"
#include "base/Exception.h"
#include "base/SystemError.h"
#include "base/Text.h"
#include "config/FileContent.h"

#include <algorithm>
#include <cerrno>

namespace dravik::cli {
namespace {

constexpr const char* CannotReadInput = "Cannot read standard input. %s";
constexpr const char* CannotWriteOutput = "Cannot write standard output. %s";
constexpr size_t ReadChunk = 65536;

} // namespace

std::string ReadStandardInput(const TCancellation& cancellation) {
    std::string bytes;
    char chunk[ReadChunk];
    for (;;) {
        if (cancellation.IsCancelled()) {
            throw TCancelled();
        }
        // One byte past the bound is enough to know the input is too large; /dev/zero or an
        // endless pipe is never held in memory beyond the bound.
        const size_t wanted = std::min(sizeof chunk, MaxFileBytes + 1 - bytes.size());
        const TInputChunk got = ReadStandardInputChunk(chunk, wanted);
        if (got.Count > 0 && bytes.size() + got.Count > MaxFileBytes) {
            throw Exception(Format(CannotReadInput, SystemText(EFBIG).c_str()));
        }
        if (got.Count > 0) {
            bytes.append(chunk, got.Count);
        } else if (got.Error == 0) {
            return bytes;
        } else if (got.Error != EINTR) { // not retried: an interrupt ends the wait to be looked at
            throw Exception(Format(CannotReadInput, SystemText(got.Error).c_str()));
        }
    }
}

void WriteStandardOutput(std::string_view bytes) {
    if (const int error = WriteStandardStream(TStandardStream::Output, bytes); error != 0) {
        throw Exception(Format(CannotWriteOutput, SystemText(error).c_str()));
    }
}

void PutOutput(std::string_view utf8) {
    WriteStandardStream(TStandardStream::Output, utf8);
}

void PutError(std::string_view utf8) {
    WriteStandardStream(TStandardStream::Error, utf8);
}

std::string ForTerminal(std::string_view cp1251) {
    std::string text(cp1251);
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return Cp1251ToUtf8(text);
}

void Say(const std::string& cp1251) {
    PutError(ForTerminal(WithFullStop(cp1251)) + '\n');
}

} // namespace dravik::cli
