#include "link/ModbusTcpLine.h"

#include "link/RtuCrc.h"

#include <vector>

namespace dravik {
namespace {

constexpr size_t RtuOverhead = 3; // the address before the PDU, the CRC after it
constexpr int ByteBits = 8;

uint16_t Word(const TWireBytes& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << ByteBits |
                                 static_cast<uint8_t>(bytes[at + 1]));
}

void PutWord(TWireBytes& out, uint16_t value) {
    out += static_cast<char>(value >> ByteBits);
    out += static_cast<char>(value & 0xFF);
}

} // namespace

void TModbusTcpLine::Encode(const uint8_t* frame, size_t count, TWireBytes& out) {
    out.clear();
    if (count < RtuOverhead) {
        return;
    }
    const size_t pdu = count - RtuOverhead;
    RequestAddress = frame[0];
    ++Transaction;
    PutWord(out, Transaction);
    PutWord(out, 0); // the Modbus protocol
    PutWord(out, static_cast<uint16_t>(pdu + 1));
    out += static_cast<char>(Address.Unit);
    out.append(reinterpret_cast<const char*>(frame + 1), pdu);
}

int TModbusTcpLine::Decode(const uint8_t* bytes, size_t count) {
    Pending.append(reinterpret_cast<const char*>(bytes), count);
    while (Pending.size() >= MbapHeaderBytes) {
        const size_t length = Word(Pending, MbapLengthAt);
        if (Word(Pending, MbapProtocolAt) != 0 || length < 2 || length > MbapMostLength) {
            Pending.clear(); // no Modbus TCP header: nothing after it can be framed either
            return 0;
        }
        const size_t whole = MbapHeaderBytes - 1 + length;
        if (Pending.size() < whole) {
            return 0;
        }
        TakeAnswer(Pending.substr(0, whole));
        Pending.erase(0, whole);
    }
    return 0;
}

// The answer to the request under way becomes the controller's RTU frame, a gateway's own
// exception included, which the master reads by its code; any other is dropped (it is in the log
// already).
void TModbusTcpLine::TakeAnswer(const TWireBytes& adu) {
    if (Word(adu, 0) != Transaction) {
        return;
    }
    std::vector<uint8_t> frame;
    frame.push_back(RequestAddress);
    frame.insert(frame.end(), adu.begin() + MbapHeaderBytes, adu.end());
    const uint16_t crc = RtuCrc(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> ByteBits));
    Ready.insert(Ready.end(), frame.begin(), frame.end());
}

} // namespace dravik
