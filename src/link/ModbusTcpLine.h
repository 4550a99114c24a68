#pragma once

#include "link/NetworkLine.h"

#include <cstdint>

namespace dravik {

// modbus-tcp://HOST[:PORT][?unit=N]: Modbus TCP to a gateway. The master's RTU frame loses its
// address and CRC and gains the MBAP header (a transaction number, the unit id); an answer is
// read by the length its header gives and handed to the master as the RTU frame the controller
// would have sent, with the master's address and a CRC computed here. An answer to another
// transaction (a late one) and a gateway's own "no answer from the device" (exceptions 10 and
// 11) are logged and dropped, so that the master treats them as it treats silence.
class TModbusTcpLine : public TNetworkLine {
public:
    using TNetworkLine::TNetworkLine;

protected:
    void Encode(const uint8_t* frame, size_t count, TWireBytes& out) override;
    void Decode(const uint8_t* bytes, size_t count) override;
    void DropPartial() override { Pending.clear(); }

private:
    void TakeAnswer(const TWireBytes& adu);

    uint16_t Transaction = 0;
    uint8_t RequestAddress = 0; // the master's slave address in the request under way
    TWireBytes Pending;         // an answer's bytes until its header's length has come
};

} // namespace dravik
