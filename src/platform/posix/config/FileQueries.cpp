/*
 * Answers path questions for the config code on POSIX, where "/" is the only separator and root
 * and paths need no conversion. The working folder and program path come from resolving "." and
 * the /proc link through the current file system; failed resolution gives "". The existence checks
 * count any stat failure other than ENOENT as present, so a name that cannot be checked is never
 * taken as free.
 */
#include "config/FileQueries.h"

#include "platform/posix/base/FileSystem.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <unistd.h>

namespace dravik {
namespace {

const char* const CurrentDirectory = ".";
const char* const ExecutableLink = "/proc/self/exe";

std::string Resolved(const char* path) {
    char buffer[PATH_MAX];
    const char* resolved = CurrentFileSystem().ResolvePath(path, buffer);
    return resolved != nullptr ? std::string(resolved) : std::string();
}

} // namespace

std::string_view PathSeparators() {
    return "/";
}

size_t PathRootLength(const std::string& path) {
    // "/etc/x" gives 1; "etc/x" gives 0.
    return path.starts_with('/') ? 1 : 0;
}

std::string SystemStyle(const std::string& path) {
    return path;
}

std::string WorkingFolder() {
    return Resolved(CurrentDirectory);
}

std::string ProgramPath() {
    return Resolved(ExecutableLink);
}

bool MayWrite(const std::string& path) {
    return CurrentFileSystem().Access(path.c_str(), W_OK) == 0;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return CurrentFileSystem().StatPath(path.c_str(), &info) == 0 || errno != ENOENT;
}

bool NameTaken(const std::string& path) {
    struct stat info {};
    // Unlike PathExists, a final link is not followed, so a dangling link still takes the name.
    return CurrentFileSystem().StatLinkPath(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // An error stops the loop, giving the names read so far, or none for a folder that cannot be
    // opened.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

void RemoveFile(const std::string& path) {
    CurrentFileSystem().Unlink(path.c_str());
}

} // namespace dravik
