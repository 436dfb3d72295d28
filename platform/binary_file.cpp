// The binary file over open, read, write, pread, pwrite, lseek, fstat, ftruncate and fallocate.
#include "platform/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exception.h"
#include "platform/fd_io.h"
#include "platform/regular_file.h"

namespace platform {
namespace {

int OpenFlags(BinaryFile::Mode mode) {
    switch (mode) {
        case BinaryFile::Mode::Read: return O_RDONLY;
        case BinaryFile::Mode::ReadWrite: return O_RDWR;
        case BinaryFile::Mode::Create: return O_RDWR | O_CREAT | O_TRUNC;
        case BinaryFile::Mode::WriteKeep: return O_WRONLY | O_CREAT;
        case BinaryFile::Mode::WriteTruncate: return O_WRONLY | O_CREAT | O_TRUNC;
        case BinaryFile::Mode::ReadSole: return O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        case BinaryFile::Mode::WriteSole: return O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        case BinaryFile::Mode::CreateExclusive: return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    }
    return O_RDONLY;
}

bool TakesSoleFileOnly(BinaryFile::Mode mode) {
    return mode == BinaryFile::Mode::ReadSole || mode == BinaryFile::Mode::WriteSole;
}

int Whence(BinaryFile::Origin origin) {
    switch (origin) {
        case BinaryFile::Origin::Begin: return SEEK_SET;
        case BinaryFile::Origin::Current: return SEEK_CUR;
        case BinaryFile::Origin::End: return SEEK_END;
    }
    return SEEK_SET;
}

}  // namespace

bool BinaryFile::Open(const std::string& path, Mode mode) {
    fd_.Reset();
    path_ = path;
    UniqueFd fd(::open(path.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666));
    if (!fd.Valid()) {
        lastError_ = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) == 0 && S_ISDIR(info.st_mode)) {
        lastError_ = EISDIR;
        return false;
    }
    if (TakesSoleFileOnly(mode)) {
        if (const int error = NotSoleRegularFileError(info); error != 0) {
            lastError_ = error;
            return false;
        }
    }
    fd_ = std::move(fd);
    lastError_ = 0;
    return true;
}

void BinaryFile::Fail(int error) const { throw FileException(error, path_); }

template <typename ReadSome>
std::size_t BinaryFile::ReadFully(void* buffer, std::size_t n, ReadSome readSome) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = readSome(out + done, n - done, done);
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t BinaryFile::Read(void* buffer, std::size_t n) {
    return ReadFully(buffer, n, [this](unsigned char* to, std::size_t size, std::size_t) {
        return ::read(fd_.Get(), to, size);
    });
}

void BinaryFile::Write(const void* buffer, std::size_t n) {
    if (!WriteAll(fd_.Get(), buffer, n)) Fail(errno);
}

std::uint64_t BinaryFile::Seek(std::int64_t offset, Origin origin) {
    const off_t result = ::lseek(fd_.Get(), static_cast<off_t>(offset), Whence(origin));
    if (result < 0) Fail(errno);
    return static_cast<std::uint64_t>(result);
}

std::size_t BinaryFile::ReadAt(void* buffer, std::size_t n, std::uint64_t offset) {
    return ReadFully(buffer, n, [this, offset](unsigned char* to, std::size_t size, std::size_t done) {
        return ::pread(fd_.Get(), to, size, static_cast<off_t>(offset + done));
    });
}

void BinaryFile::WriteAt(const void* buffer, std::size_t n, std::uint64_t offset) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(fd_.Get(), in + done, n - done, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        done += static_cast<std::size_t>(put);
    }
}

std::uint64_t BinaryFile::Size() {
    struct stat info {};
    if (::fstat(fd_.Get(), &info) != 0) Fail(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

void BinaryFile::Truncate(std::uint64_t length) {
    if (::ftruncate(fd_.Get(), static_cast<off_t>(length)) != 0) Fail(errno);
}

void BinaryFile::ReserveSpace(std::uint64_t length) noexcept {
    if (length > 0) ::fallocate(fd_.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
}

void BinaryFile::StartWriteBack(std::uint64_t offset, std::uint64_t length) noexcept {
    ::sync_file_range(fd_.Get(), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

void BinaryFile::Close() {
    if (!fd_.Valid()) return;
    if (fd_.Close() != 0 && errno != EINTR) Fail(errno);
}

BinaryFile OpenBinaryFile(const std::string& path, BinaryFile::Mode mode) {
    BinaryFile file;
    if (!file.Open(path, mode)) throw FileException(file.LastError(), path);
    return file;
}

}  // namespace platform
