/*
 * Runs numbered jobs on a few threads that each take the next index from one shared atomic
 * counter.
 */
#include "base/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace dravik {

void RunAtOnce(size_t count, size_t mostAtOnce, const std::function<void(size_t)>& job) {
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            job(i);
        }
    };
    std::vector<std::thread> threads;
    // Zero jobs start no thread.
    const size_t wanted = std::min(count, std::max<size_t>(mostAtOnce, 1));
    try {
        while (threads.size() < wanted) {
            threads.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // With no thread started, the caller runs every job itself; otherwise the started threads
        // drain the counter.
        if (threads.empty()) {
            work();
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

} // namespace dravik
