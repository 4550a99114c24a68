#pragma once

#include <cstddef>
#include <functional>

namespace dravik {

// Runs job(0) .. job(count - 1) on threads of their own, at most mostAtOnce (0 counts as 1) at
// a time, the jobs taken in their order as threads come free; returns once every job has ended.
// A job must not throw. When the system refuses a thread, the threads there are (or the caller
// alone) take the rest, so every job still runs.
void RunAtOnce(size_t count, size_t mostAtOnce, const std::function<void(size_t)>& job);

} // namespace dravik
