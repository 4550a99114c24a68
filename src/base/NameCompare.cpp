/*
 * Compares two names for equality with only ASCII letters folded to lower case; every other byte,
 * Windows-1251 letters included, must match exactly.
 */
#include "base/NameCompare.h"

#include <algorithm>

namespace dravik {
namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

} // namespace dravik
