#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

enum class TFrameDirection : uint8_t { Sent, Received };

// What the bytes of one link-log line mean to a reader, one statement per line ("\n" between
// them), in Windows-1251: the frame's function and its name, the start address and the register
// count, an exception's code, its name and what to do (as the failure's advice says), an echo of
// the request, a frame cut short, a CRC that does not match, bytes after a frame that the master
// drops, and on a network line the Modbus TCP header or telnet's commands. request: the bytes of
// the line sent before, which a received line answers or echoes; empty when there is none. A
// received line that begins with the whole request is read as its echo and what follows, as the
// master reads it. Empty bytes mean nothing: an empty text.
std::string FrameMeaning(const std::vector<uint8_t>& bytes, TFrameDirection direction,
                         const std::vector<uint8_t>& request = {});

} // namespace dravik
