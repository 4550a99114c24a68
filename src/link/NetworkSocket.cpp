/*
 * Gives the process-wide system socket, or the one a test swapped in.
 */
#include "link/NetworkSocket.h"

namespace dravik {

NetworkSocket& SystemNetworkSocket() {
    static NetworkSocket system;
    return system;
}

NetworkSocket& CurrentNetworkSocket() {
    return CurrentSeam(SystemNetworkSocket());
}

} // namespace dravik
