// In-place read-write file.
#include "platform/read_write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exception.h"
#include "platform/fd_io.h"
#include "platform/regular_file.h"
#include "platform/text_file.h"

namespace platform {

bool ReadWriteFile::Open(const std::string& path) {
    // Looked at first, so that what is not a regular file is told apart from a file that may not
    // be opened, whatever its permissions say.
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) == 0) {
        if (const int error = NotRegularFileError(entry.st_mode); error != 0) throw FileException(error, path);
    }
    // O_NOFOLLOW and O_NONBLOCK hold should the entry be swapped between the look and the open.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, 0666));
    if (!fd.Valid()) {
        if (errno == ELOOP || errno == EISDIR) throw FileException(errno, path);
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return false;
    if (const int error = NotRegularFileError(info.st_mode); error != 0) throw FileException(error, path);
    path_ = path;
    fd_ = std::move(fd);
    return true;
}

std::optional<std::string> ReadWriteFile::ReadFirstLine() {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd_.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileException(errno, path_);
        }
        if (got == 0) break;
        const size_t before = bytes.size();
        bytes.append(buffer, static_cast<size_t>(got));
        const auto lf = bytes.find('\n', before);
        if (lf != std::string::npos) {
            // Leave the position right after the line end, as a line-reading stream would.
            ::lseek(fd_.Get(), static_cast<off_t>(lf + 1) - static_cast<off_t>(bytes.size()), SEEK_CUR);
            break;
        }
    }
    if (bytes.empty()) return std::nullopt;
    return FirstTextLine(bytes);
}

void ReadWriteFile::Write(std::string_view bytes) {
    if (!WriteAll(fd_.Get(), bytes.data(), bytes.size())) throw FileException(errno, path_);
}

}  // namespace platform
