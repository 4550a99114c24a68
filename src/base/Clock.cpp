/*
 * Gives the seam's current clock, which defaults to the system clock.
 */
#include "base/Clock.h"

namespace dravik {

Clock& CurrentClock() {
    return CurrentSeam(SystemClock());
}

} // namespace dravik
