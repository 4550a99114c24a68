#include "base/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <new>
#include <utility>

namespace dravik {
namespace {

constexpr unsigned char LastAscii = 0x7F;

// What is left of a text whose code set has no converter: its ASCII, the rest as "?".
std::string AsciiOnly(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) > LastAscii) {
            c = '?';
        }
    }
    return out;
}

// The one Windows-1251 byte without a character: kept as the C1 control of the same number, as
// the desktop's own conversion does, so that every byte survives a trip through Unicode.
constexpr unsigned char UnassignedByte = 0x98;
constexpr std::string_view UnassignedUtf8 = "\xC2\x98";

// What stands for the input that the converter refused: the bytes written, the bytes taken.
std::pair<std::string_view, size_t> Substitute(std::string_view from, std::string_view in) {
    const bool fromUtf8 = from == "UTF-8";
    if (from == "CP1251" && static_cast<unsigned char>(in.front()) == UnassignedByte) {
        return {UnassignedUtf8, 1};
    }
    if (fromUtf8 && in.starts_with(UnassignedUtf8)) {
        static constexpr char Byte = static_cast<char>(UnassignedByte);
        return {std::string_view(&Byte, 1), UnassignedUtf8.size()};
    }
    // A character the target cannot hold becomes "?", like the desktop's own conversion.
    size_t taken = 1;
    while (fromUtf8 && taken < in.size() &&
           (static_cast<unsigned char>(in[taken]) & 0xC0) == 0x80) {
        ++taken;
    }
    return {"?", taken};
}

std::string Convert(const char* to, const char* from, std::string_view text) {
    iconv_t cd = iconv_open(to, from);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value, as iconv(3) says
    if (cd == reinterpret_cast<iconv_t>(-1) && errno == ENOMEM) {
        throw std::bad_alloc(); // the program's top reports it: no abort for want of memory
    }
    if (cd == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr): as above
        // Without the converter no Russian text can be produced at all: a broken installation.
        std::fprintf(stderr, "iconv_open(%s, %s) failed\n", to, from);
        std::abort();
    }
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1)) {
            break;
        }
        if (errno != EILSEQ && errno != EINVAL) {
            break;
        }
        const auto [written, taken] = Substitute(from, std::string_view(in, inLeft));
        dst = std::copy(written.begin(), written.end(), dst);
        outLeft -= written.size();
        in += taken;
        inLeft -= taken;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::string Cp1251(std::string_view utf8) {
    return Convert("CP1251", "UTF-8", utf8);
}

std::string LocaleToCp1251(std::string_view text) {
    const char* codeSet = nl_langinfo(CODESET);
    iconv_t probe = iconv_open("CP1251", codeSet);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value, as iconv(3) says
    if (probe == reinterpret_cast<iconv_t>(-1)) {
        return AsciiOnly(text);
    }
    iconv_close(probe);
    return Convert("CP1251", codeSet, text);
}

std::string NameToCp1251(std::string_view name) {
    const std::string codeSet = nl_langinfo(CODESET);
    if (codeSet == "ANSI_X3.4-1968" || codeSet == "ASCII") {
        return Convert("CP1251", "UTF-8", name);
    }
    return LocaleToCp1251(name);
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    return Convert("UTF-8", "CP1251", cp1251);
}

} // namespace dravik
