/*
 * Tells whether an unprivileged user can open a device by trying the open in a forked child and
 * reading the child's exit status: 0 for success, else the errno of the refusal.
 */
#include "support/OrdinaryOpen.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravik::test {
namespace {

constexpr uid_t Nobody = 65534;

} // namespace

int OpenAsOrdinaryUser(const std::string& link) {
    // The link is resolved so that chmod changes the device itself.
    char* real = ::realpath(link.c_str(), nullptr);
    const std::string path = real != nullptr ? real : link;
    std::free(real);
    if (::geteuid() == 0) {
        ::chmod(path.c_str(), 0666);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group is dropped before the user, since after setuid the process could no longer
        // change its group.
        if (::geteuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) {
            ::_exit(EPERM);
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : errno);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // -1 when the child ended by a signal.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace dravik::test
