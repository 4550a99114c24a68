#pragma once

#include <sys/types.h>

namespace dravik {

// The process's file creation mask (umask), read without changing it.
mode_t CreationMask();

} // namespace dravik
