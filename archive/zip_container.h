// The zip archive object: open, look up, read, write, remove and extract entries, commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "archive/extraction_observer.h"
#include "archive/raw_inflater.h"
#include "archive/zip_entry.h"
#include "archive/zip_exception.h"
#include "archive/zip_volume_store.h"
#include "platform/unique_fd.h"

class CZipDirectory;
namespace platform {
class DirectoryHandle;
class PathCaseResolver;
}
struct CZipStreamState;

// Where an archive file's data and central directory lie, as its end record says.
struct ArchiveLayout {
    std::uint64_t bytesBefore = 0;     // bytes in front of the archive data (offsets count from there)
    std::uint64_t directoryStart = 0;  // file position of the central directory
    std::string comment;
    bool split = false;                // a split archive: positions are within its volumes
};

// A zip archive file (single or split into volumes) with its central directory and one entry
// stream at a time. Owned by its creator; used by one thread at a time.
// Failures: refusals (closed container, index out of range, an entry already open, limits) return
// false, 0 or -1; format and data failures raise CZipException; file-system failures raise
// platform::FileException. After any exception the caller calls Close(false) (finishes the entry
// being written and writes the directory when something changed) or Close(true) (abandons).
// Destruction writes nothing, but releases every resource.
class CZipContainer {
public:
    enum OpenMode {
        zipOpen = 0,          // existing archive, read and update
        zipOpenReadOnly = 1,  // existing archive, read only: adding and removing are refused
        zipCreate = 2,        // new (truncated) single-file archive
    };
    enum OpenState { stateNone = 0, stateReading = 1, stateWriting = 2 };

    static constexpr std::size_t kTransferBufferSize = 0x4000;
    // Past 65534 entries the archive gets a Zip64 end record.
    static constexpr int kMaxEntries = std::numeric_limits<int>::max();

    CZipContainer();
    ~CZipContainer();
    CZipContainer(const CZipContainer&) = delete;
    CZipContainer& operator=(const CZipContainer&) = delete;

    // --- archive ---

    // Opens (or creates) the archive at path and reads its directory. Does nothing when already
    // open. Clears the password. Split archives are opened by their last volume (T.zip); the
    // others are found beside it when needed. Raises CZipException (-101 malformed, -109 no end
    // record) or platform::FileException.
    void Open(const std::string& path, OpenMode mode = zipOpen);
    bool IsOpen() const noexcept;
    // Names are kept exactly as stored (no code-page or separator conversion) for the rest of the
    // container's life. Call before Open.
    void KeepRawNames() noexcept { keepRawNames_ = true; }
    // False while an entry is open; otherwise stores the bytes (empty clears). Any byte value.
    bool SetPassword(std::string_view password);
    // Fills every entry's decodedName by deciphering its whole stored name with the password.
    void DecodeEntryNames();
    // The engine that inflates the entries opened from now on (CRawInflater::Fastest() unless
    // set; one the build lacks means zlib); the setting outlives Close.
    void SetInflateEngine(CRawInflater::Engine engine) noexcept;
    // On builds the sorted name index (when open), off drops it; the setting outlives Close.
    void EnableFindFast(bool on = true);
    int GetCount() const noexcept;
    // False when closed or out of range; otherwise the directory bit (0x10) of the attributes.
    bool IsDirectory(int index) const noexcept;
    // False when closed or out of range; otherwise copies the whole record into entry.
    bool GetEntryInfo(CZipEntry& entry, int index) const;
    // Position of an entry whose name (GetName, never decodedName) equals name, or -1. Builds the
    // sorted index first when it is off (turning it on).
    int FindEntry(std::string_view name, bool caseSensitive);
    // The layout read at opening (additions and removals do not update it); empty when closed.
    ArchiveLayout GetLayout() const;
    // File name of the open archive file without directory and extension; empty when closed.
    std::string GetArchiveTitle() const;
    // Not after an exception: finishes an entry being written (CloseNewEntry; if that fails the
    // unfinished entry is dropped), abandons an entry being read without checks, writes the
    // central directory if anything was added or removed, flushes and closes. Raises the first
    // failure, after closing. After an exception: abandons the open entry and closes, writing
    // nothing more. No effect when closed.
    void Close(bool afterException = false);

    // --- entry data ---

