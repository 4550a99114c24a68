#pragma once

#include "link/NetworkLine.h"

namespace dravik {

// tcp://HOST:PORT: the RTU frames as they are, over a raw TCP stream (a device server in its
// raw or "TCP server" mode). The far end's line settings are its own configuration.
class TTcpLine : public TNetworkLine {
public:
    using TNetworkLine::TNetworkLine;

protected:
    void Encode(const uint8_t* frame, size_t count, TWireBytes& out) override;
    int Decode(const uint8_t* bytes, size_t count) override;
};

} // namespace dravik
