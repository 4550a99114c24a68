#pragma once

#include <string>
#include <sys/types.h>

namespace dravik::test {

// Another program that has a device open for the life of the object: `sleep`, with the device as
// its standard input and no other descriptor of the test's. program may name another path to
// run it by (a link to sleep under another name, which the process table then shows).
class HoldingProcess {
public:
    // throws std::runtime_error
    explicit HoldingProcess(const std::string& device, const std::string& program = "sleep");
    ~HoldingProcess();
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    pid_t Pid() const { return Child; }

private:
    pid_t Child = -1;
};

} // namespace dravik::test
