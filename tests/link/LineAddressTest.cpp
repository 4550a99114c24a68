/*
 * Checks that ParseLineAddress reads the kind, host, port, unit and optional reply allowance of
 * each address, and keeps the text as given. Every wrong address in the list must be refused with
 * a non-empty reason, while IsNetworkAddress still recognises it as a network address.
 */
#include "link/LineAddress.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

TEST(LineAddressTest, ReadsEveryKindAndItsParameters) {
    struct Case {
        const char* Text;
        TLineKind Kind;
        const char* Host;
        uint16_t Port;
        uint8_t Unit;
        // -1 marks the absence of a timeout.
        int Allowance; // -1: none given
    };
    // A serial path has an empty host and port 0. The unit is 32 unless given. modbus-tcp defaults
    // to port 502. Brackets around an IPv6 host are dropped. A trailing slash is accepted.
    const Case cases[] = {
        {"/dev/ttyUSB0", TLineKind::Serial, "", 0, 32, -1},
        {"tcp://10.0.0.7:4001", TLineKind::Tcp, "10.0.0.7", 4001, 32, -1},
        {"rfc2217://gw.example:4001?timeout=700", TLineKind::Rfc2217, "gw.example", 4001, 32, 700},
        {"modbus-tcp://10.0.0.9", TLineKind::ModbusTcp, "10.0.0.9", 502, 32, -1},
        {"modbus-tcp://[fe80::1]:1502?unit=7&timeout=0", TLineKind::ModbusTcp, "fe80::1", 1502, 7,
         0},
        {"tcp://host:1/", TLineKind::Tcp, "host", 1, 32, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto address = ParseLineAddress(c.Text);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->Kind, c.Kind);
        EXPECT_EQ(address->Text, c.Text);
        EXPECT_EQ(address->Host, c.Host);
        EXPECT_EQ(address->Port, c.Port);
        EXPECT_EQ(address->Unit, c.Unit);
        // Mapping absence to UINT32_MAX on both sides keeps an explicit timeout of 0 distinct from
        // no timeout.
        EXPECT_EQ(address->ReplyAllowanceMs.value_or(UINT32_MAX),
                  c.Allowance < 0 ? UINT32_MAX : static_cast<uint32_t>(c.Allowance));
    }
}

TEST(LineAddressTest, RefusesWrongAddressesWithAReason) {
    // The unit parameter is refused on tcp but accepted on modbus-tcp, and 256 is too large for
    // it. modbus-tcp needs no port, so "h?unit=256" fails on the unit alone.
    const char* const wrong[] = {
        "udp://host:1",
        "tcp://host",
        "tcp://:4001",
        "tcp://host:0",
        "tcp://host:65536",
        "rfc2217://host:x",
        "tcp://host:1?unit=3",
        "modbus-tcp://h?unit=256",
        "tcp://host:1?timeout=-1",
        "tcp://[::1:1",
        "tcp://host:1?colour=red",
    };
    for (const char* text : wrong) {
        SCOPED_TRACE(text);
        std::string fault;
        EXPECT_FALSE(ParseLineAddress(text, &fault).has_value());
        EXPECT_FALSE(fault.empty());
        // A refused address is still recognised as a network address.
        EXPECT_TRUE(IsNetworkAddress(text));
    }
}

} // namespace
} // namespace dravik
