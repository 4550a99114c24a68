#pragma once

#include "link/Line.h"
#include "link/LineAddress.h"

#include <memory>

namespace dravik {

// The backend for the address's kind.
std::unique_ptr<TLine> MakeLine(const TLineAddress& address);

} // namespace dravik
