// The PE signature test.
#include "platform/executable_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/unique_fd.h"

namespace platform {
namespace {

// Where the DOS header keeps the offset of the PE header, and how far a real one lies at most.
constexpr off_t kPeOffsetField = 0x3C;
constexpr std::uint32_t kMaxPeOffset = 64 * 1024;

bool ReadExactly(int fd, off_t offset, unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool IsWindowsExecutable(const std::string& path) {
    // Non-blocking, so a FIFO put in the program's place cannot hold the caller.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid()) return false;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    unsigned char dos[2];
    if (!ReadExactly(fd.Get(), 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    unsigned char field[4];
    if (!ReadExactly(fd.Get(), kPeOffsetField, field, sizeof field)) return false;
    const std::uint32_t peOffset = field[0] | field[1] << 8 | field[2] << 16 | static_cast<std::uint32_t>(field[3]) << 24;
    if (peOffset < kPeOffsetField + sizeof field || peOffset > kMaxPeOffset) return false;
    unsigned char signature[4];
    if (!ReadExactly(fd.Get(), static_cast<off_t>(peOffset), signature, sizeof signature)) return false;
    return signature[0] == 'P' && signature[1] == 'E' && signature[2] == 0 && signature[3] == 0;
}

}  // namespace platform
