// A file opened for binary reads and writes with 64-bit sizes and positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

// One open file and its path. Owned by one caller and used by one thread at a time; movable,
// not copyable; destruction closes without reporting. Open reports failure by returning false
// (LastError() holds errno); every other operation raises FileException carrying errno and the
// file's path.
class BinaryFile {
public:
    enum class Mode {
        Read,           // an existing file, read only
        ReadWrite,      // an existing file, read and write
        Create,         // created, or truncated when it exists; read and write
        WriteKeep,      // created when missing, its bytes kept otherwise; write only
        WriteTruncate,  // created, or truncated when it exists; write only
        // ReadSole and WriteSole take only a regular file with no other name: a symbolic link
        // at the path is not followed (ELOOP), a FIFO or a device is neither waited for nor used
        // (EINVAL; ENXIO for writing a FIFO nobody reads), a directory is refused (EISDIR), and
        // so is a file with a second name (EMLINK).
        ReadSole,         // an existing file, read only
        WriteSole,        // an existing file, its bytes kept; write only
        CreateExclusive,  // a new file, write only; EEXIST when anything, a link too, stands there
    };
    enum class Origin { Begin, Current, End };

    BinaryFile() = default;
    BinaryFile(BinaryFile&&) noexcept = default;
    BinaryFile& operator=(BinaryFile&&) noexcept = default;

    // Opens path (a file opened before is closed first); new files get the default mode (read
    // and write for everyone the file-creation mask allows). A directory is refused (EISDIR).
    bool Open(const std::string& path, Mode mode);
    bool IsOpen() const noexcept { return fd_.Valid(); }
    int LastError() const noexcept { return lastError_; }
    // The path given to the last Open.
    const std::string& Path() const noexcept { return path_; }

    // At the current position: reads up to n bytes (fewer only at the end of the file), or
    // writes all n bytes. Interrupted and short calls are resumed.
    std::size_t Read(void* buffer, std::size_t n);
    void Write(const void* buffer, std::size_t n);
    // Moves the current position; returns the new position.
    std::uint64_t Seek(std::int64_t offset, Origin origin);

    // At an explicit offset, leaving the current position alone: as Read and Write.
    std::size_t ReadAt(void* buffer, std::size_t n, std::uint64_t offset);
    void WriteAt(const void* buffer, std::size_t n, std::uint64_t offset);

    std::uint64_t Size();
    // Cuts the file to length bytes, or extends it with zero bytes.
    void Truncate(std::uint64_t length);
    // Asks the file system to allocate the blocks of the first length bytes now, the size kept:
    // only a hint, which spares the writes that follow their allocation one block at a time.
    // Failures (no room, a file system without it) are ignored: the writes allocate as usual.
    void ReserveSpace(std::uint64_t length) noexcept;
    // Starts writing the range's data to the disk without waiting for it: only a hint, so that
    // a later flush finds little left to do. Failures are ignored.
    void StartWriteBack(std::uint64_t offset, std::uint64_t length) noexcept;
    // Closes now; raises when the system reports an error (the file is closed anyway). No effect
    // when not open.
    void Close();

private:
    friend class FileRangeCopier;
    [[noreturn]] void Fail(int error) const;
    // Reads until n bytes or the end, going on after interrupted and short reads; readSome(to,
    // size, done) is one read call.
    template <typename ReadSome>
    std::size_t ReadFully(void* buffer, std::size_t n, ReadSome readSome);

    UniqueFd fd_;
    int lastError_ = 0;
    std::string path_;
};

// The file at path opened in mode; raises FileException (the open's error, the path) when it
// cannot be opened.
BinaryFile OpenBinaryFile(const std::string& path, BinaryFile::Mode mode);

}  // namespace platform
