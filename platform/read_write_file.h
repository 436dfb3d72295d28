// A file opened for reading and writing in place, created when missing and never truncated.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace platform {

// One regular file opened read-write (CFile modeReadWrite | modeCreate | modeNoTruncate, text
// mode). Owned by one caller on one thread. Open reports a file it cannot open or create with
// false and errno, and something other than a regular file at the path with FileException;
// ReadFirstLine and Write throw FileException naming the path.
class ReadWriteFile {
public:
    // Opens `path`, or creates it when nothing stands there. False (errno set) when it cannot be
    // opened or created, as for a read-only file or a missing directory. Throws FileException
    // (EISDIR, ELOOP or EINVAL) when the path names a directory, a symbolic link, a FIFO, a
    // socket or a device: it is neither opened nor followed, so a FIFO cannot block, a device
    // cannot feed bytes without end, and a link cannot lead the file's creation or writing
    // outside its directory.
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
