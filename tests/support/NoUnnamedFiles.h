#pragma once

#include "platform/posix/base/FileSystem.h"

#include <cerrno>
#include <fcntl.h>

namespace dravik::test {

// A file system without unnamed files (O_TMPFILE), as NFS or an old kernel: a save falls back
// to a named temporary file.
class TNoUnnamedFiles : public FileSystem {
public:
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return FileSystem::OpenAt(folder, name, flags, mode);
    }
};

} // namespace dravik::test
