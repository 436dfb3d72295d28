// The platform file with 64-bit positions that the volume store reads and writes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One open file descriptor. Owned by a CZipVolumeStore (or a caller); one thread at a time.
// Open reports failure by returning false (LastError() holds errno); every other operation
// raises platform::FileException carrying errno and the file's path.
class CZipBigFile {
public:
    enum OpenFlags {
        modeRead = 0,       // existing file, read only
        modeReadWrite = 1,  // existing file, read and write
        modeCreate = 2,     // create or truncate, read and write
    };
    enum SeekOrigin { begin = 0, current = 1, end = 2 };

    CZipBigFile() = default;
    ~CZipBigFile();  // closes the descriptor, ignoring errors
    CZipBigFile(const CZipBigFile&) = delete;
    CZipBigFile& operator=(const CZipBigFile&) = delete;

    bool Open(const std::string& path, OpenFlags flags);
    bool IsOpen() const noexcept { return fd_ >= 0; }
    int LastError() const noexcept { return lastError_; }

    // Reads up to n bytes; fewer only at the end of the file. Retries interrupted calls.
    std::size_t Read(void* buffer, std::size_t n);
    // Writes all n bytes.
    void Write(const void* buffer, std::size_t n);
    std::uint64_t Seek(std::int64_t offset, SeekOrigin origin);
    std::uint64_t GetLength();
    void SetLength(std::uint64_t length);
    void Close();  // raises if close(2) reports an error (the descriptor is released anyway)

    const std::string& GetFilePath() const noexcept { return path_; }

private:
    [[noreturn]] void Fail(int error) const;

    int fd_ = -1;
    int lastError_ = 0;
    std::string path_;
};
