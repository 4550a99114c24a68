#pragma once

#include "support/PseudoTerminal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace dravik::bench {

// The worst line a transfer can meet and still end: a controller at slave 32 on a
// pseudo-terminal that lets every exchange through only on its fifth attempt. The four attempts
// before it get the slave's address every 100 ms, so that only their bound ends them; the fifth
// gets its echo a byte at a time and the answer shortly before its bound; after a good write
// answer the line chatters through the whole quiet pause. Registers hold what writes leave.
class TMixedLine {
public:
    static constexpr size_t RegisterCount = 512;

    explicit TMixedLine(std::array<uint16_t, RegisterCount> registers);
    ~TMixedLine();
    TMixedLine(const TMixedLine&) = delete;
    TMixedLine& operator=(const TMixedLine&) = delete;

    const std::string& Path() const { return Line.SlavePath(); }

private:
    using TBytes = std::vector<uint8_t>;
    struct TSend; // one planned send: when, and what

    void Serve();
    std::vector<TSend> Plan(const TBytes& request, size_t attempt) const;
    TBytes Answer(const TBytes& request);

    test::PseudoTerminal Line;
    std::array<uint16_t, RegisterCount> Memory;
    std::atomic<bool> Stopping{false};
    std::thread Worker;
};

} // namespace dravik::bench
