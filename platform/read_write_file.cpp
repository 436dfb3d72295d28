// In-place read-write file.
#include "platform/read_write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exception.h"

namespace platform {

bool ReadWriteFile::Open(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd.Valid()) return false;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    path_ = path;
    fd_ = std::move(fd);
    return true;
}

std::optional<std::string> ReadWriteFile::ReadFirstLine() {
    std::string line;
    bool anyByte = false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd_.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileException(errno, path_);
        }
        if (got == 0) break;
        anyByte = true;
        const std::string_view chunk(buffer, static_cast<size_t>(got));
        const auto lf = chunk.find('\n');
        if (lf == std::string_view::npos) {
            line.append(chunk);
            continue;
        }
        line.append(chunk.substr(0, lf));
        // Leave the position right after the line end, as a line-reading stream would.
        ::lseek(fd_.Get(), static_cast<off_t>(lf + 1) - got, SEEK_CUR);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    if (!anyByte) return std::nullopt;
    return line;
}

void ReadWriteFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_.Get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw FileException(errno, path_);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace platform
