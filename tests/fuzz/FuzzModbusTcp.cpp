// A gateway that answers a request with anything: the master gets exactly the answers to its own
// transaction, the gateway's own refusals (exceptions 10 and 11) among them, each as the RTU
// frame the controller would have sent, and nothing made up. A header that cannot be Modbus
// ends the framing: what came before it is still handed over whole.
//
// Input: one byte (bits 0-3: the bytes per receive, 0 for as many as the line asks; bit 7: the
// gateway closes once it has said everything, else it falls silent), then what it says.
#include "ServingPeer.h"
#include "link/LineSettings.h"
#include "link/RtuCrc.h"
#include "link/SerialIo.h"

#include <cstdlib>
#include <string>

using namespace dravik;
using fuzz::TServedLine;
using fuzz::TServingPeer;

namespace {

constexpr uint8_t PieceMask = 0x0F;
constexpr uint8_t ClosesBit = 0x80;
constexpr uint8_t Address = 0x20;
constexpr uint8_t Request[] = {Address, 0x03, 0x00, 0x20, 0x00, 0x01, 0x83, 0x71};
// The same request with the MBAP header of transaction 1, unit 32.
const std::string Sent("\x00\x01\x00\x00\x00\x06\x20\x03\x00\x20\x00\x01", 12);
constexpr uint16_t OurTransaction = 1;
constexpr size_t Header = 7;
constexpr size_t LeastLength = 2;
constexpr size_t MostLength = 254;
constexpr int ByteBits = 8;

void Expect(bool condition) {
    if (!condition) {
        std::abort();
    }
}

uint16_t Word(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] << ByteBits | at[1]);
}

// The answers as the master must get them, read from the stream by the protocol's own rules;
// whole: the stream held nothing but headers that can be Modbus.
std::string Expected(const uint8_t* stream, size_t size, bool& whole) {
    std::string frames;
    size_t at = 0;
    whole = true;
    while (size - at >= Header) {
        const size_t length = Word(stream + at + 4);
        if (Word(stream + at + 2) != 0 || length < LeastLength || length > MostLength) {
            whole = false;
            break;
        }
        if (size - at < Header - 1 + length) {
            break;
        }
        const uint8_t* pdu = stream + at + Header;
        if (Word(stream + at) == OurTransaction) {
            std::string frame(1, static_cast<char>(Address));
            frame.append(reinterpret_cast<const char*>(pdu), length - 1);
            const uint16_t crc =
                RtuCrc(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
            frame += static_cast<char>(crc & 0xFF);
            frame += static_cast<char>(crc >> ByteBits);
            frames += frame;
        }
        at += Header - 1 + length;
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    TServingPeer peer(data + 1, size - 1, data[0] & PieceMask, (data[0] & ClosesBit) != 0);
    TServedLine served("modbus-tcp://gw.example", peer);
    TLine& line = served.Line();
    TWireBytes sent;
    TWireBytes received;
    Expect(line.Open(TDcb(), nullptr, sent, received) == 0);
    TWireBytes wire;
    Expect(line.Write(Request, sizeof Request, wire) == 0);
    Expect(peer.Sent == Sent);
    std::string handed;
    int error = 0;
    // Every read takes a piece, hands bytes over or finds none: twice a read a byte is enough.
    for (size_t i = 0; i <= 2 * size + 1 && error == 0; ++i) {
        uint8_t buffer[64];
        size_t transferred = 0;
        error = line.Read(buffer, sizeof buffer, transferred, received, ReadRequestMs);
        handed.append(reinterpret_cast<const char*>(buffer), transferred);
    }
    Expect(received == std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    bool whole = false;
    const std::string expected = Expected(data + 1, size - 1, whole);
    Expect(whole ? handed == expected : handed.rfind(expected, 0) == 0);
    line.Close();
    return 0;
}
