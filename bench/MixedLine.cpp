#include "MixedLine.h"

#include "protocol/AttemptBound.h"
#include "protocol/ModbusPdu.h"
#include "support/Frames.h"

#include <algorithm>
#include <chrono>
#include <poll.h>

namespace dravik::bench {
namespace {

using TClock = std::chrono::steady_clock;
using TMs = std::chrono::duration<double, std::milli>;

constexpr uint8_t Address = 32;
constexpr uint8_t ReadFunction = 0x03;
constexpr uint8_t WriteFunction = 0x10;
constexpr uint8_t ReleasedLine = 0x00; // what chatters through the quiet pause
constexpr size_t Attempts = 5;
constexpr int32_t ReplyTimeoutMs = 500;
constexpr double ChatterMs = 100; // far below the reply timeout, on a busy machine too
// The answer's last byte comes this long before the attempt's bound, and chatter stops this
// long before a bound: room for the peer's own late wake-ups.
constexpr double AnswerSlackMs = 100;
constexpr double ChatterStopMs = 50;
constexpr int LookMs = 20; // how soon the peer notices a stop while the line is quiet

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The length of the function-3 or function-16 request at the start of heard; 0 while it has not
// all come.
size_t RequestLength(const std::vector<uint8_t>& heard) {
    if (heard.size() >= 8 && heard[1] == ReadFunction) {
        return 8;
    }
    const bool whole = heard.size() >= 7 && heard.size() >= size_t{9} + heard[6];
    return whole ? size_t{9} + heard[6] : 0;
}

uint32_t BoundOf(const std::vector<uint8_t>& request) {
    TModbusPdu pdu;
    for (size_t i = 1; i + 2 < request.size(); ++i) {
        pdu.PutValue(request[i], 1);
    }
    return AttemptBound(pdu, ReplyTimeoutMs);
}

} // namespace

struct TMixedLine::TSend {
    double AtMs; // after the request came
    TBytes Bytes;
};

TMixedLine::TMixedLine(std::array<uint16_t, RegisterCount> registers)
    : Memory(registers), Worker([this] { Serve(); }) {
}

TMixedLine::~TMixedLine() {
    Stopping = true;
    Worker.join();
}

std::vector<TMixedLine::TSend> TMixedLine::Plan(const TBytes& request, size_t attempt) const {
    const double bound = BoundOf(request);
    std::vector<TSend> plan;
    const auto chatter = [&plan](uint8_t byte, double from, double until) {
        for (double at = from; at < until - ChatterStopMs; at += ChatterMs) {
            plan.push_back({at, {byte}});
        }
    };
    if (attempt + 1 < Attempts) {
        chatter(Address, 0, bound);
        return plan;
    }
    const double answerAt = bound - AnswerSlackMs;
    const double step = answerAt / static_cast<double>(request.size() + 1);
    for (size_t i = 0; i < request.size(); ++i) {
        plan.push_back({step * static_cast<double>(i + 1), {request[i]}});
    }
    plan.push_back({answerAt, {}}); // the answer, made when it is due
    if (request[1] == WriteFunction) {
        chatter(ReleasedLine, answerAt + ChatterMs, answerAt + QuietPauseBound(ReplyTimeoutMs));
    }
    return plan;
}

TMixedLine::TBytes TMixedLine::Answer(const TBytes& request) {
    const size_t start = Word(request, 2);
    const size_t count = Word(request, 4);
    TBytes answer = {Address, request[1]};
    if (request[1] == ReadFunction) {
        answer.push_back(static_cast<uint8_t>(2 * count));
        for (size_t i = 0; i < count; ++i) {
            answer.push_back(static_cast<uint8_t>(Memory[start + i] >> 8));
            answer.push_back(static_cast<uint8_t>(Memory[start + i] & 0xFF));
        }
        return test::Framed(answer);
    }
    for (size_t i = 0; i < count; ++i) {
        Memory[start + i] = Word(request, 7 + 2 * i);
    }
    answer.insert(answer.end(), request.begin() + 2, request.begin() + 6);
    return test::Framed(answer);
}

void TMixedLine::Serve() {
    TBytes heard;
    TBytes request;
    std::vector<TSend> plan;
    size_t next = 0; // the next send of the plan
    TClock::time_point came;
    for (size_t requests = 0; !Stopping;) {
        int wait = LookMs;
        if (next < plan.size()) {
            const double due = plan[next].AtMs - TMs(TClock::now() - came).count();
            wait = std::clamp(static_cast<int>(due), 0, LookMs);
        }
        pollfd line{Line.MasterFd(), POLLIN, 0};
        ::poll(&line, 1, wait);
        const TBytes more = Line.Available();
        heard.insert(heard.end(), more.begin(), more.end());
        if (const size_t length = RequestLength(heard); length != 0) {
            came = TClock::now();
            request.assign(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(length));
            heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(length));
            plan = Plan(request, requests++ % Attempts);
            next = 0;
        }
        for (; next < plan.size() && plan[next].AtMs <= TMs(TClock::now() - came).count(); ++next) {
            Line.Send(plan[next].Bytes.empty() ? Answer(request) : plan[next].Bytes);
        }
    }
}

} // namespace dravik::bench
