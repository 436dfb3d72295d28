// A file opened for reading and writing in place, created when missing and never truncated.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace platform {

// One regular file opened read-write (CFile modeReadWrite | modeCreate | modeNoTruncate, text
// mode). Owned by one caller on one thread. Open reports with false and errno; ReadFirstLine and
// Write throw FileException naming the path.
class ReadWriteFile {
public:
    // Opens or creates `path`. Anything but a regular file is refused (errno EINVAL or EISDIR),
    // so a FIFO or a device in its place cannot block or feed bytes without end.
    bool Open(const std::string& path);
    // The first line without its line end (LF, or CR LF); nullopt when the file holds no byte.
    // Leaves the position after what it read.
    std::optional<std::string> ReadFirstLine();
    // Writes at the current position.
    void Write(std::string_view bytes);

private:
    std::string path_;
    UniqueFd fd_;
};

}  // namespace platform
