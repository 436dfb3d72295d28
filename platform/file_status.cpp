// File status over stat/lstat, chmod and utimensat.
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "platform/regular_file.h"

namespace platform {
namespace {

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISLNK(mode)) return FileKind::SymbolicLink;
    return FileKind::Other;
}

FileStatus StatusOf(const struct stat& info) {
    FileStatus status;
    status.kind = KindOf(info.st_mode);
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
    status.modifiedSeconds = static_cast<std::int64_t>(info.st_mtime);
    return status;
}

// Access time now, modification time `seconds`, as utimensat and futimens take them.
std::array<struct timespec, 2> AccessNowModifiedAt(std::int64_t seconds) {
    std::array<struct timespec, 2> times{};
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    return times;
}

}  // namespace

std::optional<FileStatus> GetFileStatus(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return StatusOf(info);
}

std::optional<FileStatus> GetLinkStatus(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return StatusOf(info);
}

int SoleRegularFileError(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    return NotSoleRegularFileError(info);
}

bool SetPermissions(const std::string& path, std::uint32_t permissions) {
    return ::chmod(path.c_str(), static_cast<mode_t>(permissions & 07777)) == 0;
}

bool SetModificationTime(const std::string& path, std::int64_t seconds) {
    const auto times = AccessNowModifiedAt(seconds);
    return ::utimensat(AT_FDCWD, path.c_str(), times.data(), 0) == 0;
}

std::optional<FileStatus> GetStatusAt(int directoryFd, const std::string& name) {
    struct stat info {};
    if (::fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return StatusOf(info);
}

std::optional<FileStatus> GetOpenFileStatus(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return StatusOf(info);
}

bool SetOpenFilePermissions(int fd, std::uint32_t permissions) {
    return ::fchmod(fd, static_cast<mode_t>(permissions & 07777)) == 0;
}

bool SetOpenFileModificationTime(int fd, std::int64_t seconds) {
    const auto times = AccessNowModifiedAt(seconds);
    return ::futimens(fd, times.data()) == 0;
}

}  // namespace platform
