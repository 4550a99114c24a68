/*
 * Plain TCP backend: a frame goes out byte for byte, and every received byte goes straight to
 * Ready.
 */
#include "link/TcpLine.h"

namespace dravik {

void TTcpLine::Encode(const uint8_t* frame, size_t count, TWireBytes& out) {
    out.assign(reinterpret_cast<const char*>(frame), count);
}

int TTcpLine::Decode(const uint8_t* bytes, size_t count) {
    Ready.insert(Ready.end(), bytes, bytes + count);
    return 0;
}

} // namespace dravik
