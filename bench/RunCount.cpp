/*
 * A missing, non-numeric or non-positive first argument yields the default run count.
 */
#include "RunCount.h"

#include <cstdlib>

namespace dravik::bench {

int RunCount(int argc, char** argv, int defaultRuns) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    return runs > 0 ? runs : defaultRuns;
}

} // namespace dravik::bench
