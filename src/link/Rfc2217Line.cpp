#include "link/Rfc2217Line.h"

#include "base/Clock.h"
#include "link/LineErrors.h"

#include <algorithm>
#include <cerrno>

namespace dravik {
namespace {

// Telnet (RFC 854) and its options.
using telnet::Do;
using telnet::Dont;
using telnet::Iac;
using telnet::Sb;
using telnet::Se;
using telnet::Will;
using telnet::Wont;
constexpr uint8_t OptionBinary = 0;
constexpr uint8_t OptionSuppressGoAhead = 3;
constexpr uint8_t OptionComPort = 44;

// RFC 2217's commands from the client; the server answers each with its code plus 100.
constexpr uint8_t SetBaudRate = 1;
constexpr uint8_t SetDataSize = 2;
constexpr uint8_t SetParity = 3;
constexpr uint8_t SetStopSize = 4;
constexpr uint8_t SetControl = 5;
constexpr uint8_t PurgeData = 12;
constexpr uint8_t ServerOffset = 100;
constexpr uint8_t ParityNone = 1;
constexpr uint8_t StopOne = 1;
constexpr uint8_t ControlNoFlow = 1;
constexpr uint8_t PurgeBoth = 3; // the far end's receive and transmit buffers
constexpr uint32_t AllSettings = (1u << (SetControl - SetBaudRate + 1)) - 1;
constexpr int ByteBits = 8;
// Negotiation takes a few hundred bytes at most; a far end that sends more before it is done
// streams something else (a talking port, a wrong service) and must not fill memory or the log.
constexpr size_t NegotiationWireBytes = 4096;

void Subnegotiation(uint8_t command, const TWireBytes& value, TWireBytes& out) {
    out += {static_cast<char>(Iac), static_cast<char>(Sb), static_cast<char>(OptionComPort),
            static_cast<char>(command)};
    for (const char byte : value) {
        out += byte;
        if (static_cast<uint8_t>(byte) == Iac) {
            out += byte;
        }
    }
    out += {static_cast<char>(Iac), static_cast<char>(Se)};
}

TWireBytes Byte(uint8_t value) {
    return TWireBytes(1, static_cast<char>(value));
}

// The settings the controller's line needs; the rate in network byte order.
TWireBytes Settings(const TDcb& dcb) {
    TWireBytes out;
    TWireBytes rate;
    for (int shift = 3 * ByteBits; shift >= 0; shift -= ByteBits) {
        rate += static_cast<char>((dcb.BaudRate >> shift) & 0xFF);
    }
    Subnegotiation(SetBaudRate, rate, out);
    Subnegotiation(SetDataSize, Byte(dcb.ByteSize), out);
    Subnegotiation(SetParity, Byte(ParityNone), out);
    Subnegotiation(SetStopSize, Byte(StopOne), out);
    Subnegotiation(SetControl, Byte(ControlNoFlow), out);
    return out;
}

bool WeOffer(uint8_t option) {
    return option == OptionComPort || option == OptionBinary;
}

bool WeAccept(uint8_t option) {
    // Not ECHO: it would send our own requests back to us.
    return option == OptionBinary || option == OptionSuppressGoAhead;
}

} // namespace

int TRfc2217Line::Negotiate(const TDcb& dcb, TWireBytes& sent, TWireBytes& received) {
    Clock& clock = CurrentClock();
    Say(Will, OptionComPort);
    Say(Will, OptionBinary);
    Say(Do, OptionBinary);
    Say(Do, OptionSuppressGoAhead);
    const uint32_t start = clock.TickCount();
    const uint32_t bound = NegotiationBoundMs();
    uint32_t settingsSent = 0;
    bool settingsGone = false;
    int error = 0;
    const size_t receivedBefore = received.size();
    while (error == 0 && !Settled()) {
        if (PortControl && !settingsGone) {
            Answers += Settings(dcb);
            settingsGone = true;
            settingsSent = clock.TickCount();
        }
        if (!Answers.empty()) {
            error = SendWire(Answers);
            sent += Answers;
            Answers.clear();
        }
        const uint32_t spent = clock.TickCount() - start;
        if (error == 0 && Refused) {
            error = LineNoPortControl;
        } else if (error == 0 && received.size() - receivedBefore > NegotiationWireBytes) {
            error = LineEndlessNegotiation;
        } else if (error == 0 && spent >= bound) {
            error = LineNegotiationTimeout; // what the far end is, is not known
        } else if (error == 0 && Cancellation() != nullptr && Cancellation()->IsCancelled()) {
            error = ECANCELED;
        } else if (error == 0) {
            error = ReceiveSome(received, WaitSliceMs);
        }
    }
    if (error == 0 && settingsGone) {
        // The settings went to the far port and back: the round trip as the answers will see it.
        // (A server that confirmed them before they went out measured nothing.)
        RoundTripMs = std::max(RoundTripMs, clock.TickCount() - settingsSent);
    }
    return error;
}

uint32_t TRfc2217Line::NegotiationBoundMs() const {
    return NegotiationBaseMs + NegotiationExchanges * NetworkAllowanceMs();
}

bool TRfc2217Line::Settled() const {
    return PortControl && SettingsAnswered == AllSettings;
}

void TRfc2217Line::Say(uint8_t verb, uint8_t option) {
    Answers += {static_cast<char>(Iac), static_cast<char>(verb), static_cast<char>(option)};
    if (verb == Will || verb == Wont) {
        SaidWill[option] = verb == Will;
    } else {
        SaidDo[option] = verb == Do;
    }
}

void TRfc2217Line::Encode(const uint8_t* frame, size_t count, TWireBytes& out) {
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        out += static_cast<char>(frame[i]);
        if (frame[i] == Iac) {
            out += static_cast<char>(Iac);
        }
    }
}

