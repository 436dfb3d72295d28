// What the file system tells about one path (stat), and the two attributes the program sets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class FileKind { Regular, Directory, SymbolicLink, Other };

// One path's kind, size, permission bits and modification time, as the file system reported
// them at the call.
struct FileStatus {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    std::uint32_t permissions = 0;        // the mode's 07777 bits: rwx for owner, group, others
    std::int64_t modifiedSeconds = 0;     // seconds since 1970-01-01 UTC
};

// Permission bits, in the mode's layout.
inline constexpr std::uint32_t kOwnerWrite = 0200;
inline constexpr std::uint32_t kAnyWrite = 0222;
inline constexpr std::uint32_t kAnyExecute = 0111;
inline constexpr std::uint32_t kAnyRead = 0444;

// Status of what path names, symbolic links followed; nullopt with errno set when it cannot be
// had (ENOENT or ENOTDIR when it does not exist). Any thread.
std::optional<FileStatus> GetFileStatus(const std::string& path);

// Status of path itself: a symbolic link is reported as one, not followed. Failures as
// GetFileStatus.
std::optional<FileStatus> GetLinkStatus(const std::string& path);

// 0 when nothing stands at path, or a regular file with no other name; otherwise why what
// stands there is not such a file, links not followed: ELOOP for a symbolic link, EISDIR for a
// directory, EINVAL for a FIFO, a socket or a device, EMLINK for a file with a second name (a
// hard link), or the error of looking (EACCES, ENOTDIR, ...).
int SoleRegularFileError(const std::string& path);

// Sets the permission bits (07777) of what path names; false with errno set on failure.
bool SetPermissions(const std::string& path, std::uint32_t permissions);

// Sets the modification time of what path names to `seconds` (since 1970-01-01 UTC) and its
// access time to now; false with errno set on failure.
bool SetModificationTime(const std::string& path, std::int64_t seconds);

// Status of the entry name in the directory open as directoryFd, a link reported as one.
std::optional<FileStatus> GetStatusAt(int directoryFd, const std::string& name);

// The same three for a file open as fd (fstat, fchmod, futimens), so that what is changed is
// the file opened, whatever its path names meanwhile.
std::optional<FileStatus> GetOpenFileStatus(int fd);
bool SetOpenFilePermissions(int fd, std::uint32_t permissions);
bool SetOpenFileModificationTime(int fd, std::int64_t seconds);

}  // namespace platform