    // Opens entry index for reading. False when out of range, an entry is open, or the entry is
    // enciphered and no password is set. Raises -101 (local header differs from the central
    // record, method other than 0/8), -108 (wrong password), zlib codes.
    bool OpenEntry(int index);
    // Delivers up to length bytes of the open entry's data; 0 when no entry is being read. A call
    // with no data left consumes the rest of the compressed stream. Raises -101 when the stored
    // data ends before the declared size, zlib codes on damaged deflate data.
    std::size_t ReadEntry(void* buffer, std::size_t length);
    // Delivers up to length bytes of the open entry's data as the archive holds it (compressed,
    // deciphered, without the encryption header), checked on the way as ReadEntry checks it: the
    // data is inflated (into a scratch block), so CloseEntry checks its CRC and sizes. 0 once all
    // of it was delivered, or when no entry is being read. Not mixed with ReadEntry on one entry.
    // Raises -101 when the data does not hold exactly its declared size (stored sizes that
    // differ, a deflate stream that ends before the data or does not end with it), zlib codes on
    // damaged deflate data.
    std::size_t ReadEntryCompressed(void* buffer, std::size_t length);
    // File position (in its volume) just past the data and data descriptor of the entry that
    // CloseEntry last found complete; 0 before.
    std::uint64_t LastEntryEnd() const noexcept { return lastEntryEnd_; }
    // Ends reading. Returns 1 when all data was read and the CRC is right, -1 when closed before
    // the end (no CRC check), -2 when the file's mode could not be set, 0 when no entry was being
    // read or the file's time could not be set. With a path, sets that file's modification time
    // (from the DOS date/time) and mode (read-only attribute = no write bits). Raises -102 on a CRC
    // mismatch and -101 on a data descriptor that differs from the central record (also when the
    // data was not read to its end, since the descriptor is expected right after it). The entry is
    // closed in every case. afterException: abandons the entry without any check, returns 0.
    int CloseEntry(const std::string& path = {}, bool afterException = false);
    // As CloseEntry(path), with the time and mode set on the open file instead of a path.
    int CloseEntry(const platform::UniqueFd& file);

    // Starts a new entry at the end of the archive from the record given (name, time, date,
    // attributes, method, extra field, comment; an empty name becomes "file<count>").
    // level: -1 zlib default, 0 stores, 1-9. sourcePath: when not empty, that file's modification
    // time and attributes are taken (false if they cannot be read). False when closed, read only,
    // split, an entry is open or the archive holds kMaxEntries entries. Raises -107 for a field
    // longer than 65535 bytes. With a password the entry is enciphered (flags 0x9: data
    // descriptor). The entry's uncompressedSize announces the data's size: when that may pass
    // 4 GiB the local header gets a Zip64 field for the sizes (and the descriptor 8-byte sizes);
    // WriteNewEntry and CloseNewEntry raise -110 when an entry not announced so passes 4 GiB.
    // Offsets past 4 GiB and more than 65534 entries get Zip64 records in the directory.
    bool OpenNewEntry(const CZipEntry& entry, int level = -1, const std::string& sourcePath = {});
    // Adds data to the entry being written; false unless writing.
    bool WriteNewEntry(const void* buffer, std::size_t length);
    // Finishes the entry being written (descriptor, sizes and CRC); false unless writing.
    bool CloseNewEntry();
    // An entry's data prepared away from the container (on another thread): deflated (raw) or
    // stored bytes with the CRC-32 and size of the data they hold.
    struct PreparedData {
        const void* bytes = nullptr;
        std::size_t size = 0;
        bool deflated = false;
        std::uint32_t crc32 = 0;
        std::uint64_t uncompressedSize = 0;
    };
    // Adds a whole new entry as OpenNewEntry, WriteNewEntry and CloseNewEntry would with data
    // already compressed (level: what the deflate flags in the record say, as OpenNewEntry's;
    // ignored for stored data). False as OpenNewEntry; raises like it and like CloseNewEntry.
    bool AddPreparedEntry(const CZipEntry& record, const PreparedData& data, int level = -1,
                          const std::string& sourcePath = {});
    // AddPreparedEntry in steps, for data too large to hold at once: starts the entry as
    // OpenNewEntry does, its data to come compressed already (record.method 8: raw deflate,
    // flagged as the default level; 0: stored). record.uncompressedSize announces the larger of
    // the data's two sizes. False as OpenNewEntry; raises like it.
    bool OpenPreparedEntry(const CZipEntry& record);
    // Adds compressed data to the entry opened by OpenPreparedEntry; false unless writing one.
    bool WritePreparedEntry(const void* bytes, std::size_t size);
    // Finishes it as CloseNewEntry does, with the CRC-32 and size of the data it holds; false
    // unless writing one.
    bool ClosePreparedEntry(std::uint32_t crc32, std::uint64_t uncompressedSize);
    // Removes entry index from the archive file, moving the later entries' data down in place.
    // False when closed, read only, split, an entry is open or out of range. Raises -101 when the
    // entries do not lie in the file in directory order, code 1 when the move is incomplete.
    bool RemoveEntry(int index);

