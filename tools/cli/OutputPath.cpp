/*
 * Writes bytes to an output descriptor. Standard output goes through WriteStandardOutput; any
 * other descriptor goes through WriteNamedStream, and its nonzero error becomes an Exception
 * naming the path and the system's reason.
 */
#include "OutputPath.h"

#include "StandardStreams.h"
#include "base/Console.h"
#include "base/Exception.h"
#include "base/Text.h"
#include "config/FileMessages.h"
#include "config/FilePath.h"

namespace dravik::cli {

void WriteThroughDescriptor(int fd, std::string_view bytes, const std::string& path) {
    if (fd == StandardOutputNumber) {
        WriteStandardOutput(bytes); // after whatever standard output holds already
        return;
    }
    if (const int error = WriteNamedStream(fd, bytes); error != 0) {
        throw Exception(
            Format(CannotWriteFile, MessagePath(path).c_str(), FileReason(error).c_str()));
    }
}

} // namespace dravik::cli
