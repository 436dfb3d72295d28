// POSIX implementation of the archive's file class.
#include "archive/zip_big_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exception.h"
#include "platform/fd_io.h"

CZipBigFile::~CZipBigFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool CZipBigFile::Open(const std::string& path, OpenFlags flags) {
    // Reopening closes the previous descriptor first, ignoring its errors.
    if (fd_ >= 0) ::close(fd_);
    // O_CLOEXEC keeps the descriptor out of programs started with exec.
    int oflags = O_CLOEXEC;
    switch (flags) {
        case modeRead: oflags |= O_RDONLY; break;
        case modeReadWrite: oflags |= O_RDWR; break;
        case modeCreate: oflags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    fd_ = ::open(path.c_str(), oflags, 0666);
    // The path is kept even when opening fails, so Fail and GetFilePath name the file that was
    // tried.
    path_ = path;
    if (fd_ < 0) {
        lastError_ = errno;
        return false;
    }
    struct stat info {};
    // On POSIX, opening a directory read-only succeeds, so it is refused here with EISDIR. If
    // fstat fails, the file is accepted.
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        lastError_ = EISDIR;
        return false;
    }
    lastError_ = 0;
    return true;
}

void CZipBigFile::Fail(int error) const { throw platform::FileException(error, path_); }

std::size_t CZipBigFile::Read(void* buffer, std::size_t n) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd_, out + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        // A read of 0 bytes is end of file, so a short count is returned rather than raised.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void CZipBigFile::Write(const void* buffer, std::size_t n) {
    if (!platform::WriteAll(fd_, buffer, n)) Fail(errno);
}

std::uint64_t CZipBigFile::Seek(std::int64_t offset, SeekOrigin origin) {
    const int whence = origin == begin ? SEEK_SET : origin == current ? SEEK_CUR : SEEK_END;
    const off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (result < 0) Fail(errno);
    return static_cast<std::uint64_t>(result);
}

std::uint64_t CZipBigFile::GetLength() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

void CZipBigFile::SetLength(std::uint64_t length) {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) Fail(errno);
}

void CZipBigFile::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    // fd_ is cleared before closing, so the descriptor is never closed twice, even when Fail
    // throws. EINTR is not raised because the descriptor is released either way.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}
