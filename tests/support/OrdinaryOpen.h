#pragma once

#include <string>

namespace dravik::test {

// 0 when a user without privileges can open the device, else the errno of the refusal. The
// privileged user passes over the exclusive-use flag, so the open is made as nobody then.
int OpenAsOrdinaryUser(const std::string& link);

} // namespace dravik::test
