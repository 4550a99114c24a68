#pragma once

#include "link/NetworkLine.h"

#include <array>
#include <cstdint>

namespace dravik {

// Telnet's (RFC 854) command bytes: IAC starts a command, and is doubled in the data.
namespace telnet {
constexpr uint8_t Iac = 255;
constexpr uint8_t Dont = 254;
constexpr uint8_t Do = 253;
constexpr uint8_t Wont = 252;
constexpr uint8_t Will = 251;
constexpr uint8_t Sb = 250; // a subnegotiation, up to IAC SE
constexpr uint8_t Se = 240;
} // namespace telnet

// rfc2217://HOST:PORT: telnet with the COM-port control option (RFC 2217). At the start the far
// port is set to the line settings (19200 8N1, no flow control) and binary transmission is
// agreed; before each request the far end purges its buffers. 0xFF is doubled in what goes out
// and undone in what comes in; negotiation inside the stream is answered and never reaches the
// master.
class TRfc2217Line : public TNetworkLine {
public:
    // Negotiation has this much, and a reply's network allowance for each of its two exchanges
    // (the options, then the settings): a slow network or ?timeout=MS gives it longer.
    static constexpr uint32_t NegotiationBaseMs = 3000;
    static constexpr uint32_t NegotiationExchanges = 2;
    // Longer than any subnegotiation RFC 2217 has: one that goes on is no COM-port control.
    static constexpr size_t LongestSubnegotiation = 256;

    using TNetworkLine::TNetworkLine;

    // How long negotiation may take on this connection.
    uint32_t NegotiationBoundMs() const;

protected:
    int Negotiate(const TDcb& dcb, TWireBytes& sent, TWireBytes& received) override;
    void Encode(const uint8_t* frame, size_t count, TWireBytes& out) override;
    int Decode(const uint8_t* bytes, size_t count) override;
    void BeforeRequest(TWireBytes& out) override;

private:
    enum class TState : uint8_t { Data, Command, Option, Sub, SubCommand };

    void Step(uint8_t byte);
    void Say(uint8_t verb, uint8_t option);
    void OnOption(uint8_t verb, uint8_t option);
    void OnSubnegotiation();
    bool Settled() const;

    TState State = TState::Data;
    uint8_t Verb = 0;
    std::string Sub;    // the subnegotiation being received
    TWireBytes Answers; // what the parser must say back, sent after each decode
    // What we last said of each option, so that an answer never starts a loop.
    std::array<bool, 256> SaidWill{};
    std::array<bool, 256> SaidDo{};
    std::array<bool, 256> Declined{};
    bool PortControl = false;      // the far end said DO COM-PORT-OPTION
    bool Refused = false;          // it said DONT COM-PORT-OPTION
    uint32_t SettingsAnswered = 0; // a bit per setting the far end confirmed
};

} // namespace dravik
