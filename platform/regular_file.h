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

// As NotRegularFileError, and EMLINK for a regular file that has another name (a hard link):
// writing it would change a file elsewhere too.
inline int NotSoleRegularFileError(const struct stat& info) {
    if (const int error = NotRegularFileError(info.st_mode); error != 0) return error;
    return info.st_nlink > 1 ? EMLINK : 0;
}

}  // namespace platform
