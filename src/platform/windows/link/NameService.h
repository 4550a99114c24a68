#pragma once

#include "base/ScopedSeam.h"
#include "link/NetworkSocket.h"

#include <string>
#include <vector>

namespace dravik {

// The system's name look-up as the Windows side calls it: GetAddrInfoW, which waits as long as
// the name servers do and cannot be told to stop. NetworkSocket::Resolve runs it on a thread of
// its own and stops waiting for it at its bound or the cancellation; a test swaps it
// (ScopedNameService) for a name server that never answers. A service put in place must live
// on after the test: a look-up given up still runs on it.
class NameService {
public:
    virtual ~NameService() = default;
    // The addresses of host for a TCP connection to service: 0 or GetAddrInfoW's error.
    virtual int LookUp(const std::wstring& host, const std::wstring& service,
                       std::vector<TSocketAddress>& found);
};

NameService& SystemNameService();
NameService& CurrentNameService();

using ScopedNameService = ScopedSeam<NameService>;

} // namespace dravik
