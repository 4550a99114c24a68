/*
 * Turns the read's failure into a raised message, choosing the open or the read pattern by whether
 * the file got opened.
 */
#include "config/FileContent.h"

#include "base/Text.h"
#include "config/FileMessages.h"
#include "config/FilePath.h"

namespace dravik {

std::string ReadFileContent(const std::string& path) {
    TFileContent content = TryReadFileContent(path);
    if (content.Error != 0) {
        const char* pattern = content.Opened ? CannotReadFile : CannotOpenFile;
        Raise(Format(pattern, MessagePath(path).c_str(), FileReason(content.Error).c_str()));
    }
    return std::move(content.Bytes);
}

} // namespace dravik
