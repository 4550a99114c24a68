#pragma once

#include "link/NetworkLine.h"

#include <cstddef>
#include <cstdint>

namespace dravik {

// The MBAP header before each PDU: transaction, protocol (0 for Modbus), length (two bytes each,
// most significant first), unit id. The length counts the unit id and the PDU.
constexpr size_t MbapHeaderBytes = 7;
constexpr size_t MbapProtocolAt = 2;
constexpr size_t MbapLengthAt = 4;
constexpr size_t MbapMostLength = 254; // a unit id and the longest PDU
// A gateway's own exceptions: no path to the device, the device did not answer.
constexpr uint8_t GatewayPathUnavailable = 10;
constexpr uint8_t GatewayTargetSilent = 11;

// modbus-tcp://HOST[:PORT][?unit=N]: Modbus TCP to a gateway. The master's RTU frame loses its
// address and CRC and gains the MBAP header (a transaction number, the unit id); an answer is
// read by the length its header gives and handed to the master as the RTU frame the controller
// would have sent, with the master's address and a CRC computed here. An answer to another
// transaction (a late one) is logged and dropped. A gateway's own exceptions (10, 11) are handed
// on like the controller's, so that the master can tell "no path" from "no answer".
class TModbusTcpLine : public TNetworkLine {
public:
    using TNetworkLine::TNetworkLine;

protected:
    void Encode(const uint8_t* frame, size_t count, TWireBytes& out) override;
    int Decode(const uint8_t* bytes, size_t count) override;
    void DropPartial() override { Pending.clear(); }

private:
    void TakeAnswer(const TWireBytes& adu);

    uint16_t Transaction = 0;
    uint8_t RequestAddress = 0; // the master's slave address in the request under way
    TWireBytes Pending;         // an answer's bytes until its header's length has come
};

} // namespace dravik
