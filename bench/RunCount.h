#pragma once

namespace dravik::bench {

// How often each figure is measured: the program's first argument when it is a positive
// number, else defaultRuns. bench/run.sh passes its BENCH_RUNS there.
int RunCount(int argc, char** argv, int defaultRuns);

} // namespace dravik::bench