int TRfc2217Line::Decode(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Step(bytes[i]);
        if (Sub.size() > LongestSubnegotiation) {
            Sub.clear();
            State = TState::Data;
            return LineEndlessNegotiation;
        }
    }
    return 0;
}

// One byte through telnet's states: data to Ready, commands answered, subnegotiations gathered.
void TRfc2217Line::Step(uint8_t byte) {
    switch (State) {
    case TState::Data:
        if (byte == Iac) {
            State = TState::Command;
        } else {
            Ready.push_back(byte);
        }
        break;
    case TState::Command:
        State = TState::Data;
        if (byte == Iac) {
            Ready.push_back(byte);
        } else if (byte >= Will && byte <= Dont) {
            Verb = byte;
            State = TState::Option;
        } else if (byte == Sb) {
            Sub.clear();
            State = TState::Sub;
        }
        break;
    case TState::Option:
        OnOption(Verb, byte);
        State = TState::Data;
        break;
    case TState::Sub:
        if (byte == Iac) {
            State = TState::SubCommand;
        } else {
            Sub += static_cast<char>(byte);
        }
        break;
    case TState::SubCommand:
        State = byte == Iac ? TState::Sub : TState::Data;
        if (byte == Iac) {
            Sub += static_cast<char>(byte);
        } else if (byte == Se) {
            OnSubnegotiation();
        }
        break;
    }
}

// Agrees to what we offer or accept, declines the rest once; an answer to our own question
// is not answered again.
void TRfc2217Line::OnOption(uint8_t verb, uint8_t option) {
    switch (verb) {
    case Do:
        PortControl = PortControl || option == OptionComPort;
        if (WeOffer(option) && !SaidWill[option]) {
            Say(Will, option);
        } else if (!WeOffer(option) && !Declined[option]) {
            Say(Wont, option);
            Declined[option] = true;
        }
        break;
    case Dont:
        Refused = Refused || option == OptionComPort;
        if (SaidWill[option]) {
            Say(Wont, option);
        }
        break;
    case Will:
        if (WeAccept(option) && !SaidDo[option]) {
            Say(Do, option);
        } else if (!WeAccept(option) && !Declined[option]) {
            Say(Dont, option);
            Declined[option] = true;
        }
        break;
    default: // Wont
        if (SaidDo[option]) {
            Say(Dont, option);
        }
        break;
    }
}

void TRfc2217Line::OnSubnegotiation() {
    if (Sub.size() < 2 || static_cast<uint8_t>(Sub[0]) != OptionComPort) {
        return;
    }
    const auto command = static_cast<uint8_t>(Sub[1]);
    if (command >= ServerOffset + SetBaudRate && command <= ServerOffset + SetControl) {
        SettingsAnswered |= 1u << (command - ServerOffset - SetBaudRate);
    }
}

// Late bytes are gone on this side; the far end drops what its port still holds, and hears
// whatever negotiation we still owe it.
void TRfc2217Line::BeforeRequest(TWireBytes& out) {
    out += Answers;
    Answers.clear();
    Subnegotiation(PurgeData, Byte(PurgeBoth), out);
}

} // namespace dravik
