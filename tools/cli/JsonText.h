#pragma once

#include <string>
#include <string_view>

namespace dravik::cli {

// A UTF-8 text as a JSON string, quotes included: control characters (C0, DEL, C1) escaped,
// and a byte that begins no UTF-8 character "\ufffd", so that the output is always valid UTF-8
// and shows on a terminal as it stands.
std::string JsonString(std::string_view utf8);

} // namespace dravik::cli
