#pragma once

#include "Options.h"

namespace sim {

// The same registers served as Modbus TCP on 127.0.0.1:Options::TcpPort by libmodbus, one
// client at a time, as a gateway in front of the controller would answer: unit id 32 or 255.
// Prints "modbus-tcp://127.0.0.1:PORT" when it listens; ends on SIGINT or SIGTERM.
void ServeTcp(const Options& options);

} // namespace sim
