// RunAtOnce: every job once, several at the same moment, never more than the bound.
#include "base/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

constexpr auto MeetingDeadline = std::chrono::seconds(30); // generous: a loaded machine is slow

TEST(ParallelRunTest, RunsEveryJobOnceAndNeverMoreThanTheBoundTogether) {
    struct Case {
        size_t Count;
        size_t MostAtOnce;
    };
    for (const Case c : {Case{0, 4}, Case{1, 4}, Case{50, 4}, Case{5, 32}, Case{7, 0}}) {
        SCOPED_TRACE(std::to_string(c.Count) + " jobs, " + std::to_string(c.MostAtOnce));
        std::vector<std::atomic<int>> runs(c.Count);
        std::atomic<size_t> running{0};
        std::atomic<size_t> most{0};
        RunAtOnce(c.Count, c.MostAtOnce, [&](size_t i) {
            const size_t now = ++running;
            size_t seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            ++runs[i];
            --running;
        });
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto& n) { return n == 1; }));
        EXPECT_LE(most.load(), std::max<size_t>(c.MostAtOnce, 1));
    }
}

// The first jobs wait for each other: run one after another they could never meet.
TEST(ParallelRunTest, RunsTheJobsAtTheSameMoment) {
    constexpr size_t Together = 3;
    std::mutex lock;
    std::condition_variable arrived;
    size_t count = 0;
    std::atomic<size_t> met{0};
    RunAtOnce(Together, Together, [&](size_t) {
        std::unique_lock hold(lock);
        ++count;
        arrived.notify_all();
        if (arrived.wait_for(hold, MeetingDeadline, [&] { return count == Together; })) {
            ++met;
        }
    });
    EXPECT_EQ(met.load(), Together);
}

} // namespace
} // namespace dravik::test
