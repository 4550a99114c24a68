/*
 * Asks GetAddrInfoW for a host's TCP addresses for a service and copies each one into the caller's
 * vector. SystemNameService holds one function-local instance, built on its first call.
 * CurrentNameService hands that instance to CurrentSeam, so a scoped replacement can answer in its
 * place.
 */
#include "platform/windows/link/NameService.h"

#include <cstring>
#include <winsock2.h> // before ws2tcpip.h, which builds on it
#include <ws2tcpip.h>

namespace dravik {

int NameService::LookUp(const std::wstring& host, const std::wstring& service,
                        std::vector<TSocketAddress>& found) {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* list = nullptr;
    if (const int error = ::GetAddrInfoW(host.c_str(), service.c_str(), &hints, &list);
        error != 0) {
        return error;
    }
    // The list is freed only after every entry is copied, so the copies never point into it.
    for (const ADDRINFOW* one = list; one != nullptr; one = one->ai_next) {
        // An entry longer than MostBytes is skipped silently; found is appended to, never cleared,
        // and a host with no entry that fits still returns 0.
        if (one->ai_addrlen <= TSocketAddress::MostBytes) {
            TSocketAddress& address = found.emplace_back();
            address.Family = one->ai_family;
            address.Size = static_cast<uint32_t>(one->ai_addrlen);
            std::memcpy(address.Bytes.data(), one->ai_addr, one->ai_addrlen);
        }
    }
    ::FreeAddrInfoW(list);
    return 0;
}

NameService& SystemNameService() {
    static NameService system;
    return system;
}

NameService& CurrentNameService() {
    return CurrentSeam(SystemNameService());
}

} // namespace dravik
