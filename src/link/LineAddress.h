#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dravik {

enum class TLineKind {
    Serial,    // a device path
    Tcp,       // tcp://HOST:PORT: RTU frames over a raw TCP stream
    Rfc2217,   // rfc2217://HOST:PORT: telnet with the COM-port control option
    ModbusTcp, // modbus-tcp://HOST[:PORT]: the MBAP header, no CRC
};

// Where a port number leads, as the port map, `-d` or the connection dialog give it.
struct TLineAddress {
    static constexpr uint16_t ModbusTcpPort = 502;
    static constexpr uint8_t DefaultUnit = 32;
    static constexpr uint32_t MostAllowanceMs = 60000; // a minute: beyond any network worth using

    TLineKind Kind = TLineKind::Serial;
    std::string Text; // as written
    std::string Host; // without the brackets of an IPv6 address
    uint16_t Port = 0;
    uint8_t Unit = DefaultUnit;               // modbus-tcp's unit id (?unit=N)
    std::optional<uint32_t> ReplyAllowanceMs; // ?timeout=MS; none: measured at connect
};

// Whether text names a network line (it has a scheme), right or wrong.
bool IsNetworkAddress(const std::string& text);

// The address of text: a device path is a serial line; a network address must have a known
// scheme, a host, a port 1..65535 (modbus-tcp may leave it out) and only known parameters.
// Gives nothing when the network address is wrong, and says why in fault (Windows-1251: the
// window and the link's message show it to the technician).
std::optional<TLineAddress> ParseLineAddress(const std::string& text, std::string* fault = nullptr);

// "RFC 2217", "TCP", "Modbus TCP" or "serial".
const char* LineKindName(TLineKind kind);

} // namespace dravik
