// Telling a regular file from the other things that may stand at a path where one is expected.
#pragma once

#include <sys/stat.h>

#include <cerrno>

namespace platform {

// The error that reports an entry of `mode` where a regular file is expected, 0 for a regular
// file: EISDIR for a directory, ELOOP for a symbolic link (what opening it without following
// says), EINVAL for a FIFO, a socket or a device.
inline int NotRegularFileError(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    if (S_ISDIR(mode)) return EISDIR;
    if (S_ISLNK(mode)) return ELOOP;
    return EINVAL;
}

}  // namespace platform
