// The file layer under the zip container: buffered access and the volumes of split archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/zip_big_file.h"

// Presents one archive, single file or split into volumes T.z01, T.z02, ..., T.zip, as one
// stream. Owned by its CZipContainer, used from that container's thread. Reads go through a
// read-ahead buffer and writes through a 65535-byte write buffer. A missing or unreadable
// file or volume raises platform::FileException (at the first need of that volume); reading
// past the end of the available data, or a fixed record part straddling two volumes, raises
// CZipException -101.
class CZipVolumeStore {
public:
    enum OpenMode {
        openExisting = 0,  // read and write
        openReadOnly = 1,
        create = 2,        // create or truncate, read and write
    };
    enum SplitMode { single = 0, volumeFiles = 2, undecided = 3 };

    static constexpr std::size_t kWriteBufferSize = 0xFFFF;
    static constexpr std::size_t kReadBufferSize = 0x10000;

    CZipVolumeStore();
    ~CZipVolumeStore();  // closes without flushing
    CZipVolumeStore(const CZipVolumeStore&) = delete;
    CZipVolumeStore& operator=(const CZipVolumeStore&) = delete;

    void Open(const std::string& path, OpenMode mode);
    bool IsOpen() const noexcept { return open_; }
    bool IsReadOnly() const noexcept { return readOnly_; }

    // Called with the end record's "number of this volume": 0 means a single file, anything
    // else an existing split archive whose last volume (the opened file) has that number.
    void SetVolumeCount(std::uint16_t lastVolume);
    // Makes volume n current (opening its file read-only); nothing happens when it is already.
    void ChangeVolume(int volume);

    // Reads exactly n bytes or raises. Without atOnce the data flows on into the next volumes;
    // with atOnce the bytes must lie in one volume (a read that starts exactly at the start of
    // the next volume is taken from there).
    void Read(void* buffer, std::size_t n, bool atOnce);
    void Write(const void* buffer, std::size_t n);
    void Flush();
    // Position in the current volume, including bytes held in the write buffer.
    std::uint64_t GetPosition() const noexcept;
    // Absolute position in the current volume (flushes first).
    void Seek(std::uint64_t position);
    // Seeks to the end of the current volume and returns the position.
    std::uint64_t SeekToEnd();
    std::uint64_t GetLength();
    void SetLength(std::uint64_t length);

    // 0 single file, -1 an existing split archive (or not yet decided).
    int IsSplit() const noexcept;
    // File name of the file in use without directory and extension; empty when closed.
    std::string GetFileTitle() const;
    // Path given to Open (the archive's path for exceptions); empty when closed.
    const std::string& GetArchivePath() const noexcept { return archivePath_; }

    // Not after an exception: flushes, then closes. After one: closes without flushing.
    void Close(bool afterException);

    // Name of volume `volume` of the split archive at `path` whose last volume is `lastVolume`:
    // the last is T.zip, volume v before it T.z<v+1> with at least two digits (99 -> T.z100).
    static std::string VolumeName(const std::string& path, int volume, int lastVolume);

private:
    void DropReadAhead();
    [[noreturn]] void FailFormat() const;

    CZipBigFile file_;
    std::string archivePath_;
    SplitMode splitMode_ = single;
    bool open_ = false;
    bool readOnly_ = false;
    int lastVolume_ = 0;
    int currentVolume_ = -1;
    std::unique_ptr<unsigned char[]> writeBuffer_;
    std::size_t writeHeld_ = 0;
    std::unique_ptr<unsigned char[]> readBuffer_;
    std::size_t readPos_ = 0;
    std::size_t readLen_ = 0;
    std::uint64_t filePosition_ = 0;  // position of the descriptor
};
