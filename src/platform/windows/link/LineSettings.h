#pragma once

#include "link/LineSettings.h"

#include <windows.h>

namespace dravik {

// The line settings of dcb over the port's own record (GetCommState's), field for field: TDcb is
// laid out after the Win32 DCB, so nothing is lost; what the driver cannot do, SetCommState
// refuses (ERROR_INVALID_PARAMETER, EINVAL above). The characters and limits of software flow
// control stay the port's.
void PutLineSettings(const TDcb& dcb, DCB& state);

} // namespace dravik
