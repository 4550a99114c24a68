/*
 * Turns the text given for a port into a TLineAddress: text without a scheme mark stays a serial
 * device path, while a network address is split into scheme, host, port and query parameters,
 * checked in that order. The first check that fails writes its reason into the optional fault and
 * gives nothing, so a caller gets a whole address or none.
 */
#include "link/LineAddress.h"

#include "base/Text.h"

#include <charconv>

namespace dravik {
namespace {

// Its presence anywhere marks a network address; the scheme is whatever stands before its first
// occurrence.
constexpr const char* SchemeMark = "://";

struct TScheme {
    const char* Name;
    TLineKind Kind;
};

constexpr TScheme Schemes[] = {
    {"tcp", TLineKind::Tcp},
    {"rfc2217", TLineKind::Rfc2217},
    {"modbus-tcp", TLineKind::ModbusTcp},
};

constexpr uint32_t MaxUnit = 255;

// Only decimal digits filling the whole text and not above most pass: "", "+5", "5x" and values
// overflowing uint32_t make from_chars fail or stop short.
std::optional<uint32_t> Number(const std::string& text, uint32_t most) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value > most) {
        return std::nullopt;
    }
    return value;
}

// Returns nothing so ParseLineAddress can return it directly; the bool helpers call it only to
// record the reason.
std::optional<TLineAddress> Fail(std::string* fault, const std::string& why) {
    if (fault != nullptr) {
        *fault = why;
    }
    return std::nullopt;
}

// HOST:PORT, [IPV6]:PORT, or a host alone when the port may be left out.
bool SplitHostPort(const std::string& text, TLineAddress& address, std::string* fault) {
    std::string port;
    // A bracketed host keeps its colons; after ] only :PORT may follow.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            Fail(fault, Cp1251("нет закрывающей ]"));
            return false;
        }
        address.Host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') {
                Fail(fault, Cp1251("после ] ожидается :ПОРТ"));
                return false;
            }
            port = text.substr(close + 2);
        }
    } else {
        // The last colon splits, so "a:b:502" gives host "a:b"; with no colon substr takes the
        // whole text as host and the port stays empty.
        const size_t colon = text.rfind(':');
        address.Host = text.substr(0, colon);
        if (colon != std::string::npos) {
            port = text.substr(colon + 1);
        }
    }
    if (address.Host.empty()) {
        Fail(fault, Cp1251("нет узла"));
        return false;
    }
    // Only modbus-tcp may leave the port out and gets 502; for other kinds an empty port fails
    // Number.
    if (port.empty() && address.Kind == TLineKind::ModbusTcp) {
        address.Port = TLineAddress::ModbusTcpPort;
        return true;
    }
    const auto number = Number(port, UINT16_MAX);
    // Port 0 passes Number but is refused, keeping 1..65535.
    if (!number || *number == 0) {
        Fail(fault, Cp1251("нет порта 1..65535"));
        return false;
    }
    address.Port = static_cast<uint16_t>(*number);
    return true;
}

bool ReadParameters(const std::string& text, TLineAddress& address, std::string* fault) {
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('&', start), text.size());
        const std::string item = text.substr(start, end - start);
        const size_t equals = item.find('=');
        const std::string name = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        // A repeated parameter overwrites the earlier one; an empty or missing value fails the
        // number check.
        if (name == "timeout") {
            address.ReplyAllowanceMs = Number(value, TLineAddress::MostAllowanceMs);
            if (!address.ReplyAllowanceMs) {
                Fail(fault, Cp1251("timeout должен быть от 0 до 60000 мс"));
                return false;
            }
        } else if (name == "unit" && address.Kind == TLineKind::ModbusTcp) {
            const auto unit = Number(value, MaxUnit);
            if (!unit) {
                Fail(fault, Cp1251("unit должен быть от 0 до 255"));
                return false;
            }
            address.Unit = static_cast<uint8_t>(*unit);
        } else {
            Fail(fault, Cp1251("неизвестный параметр ") + name);
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

bool IsNetworkAddress(const std::string& text) {
    return text.find(SchemeMark) != std::string::npos;
}

std::optional<TLineAddress> ParseLineAddress(const std::string& text, std::string* fault) {
    TLineAddress address;
    address.Text = text;
    if (!IsNetworkAddress(text)) {
        return address;
    }
    const size_t mark = text.find(SchemeMark);
    const std::string scheme = text.substr(0, mark);
    bool known = false;
    for (const TScheme& entry : Schemes) {
        if (scheme == entry.Name) {
            address.Kind = entry.Kind;
            known = true;
        }
    }
    if (!known) {
        return Fail(fault, Cp1251("неизвестная схема ") + scheme + " (tcp, rfc2217, modbus-tcp)");
    }
    std::string rest = text.substr(mark + 3);
    const size_t query = rest.find('?');
    const std::string parameters = query == std::string::npos ? "" : rest.substr(query + 1);
    rest = rest.substr(0, query);
    if (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    if (!SplitHostPort(rest, address, fault)) {
        return std::nullopt;
    }
    if (query != std::string::npos && !ReadParameters(parameters, address, fault)) {
        return std::nullopt;
    }
    return address;
}

const char* LineKindName(TLineKind kind) {
    switch (kind) {
    case TLineKind::Tcp:
        return "TCP";
    case TLineKind::Rfc2217:
        return "RFC 2217";
    case TLineKind::ModbusTcp:
        return "Modbus TCP";
    case TLineKind::Serial:
        break;
    }
    return "serial";
}

} // namespace dravik
