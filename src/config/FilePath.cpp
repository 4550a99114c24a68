#include "config/FilePath.h"

#include "base/Text.h"
#include "config/FileQueries.h"

#include <vector>

namespace dravik {
namespace {

constexpr const char* Here = ".";

// The absolute path of root (as PathRootLength takes it) and the names after it.
std::string Normalised(std::string root, const std::string& names) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= names.size()) {
        size_t slash = names.find_first_of(PathSeparators(), start);
        slash = slash == std::string::npos ? names.size() : slash;
        const std::string part = names.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    if (!root.empty()) {
        root.pop_back(); // its separator, which the first name brings again
    }
    for (const std::string& part : parts) {
        root += "/" + part;
    }
    return parts.empty() ? root + "/" : root;
}

std::string Normalised(const std::string& absolute) {
    const size_t root = PathRootLength(absolute);
    return Normalised(absolute.substr(0, root), absolute.substr(root));
}

} // namespace

std::string FullPath(const std::string& path) {
    if (PathRootLength(path) > 0) {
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
    const size_t slash = path.find_last_of(PathSeparators());
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string MessagePath(const std::string& path) {
    return Cp1251(SystemStyle(FullPath(path)));
}

} // namespace dravik
