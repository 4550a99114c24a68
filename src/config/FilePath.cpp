#include "config/FilePath.h"

#include "base/Text.h"
#include "config/FileQueries.h"

#include <vector>

namespace dravik {
namespace {

constexpr const char* Here = ".";

std::string Normalised(const std::string& absolute) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= absolute.size()) {
        size_t slash = absolute.find('/', start);
        slash = slash == std::string::npos ? absolute.size() : slash;
        const std::string part = absolute.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts) {
        out += "/" + part;
    }
    return out.empty() ? "/" : out;
}

} // namespace

std::string FullPath(const std::string& path) {
    if (path.starts_with('/')) {
        return Normalised(path);
    }
    const std::string working = WorkingFolder();
    if (working.empty()) {
        // The working folder is gone: the path as given names the file, "/" before it would not.
        return path.empty() ? std::string(Here) : path;
    }
    return path.empty() ? working : Normalised(working + "/" + path);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string MessagePath(const std::string& path) {
    return Cp1251(FullPath(path));
}

} // namespace dravik
