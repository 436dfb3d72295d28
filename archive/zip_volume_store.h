// The file layer under the zip container: buffered access and the volumes of split archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/binary_file.h"

// Presents one archive, single file or split into volumes T.z01, T.z02, ..., T.zip, as one
// stream. Owned by its CZipContainer (or by the writer of a split archive), used from that
// owner's thread. Reads go through a read-ahead buffer and writes through a 65535-byte write
// buffer. A missing or unreadable file or volume raises platform::FileException (at the first
// need of that volume); reading past the end of the available data, or a fixed record part
// straddling two volumes, raises CZipException -101.
// Creating volumes (createVolumes) lays them out as Info-ZIP's zip -s does: the first volume
// starts with the split signature, every volume but the last is filled to the volume size, data
// flows on into the next volume, and a record announced with StartRecord never straddles two.
class CZipVolumeStore {
public:
    enum OpenMode {
        openExisting = 0,  // read and write
        openReadOnly = 1,
        create = 2,        // create or truncate, read and write
        createVolumes = 3, // a new split archive: volumes T.z01, T.z02, ... written in turn
    };
    enum SplitMode { single = 0, volumeFiles = 2, undecided = 3, creatingVolumes = 4 };

    static constexpr std::size_t kWriteBufferSize = 0xFFFF;
    static constexpr std::size_t kReadBufferSize = 0x10000;

    CZipVolumeStore();
    ~CZipVolumeStore();  // closes without flushing
    CZipVolumeStore(const CZipVolumeStore&) = delete;
    CZipVolumeStore& operator=(const CZipVolumeStore&) = delete;

    // path names the archive (T.zip; for createVolumes the last volume, which gets that name
    // when Close finishes it). volumeSize: the most bytes a volume holds (createVolumes only).
    void Open(const std::string& path, OpenMode mode, std::uint64_t volumeSize = 0);
    bool IsOpen() const noexcept { return open_; }
    bool IsReadOnly() const noexcept { return readOnly_; }

    // Called with the end record's "number of this volume": 0 means a single file, anything
    // else an existing split archive whose last volume (the opened file) has that number.
    void SetVolumeCount(std::uint16_t lastVolume);
    // Makes volume n current (opening its file read-only); nothing happens when it is already.
    void ChangeVolume(int volume);
    // Length of volume n of an existing split archive, from its file's status (the file is not
    // opened); nothing when n is out of range or its file cannot be found.
    std::optional<std::uint64_t> VolumeLength(int volume) const;

    // Reads exactly n bytes or raises. Without atOnce the data flows on into the next volumes;
    // with atOnce the bytes must lie in one volume (a read that starts exactly at the start of
    // the next volume is taken from there).
    void Read(void* buffer, std::size_t n, bool atOnce);
    // Creating volumes: a volume that is full is finished and the next one started.
    void Write(const void* buffer, std::size_t n);
    // Creating volumes: the next `size` bytes written form one record, which must lie in one
    // volume: when they do not fit in the current volume's room, the next volume is started
    // (the current one ends short). Raises CZipException -111 when the record is larger than a
    // volume and -106 past volume number 65535. No effect otherwise.
    void StartRecord(std::size_t size);
    void Flush();
    // Position in the current volume, including bytes held in the write buffer.
    std::uint64_t GetPosition() const noexcept;
    // Absolute position in the current volume (flushes first).
    void Seek(std::uint64_t position);
    // Seeks to the end of the current volume and returns the position.
    std::uint64_t SeekToEnd();
    std::uint64_t GetLength();
    void SetLength(std::uint64_t length);

    // 0 single file, 1 creating volumes, -1 an existing split archive (or not yet decided).
    int IsSplit() const noexcept;
    // The volume in use (0 for a single file); -1 when closed.
    int GetCurrentVolume() const noexcept { return currentVolume_; }
    // File name of the file in use without directory and extension; empty when closed.
    std::string GetFileTitle() const;
    // Path given to Open (the archive's path for exceptions); empty when closed.
    const std::string& GetArchivePath() const noexcept { return archivePath_; }

    // Not after an exception: flushes, then closes; a split archive being created gets its last
    // volume renamed to the archive's name. After one: closes without flushing or renaming (the
    // volumes written so far stay as T.z01, T.z02, ...).
    void Close(bool afterException);

    // Name of volume `volume` of the split archive at `path` whose last volume is `lastVolume`:
    // the last is T.zip, volume v before it T.z<v+1> with at least two digits (99 -> T.z100).
    static std::string VolumeName(const std::string& path, int volume, int lastVolume);

private:
    void DropReadAhead();
    // Creating volumes: finishes the current volume and creates the next.
    void StartNextVolume();
    void WriteBuffered(const unsigned char* in, std::size_t n);
    [[noreturn]] void FailFormat() const;

    platform::BinaryFile file_;
    std::string archivePath_;
    SplitMode splitMode_ = single;
    bool open_ = false;
    bool readOnly_ = false;
    int lastVolume_ = 0;
    int currentVolume_ = -1;
    std::uint64_t volumeSize_ = 0;  // creating volumes only
    std::unique_ptr<unsigned char[]> writeBuffer_;
    std::size_t writeHeld_ = 0;
    std::unique_ptr<unsigned char[]> readBuffer_;
    std::size_t readPos_ = 0;
    std::size_t readLen_ = 0;
    std::uint64_t filePosition_ = 0;  // position of the descriptor
};
