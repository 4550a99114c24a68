#pragma once

#include <string>
#include <string_view>

namespace dravik {

// Paths and texts are UTF-8 above the platform folder; the Win32 calls take UTF-16.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// A path as the wide Win32 file calls take it: made absolute, with "\\?\" before it, so that a
// path past 260 characters opens too (the prefix lifts the limit and turns off the name rewriting
// that an absolute path no longer needs). A folder's path has no final "\" but at a drive's root.
std::wstring SystemPath(const std::string& path);

// The path of name in folder (a SystemPath), with one "\" between them.
std::wstring SystemChild(const std::wstring& folder, std::wstring_view name);

} // namespace dravik
