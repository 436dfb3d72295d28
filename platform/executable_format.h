// Telling a Windows program from a native one by its first bytes.
#pragma once

#include <string>

namespace platform {

// True when the regular file at path starts like a Windows program: the "MZ" signature, and at the
// offset its header names (within the file's first 64 KiB) the "PE\0\0" signature. False for
// anything else, including files that cannot be read, links are followed; a FIFO or a device is
// never opened for reading.
bool IsWindowsExecutable(const std::string& path);

}  // namespace platform