    // Extracts entry index below directory ("" = current directory): as directory/<name with its
    // folders> with keepPath, else directory/<file name>; newName (when not empty) replaces the
    // entry's name. Each path component is matched against existing names without regard to
    // letter case, so an installed file is overwritten instead of getting a twin. Directory entries
    // create directories. Returns false, writing nothing, when the name would leave directory
    // ("..", absolute, "C:"), is empty, or OpenEntry refuses (no password); also false when the
    // data was incomplete or the file's time or mode could not be set. After each block of data
    // written (bufferSize bytes, the last one fewer; an empty entry has none) tells observer,
    // which may be null, the bytes written so far and the entry's size. Raises
    // like ReadEntry/CloseEntry (the entry is closed again) and platform::FileException when the
    // target file cannot be written. The data is written to "<target>.copying" first and renamed
    // over the target only when the entry was read whole and its CRC matched, so a failure (or a
    // killed process) never leaves a partial file under the target's name; a failure deletes it.
    // The observer sees the data too and may refuse it before the file takes its name.
    // A file that does not exist yet is written without a name where the file system allows
    // (O_TMPFILE) and named only then, so nothing at all is left behind.
    // Folders are made and the file written through directory descriptors, from directory down
    // (directory itself is held open until Close while extractions keep naming it),
    // so a folder swapped for a link meanwhile cannot carry the write elsewhere: a link on the
    // way is followed only to a folder within directory, else the extraction is refused (false).
    // paths, when given, keeps the listings the letter-case matching reads, for the entries of a
    // whole archive, and is told of the folders and files made.
    bool ExtractEntry(ExtractionObserver* observer, int index, const std::string& directory, bool keepPath = true,
                      const std::string& newName = {}, std::size_t bufferSize = 65535,
                      platform::PathCaseResolver* paths = nullptr);

private:
    [[noreturn]] void Fail(int code) const;
    // OpenNewEntry; prepared: the data comes compressed already (no deflate stream is started).
    bool StartNewEntry(const CZipEntry& source, int level, const std::string& sourcePath, bool prepared);
    // The checks of CloseEntry for the entry being read (raising as it does); closes the entry
    // and copies its record into finished. 1 when all data was read, -1 otherwise.
    int FinishEntry(CZipEntry& finished);
    bool CanModify() const noexcept;
    // Drops the directory read at opening from the file (first addition or removal).
    void CutOldDirectory();
    // Ends the entry stream without any check and releases its buffer and zlib blocks.
    void AbandonStream() noexcept;
    // Reads the next block of compressed data into the transfer buffer (deciphered).
    void RefillInput();
    // Reads and throws away the compressed data not yet read.
    void SkipRemainingInput();
    void ReadDataDescriptor(const CZipEntry& entry);
    std::size_t ReadStored(unsigned char* out, std::size_t want);
    std::size_t ReadDeflated(unsigned char* out, std::size_t want);
    // ReadEntryCompressed's checks of n bytes of compressed data just read.
    void CheckStored(const unsigned char* data, std::size_t n);
    void CheckDeflated(const unsigned char* data, std::size_t n);
    // Once all compressed data was read: raises -101 unless it held the whole entry.
    void CheckCompressedEnd() const;
    // Enciphers and writes the bytes held in the transfer buffer.
    void WriteHeld();
    // Closes the entry being written after a failure: its partial data and record are dropped.
    void DropUnfinishedEntry() noexcept;
    void PatchLocalHeader(const CZipEntry& entry);
    // The directory extractions go below (made when missing), held open while extractions name
    // the same one; null when it cannot be opened or made.
    const platform::DirectoryHandle* ExtractionRoot(const std::string& directory);

    CZipVolumeStore store_;
    std::unique_ptr<CZipDirectory> directory_;
    std::unique_ptr<CZipStreamState> stream_;
    std::string password_;
    OpenState openState_ = stateNone;
    int current_ = -1;  // entry open for reading or writing
    bool keepRawNames_ = false;
    bool findFast_ = false;
    std::uint64_t lastEntryEnd_ = 0;
    std::string extractionRootPath_;
    std::unique_ptr<platform::DirectoryHandle> extractionRoot_;
};
