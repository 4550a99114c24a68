/*
 * Trims the system's error text from its end; the unsigned cast keeps Windows-1251 letters above
 * 127.
 */
#include "base/SystemError.h"

namespace dravik {

std::string SystemText(int code) {
    std::string text = SystemTextAsGiven(code);
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        if (last > ' ' && last != '.') {
            break;
        }
        text.pop_back();
    }
    return text;
}

} // namespace dravik
