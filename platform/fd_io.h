// Whole writes to a file descriptor and flushes to the disk.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Writes all size bytes to fd, going on after interrupted and short writes. False with errno set
// when a write fails.
bool WriteAll(int fd, const void* data, std::size_t size);

// Reads up to size bytes from fd, retrying after a signal: the count read (0 at the end), or -1
// with errno set.
long long ReadSome(int fd, void* data, std::size_t size);

// Flushes the file or directory at path, data and metadata, to the disk (fsync). False with
// errno set when it cannot be opened or flushed.
bool SyncToDisk(const std::string& path);

}  // namespace platform
