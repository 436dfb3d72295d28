// The central directory of an open archive: end record, entry records, sorted name index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_entry.h"
#include "archive/zip_records.h"

class CZipVolumeStore;

// Owned by one CZipContainer, used from its thread. Reading raises CZipException (-101, -109)
// or platform::FileException from the store; the in-memory operations cannot fail.
class CZipDirectory {
public:
    static constexpr std::size_t kMaxEndRecordDistance = 65535 + zip_records::EndRecord::kSize;
    static constexpr std::size_t kSearchChunk = 0x8000;

    // One entry and the bytes its name is stored as (written back unchanged by the directory).
    struct Item {
        CZipEntry entry;
        std::string storedName;
    };

    // Positions of the entries ordered by the case-sensitive collation of their names.
    class NameIndex {
    public:
        bool IsBuilt() const noexcept { return built_; }
        void Clear() noexcept;
        void Build(const std::vector<Item>& all);
        // Adds the pair of the entry at position (already in items); no-op when not built.
        void Insert(const std::vector<Item>& all, std::size_t position);
        // Drops the pair of position and renumbers the later ones; no-op when not built.
        void Remove(std::size_t position);
        int Find(const std::vector<Item>& all, std::string_view name, bool caseSensitive) const;

    private:
        bool built_ = false;
        std::vector<std::uint32_t> positions_;
    };

    // Reads the end records of the archive open in store (end, comment, bytesBefore) and makes
    // the store know its volumes; the central records are not read.
    void ReadEnd(CZipVolumeStore& store, const std::string& archivePath);
    // Reads the end record and every central record of the archive open in store.
    void Read(CZipVolumeStore& store, const std::string& archivePath, bool keepRawNames);
    // Writes every record and the end record at the end of the (single-file) archive.
    void Write(CZipVolumeStore& store);
    // Forgets everything (entries, index, comment, end record fields).
    void Clear() noexcept;

    // Appends an entry (and its pair in the index, when built); returns its position.
    std::size_t Add(Item item);
    void Remove(std::size_t position);

    // The end record's fields at full width, from the Zip64 end record where the archive has one.
    zip_records::Zip64EndRecord end;
    std::string comment;
    std::vector<Item> items;
    NameIndex byName;
    std::uint64_t endRecordPosition = 0;
    std::uint64_t bytesBefore = 0;  // bytes in front of the archive data in its file
    bool onDisk = false;            // the directory read at opening is still in the file, unchanged
    std::string localExtra;         // local extra field of the entry open for reading

private:
    std::uint64_t FindEndRecord(CZipVolumeStore& store, const std::string& archivePath);
    // Takes the fields of the Zip64 end record in place of the saturated ones of the end record
    // (read into end), when a locator lies in front of it; sets bytesBefore for a single file.
    // False when there is no locator. Raises -101 when the records disagree or do not fit.
    bool ReadZip64End(CZipVolumeStore& store, const std::string& archivePath, const zip_records::EndRecord& classic);
    void ReadEntries(CZipVolumeStore& store, const std::string& archivePath, bool keepRawNames);
    // Raises -101 when two entries' bytes overlap: a local header listed twice, or one lying in
    // the header or data of another. Each entry counts at least its local header, name and
    // compressed data; an entry's data may run on into the next volumes of a split archive.
    void CheckEntriesApart(const CZipVolumeStore& store, const std::string& archivePath) const;
};

// Appends the central record of entry, with storedName as its name bytes, to out: with a Zip64
// extra field (in place of any the entry carries) holding the sizes and offset that need one.
// The caller keeps name and comment within 65535 bytes each; raises -107 when the extra field
// would pass them.
void AppendCentralRecord(const CZipEntry& entry, std::string_view storedName, std::string& out);

// Appends the end record with comment to out, and in front of it end itself (written as it is)
// and its locator when a count, size or offset of end needs them; end then starts at zip64Offset
// of volume end.thisVolume. The caller keeps the comment within 65535 bytes.
void AppendEndRecords(const zip_records::Zip64EndRecord& end, std::uint64_t zip64Offset, std::string_view comment,
                      std::string& out);
// Bytes AppendEndRecords appends for end and comment.
std::size_t EndRecordsSize(const zip_records::Zip64EndRecord& end, std::string_view comment);

// Appends the end records of a single-file archive (everything on volume 0) of entryCount records
// whose directory ends where they start.
void AppendEndRecord(std::uint64_t entryCount, std::uint64_t directorySize, std::uint64_t directoryOffset,
                     std::string_view comment, std::string& out);
