#pragma once

#include <cerrno>

namespace dravik {

// Runs a system call again while a signal interrupts it (-1 with EINTR): the one way EINTR is
// retried, wrapped around each call that may see it.
template <typename Call>
auto Uninterrupted(Call&& call) {
    for (;;) {
        const auto result = call();
        if (!(result == -1 && errno == EINTR)) {
            return result;
        }
    }
}

} // namespace dravik
