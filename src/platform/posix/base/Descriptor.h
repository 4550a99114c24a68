#pragma once

#include "platform/posix/base/FileSystem.h"

#include <utility>

namespace dravik {

// An open descriptor of the seam, closed when it goes; -1 holds none.
class TDescriptor {
public:
    TDescriptor() = default;
    explicit TDescriptor(int fd) : Fd(fd) {}
    ~TDescriptor() { Reset(); }
    TDescriptor(TDescriptor&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    TDescriptor& operator=(TDescriptor&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.Fd, -1));
        }
        return *this;
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Get() const { return Fd; }
    bool IsOpen() const { return Fd >= 0; }

    // Closes the descriptor now and gives close's result (0 when none was open).
    int Close() {
        const int fd = std::exchange(Fd, -1);
        return fd >= 0 ? CurrentFileSystem().Close(fd) : 0;
    }

    void Reset(int fd = -1) {
        if (Fd >= 0) {
            CurrentFileSystem().Close(Fd);
        }
        Fd = fd;
    }

private:
    int Fd = -1;
};

} // namespace dravik
