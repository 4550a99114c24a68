#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dravik::test {

// The real dravik_conf, copied into the current directory with a settings file beside it that
// leads COM1 to link, so that neither the build's own settings nor the user's are touched.
// Started with the given environment on top of the test's (an empty value removes the
// variable), its output in conf.out and conf.err, its link log in the current directory and its
// history under state/.
class WindowProcess {
public:
    explicit WindowProcess(const std::string& link);

    pid_t Start(const std::map<std::string, std::string>& environment,
                const std::vector<std::string>& arguments = {}) const;

private:
    std::string Program;
};

} // namespace dravik::test
