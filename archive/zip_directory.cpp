// Reading and writing the central directory, and its sorted name index.
#include "archive/zip_directory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "archive/zip64_fields.h"
#include "archive/zip_exception.h"
#include "archive/zip_names.h"
#include "archive/zip_volume_store.h"
#include "platform/collation.h"

using zip_records::CentralRecord;
using zip_records::EndRecord;

namespace {

[[noreturn]] void FailFormat(const std::string& archivePath) {
    throw CZipException(CZipException::kBadZipFile, archivePath);
}

// Takes the sizes, offset and volume whose classic fields are saturated from the record's Zip64
// extra field; raises -101 when it lacks one of them or a value is past belief.
void ReadWideFields(const CentralRecord& record, CZipEntry& entry, const std::string& archivePath) {
    std::uint32_t volume = record.volumeNumber;
    zip64::WantedFields wanted;
    if (record.uncompressedSize == zip64::kSaturated32) wanted.uncompressed = &entry.uncompressedSize;
    if (record.compressedSize == zip64::kSaturated32) wanted.compressed = &entry.compressedSize;
    if (record.localHeaderOffset == zip64::kSaturated32) wanted.localHeaderOffset = &entry.localHeaderOffset;
    if (record.volumeNumber == zip64::kSaturated16) wanted.volume = &volume;
    if (!zip64::ReadExtra(entry.extraField, wanted)) FailFormat(archivePath);
    if (volume > 0xFFFF || entry.uncompressedSize > zip64::kMaxValue || entry.compressedSize > zip64::kMaxValue ||
        entry.localHeaderOffset > zip64::kMaxValue) {
        FailFormat(archivePath);
    }
    entry.volumeNumber = static_cast<std::uint16_t>(volume);
}

}  // namespace

// ---- sorted index ----

void CZipDirectory::NameIndex::Clear() noexcept {
    positions_.clear();
    built_ = false;
}

void CZipDirectory::NameIndex::Build(const std::vector<Item>& all) {
    positions_.clear();
    positions_.reserve(all.size());
    built_ = true;
    for (std::size_t i = 0; i < all.size(); ++i) Insert(all, i);
}

void CZipDirectory::NameIndex::Insert(const std::vector<Item>& all, std::size_t position) {
    if (!built_) return;
    const std::string_view key = all[position].entry.name;
    std::size_t lo = 0;
    std::size_t hi = positions_.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const int order = platform::CollateNames(key, all[positions_[mid]].entry.name, true);
        if (order == 0) {
            lo = mid;
            break;
        }
        if (order > 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    positions_.insert(positions_.begin() + static_cast<std::ptrdiff_t>(lo), static_cast<std::uint32_t>(position));
}

void CZipDirectory::NameIndex::Remove(std::size_t position) {
    if (!built_) return;
    // By position, not by name: two entries may share a name.
    const auto it = std::find(positions_.begin(), positions_.end(), position);
    if (it != positions_.end()) positions_.erase(it);
    for (auto& p : positions_) {
        if (p > position) --p;
    }
}

int CZipDirectory::NameIndex::Find(const std::vector<Item>& all, std::string_view name, bool caseSensitive) const {
    std::ptrdiff_t lo = 0;
    std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(positions_.size()) - 1;
    while (lo <= hi) {
        const std::ptrdiff_t mid = (lo + hi) / 2;
        const std::uint32_t position = positions_[static_cast<std::size_t>(mid)];
        const int order = platform::CollateNames(all[position].entry.name, name, caseSensitive);
        if (order == 0) return static_cast<int>(position);
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -1;
}

// ---- directory ----

void AppendCentralRecord(const CZipEntry& entry, std::string_view storedName, std::string& out) {
    const bool wideUncompressed = zip64::SizeNeedsZip64(entry.uncompressedSize);
    const bool wideCompressed = zip64::SizeNeedsZip64(entry.compressedSize);
    const bool wideOffset = zip64::SizeNeedsZip64(entry.localHeaderOffset);
    const bool wide = wideUncompressed || wideCompressed || wideOffset;
    std::string extra;
    if (wide) {
        std::vector<std::uint64_t> values;
        if (wideUncompressed) values.push_back(entry.uncompressedSize);
        if (wideCompressed) values.push_back(entry.compressedSize);
        if (wideOffset) values.push_back(entry.localHeaderOffset);
        zip64::AppendExtra(extra, values);
    }
    extra += zip64::WithoutExtra(entry.extraField);
    if (extra.size() > 0xFFFF) throw CZipException(CZipException::kTooLongField, {});
    const auto narrow = [](bool saturate, std::uint64_t value) {
        return saturate ? zip64::kSaturated32 : static_cast<std::uint32_t>(value);
    };
    CentralRecord record;
    record.signature = entry.signature;
    record.versionMadeBy = entry.versionMadeBy;
    record.versionNeeded = wide ? std::max(entry.versionNeeded, zip64::kVersionNeeded) : entry.versionNeeded;
    record.flags = entry.flags;
    record.method = entry.method;
    record.modTime = entry.modTime;
    record.modDate = entry.modDate;
    record.crc32 = entry.crc32;
    record.compressedSize = narrow(wideCompressed, entry.compressedSize);
    record.uncompressedSize = narrow(wideUncompressed, entry.uncompressedSize);
    record.nameLength = static_cast<std::uint16_t>(storedName.size());
    record.extraLength = static_cast<std::uint16_t>(extra.size());
    record.commentLength = static_cast<std::uint16_t>(entry.comment.size());
    record.volumeNumber = entry.volumeNumber;
    record.internalAttributes = entry.internalAttributes;
    record.externalAttributes = entry.externalAttributes;
    record.localHeaderOffset = narrow(wideOffset, entry.localHeaderOffset);
    unsigned char fixed[CentralRecord::kSize];
    record.Serialize(fixed);
    out.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
    out += storedName;
    out += extra;
    out += entry.comment;
}

namespace {

bool EndNeedsZip64(const zip_records::Zip64EndRecord& end) {
    return zip64::CountNeedsZip64(end.totalEntries) || zip64::SizeNeedsZip64(end.directorySize) ||
           zip64::SizeNeedsZip64(end.directoryOffset);
}

}  // namespace

std::size_t EndRecordsSize(const zip_records::Zip64EndRecord& end, std::string_view comment) {
    const std::size_t zip64Size =
        EndNeedsZip64(end) ? zip_records::Zip64EndRecord::kSize + zip_records::Zip64Locator::kSize : 0;
    return zip64Size + EndRecord::kSize + comment.size();
}

void AppendEndRecords(const zip_records::Zip64EndRecord& end, std::uint64_t zip64Offset, std::string_view comment,
                      std::string& out) {
    const bool zip64 = EndNeedsZip64(end);
    if (zip64) {
        zip_records::Zip64Locator locator;
        locator.recordVolume = end.thisVolume;
        locator.recordOffset = zip64Offset;
        locator.totalVolumes = end.thisVolume + 1;
        unsigned char bytes[zip_records::Zip64EndRecord::kSize + zip_records::Zip64Locator::kSize];
        end.Serialize(bytes);
        locator.Serialize(bytes + zip_records::Zip64EndRecord::kSize);
        out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    const auto count = [zip64](std::uint64_t value) {
        return zip64 && zip64::CountNeedsZip64(value) ? zip64::kSaturated16 : static_cast<std::uint16_t>(value);
    };
    const auto size = [zip64](std::uint64_t value) {
        return zip64 && zip64::SizeNeedsZip64(value) ? zip64::kSaturated32 : static_cast<std::uint32_t>(value);
    };
    EndRecord classic;
    classic.thisVolume = static_cast<std::uint16_t>(end.thisVolume);
    classic.directoryVolume = static_cast<std::uint16_t>(end.directoryVolume);
    classic.entriesOnVolume = count(end.entriesOnVolume);
    classic.totalEntries = count(end.totalEntries);
    classic.directorySize = size(end.directorySize);
    classic.directoryOffset = size(end.directoryOffset);
    classic.commentLength = static_cast<std::uint16_t>(comment.size());
    unsigned char fixed[EndRecord::kSize];
    classic.Serialize(fixed);
    out.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
    out += comment;
}

void AppendEndRecord(std::uint64_t entryCount, std::uint64_t directorySize, std::uint64_t directoryOffset,
                     std::string_view comment, std::string& out) {
    zip_records::Zip64EndRecord end;
    end.entriesOnVolume = entryCount;
    end.totalEntries = entryCount;
    end.directorySize = directorySize;
    end.directoryOffset = directoryOffset;
    AppendEndRecords(end, directoryOffset + directorySize, comment, out);
}

void CZipDirectory::Clear() noexcept {
    end = zip_records::Zip64EndRecord{};
    comment.clear();
    comment.shrink_to_fit();
    items.clear();
    items.shrink_to_fit();
    byName.Clear();
    endRecordPosition = 0;
    bytesBefore = 0;
    onDisk = false;
    localExtra.clear();
}

std::size_t CZipDirectory::Add(Item item) {
    items.push_back(std::move(item));
    const std::size_t position = items.size() - 1;
    byName.Insert(items, position);
    return position;
}

void CZipDirectory::Remove(std::size_t position) {
    byName.Remove(position);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
}

std::uint64_t CZipDirectory::FindEndRecord(CZipVolumeStore& store, const std::string& archivePath) {
    const std::uint64_t length = store.GetLength();
    const std::uint64_t limit = length - std::min<std::uint64_t>(length, kMaxEndRecordDistance);
    auto chunk = std::make_unique<unsigned char[]>(kSearchChunk + 3);
    std::uint64_t windowEnd = length;
    while (windowEnd > limit) {
        const std::uint64_t start = windowEnd - std::min<std::uint64_t>(windowEnd - limit, kSearchChunk);
        // Three bytes past the previous window so a signature across the seam is seen.
        const std::uint64_t stop = std::min<std::uint64_t>(windowEnd + 3, length);
        const auto count = static_cast<std::size_t>(stop - start);
        store.Seek(start);
        store.Read(chunk.get(), count, true);
        for (std::size_t i = count >= 4 ? count - 4 + 1 : 0; i-- > 0;) {
            if (zip_records::Get32(chunk.get() + i) == zip_records::kEndSignature) return start + i;
        }
        windowEnd = start;
    }
    throw CZipException(CZipException::kNoEndRecord, archivePath);
}

bool CZipDirectory::ReadZip64End(CZipVolumeStore& store, const std::string& archivePath, const EndRecord& classic) {
    using zip_records::Zip64EndRecord;
    using zip_records::Zip64Locator;
    if (endRecordPosition < Zip64Locator::kSize) return false;
    const std::uint64_t locatorPosition = endRecordPosition - Zip64Locator::kSize;
    unsigned char bytes[Zip64EndRecord::kSize];
    store.Seek(locatorPosition);
    store.Read(bytes, Zip64Locator::kSize, true);
    Zip64Locator locator;
    locator.Parse(bytes);
    if (locator.signature != zip_records::kZip64LocatorSignature) return false;

    // The opened file is the last volume: the locator's count of volumes names it.
    const std::uint32_t lastVolume =
        classic.thisVolume != zip64::kSaturated16 ? classic.thisVolume : locator.totalVolumes - 1;
    if (locator.totalVolumes == 0 || lastVolume > 0xFFFE || locator.recordVolume > lastVolume ||
        locator.recordOffset > zip64::kMaxValue) {
        FailFormat(archivePath);
    }
    store.SetVolumeCount(static_cast<std::uint16_t>(lastVolume));
    const bool split = store.IsSplit() != 0;
    // In a single file the record lies where the locator says, or, when bytes in front of the
    // archive moved everything, right in front of the locator.
    std::uint64_t recordPosition = locator.recordOffset;
    if (split) {
        store.ChangeVolume(static_cast<int>(locator.recordVolume));
    } else {
        if (recordPosition + Zip64EndRecord::kSize > locatorPosition) FailFormat(archivePath);
        store.Seek(recordPosition);
        store.Read(bytes, 4, true);
        if (zip_records::Get32(bytes) != zip_records::kZip64EndSignature) {
            if (locatorPosition < Zip64EndRecord::kSize) FailFormat(archivePath);
            recordPosition = locatorPosition - Zip64EndRecord::kSize;
            if (recordPosition < locator.recordOffset) FailFormat(archivePath);
        }
    }
    store.Seek(recordPosition);
    store.Read(bytes, Zip64EndRecord::kSize, true);
    Zip64EndRecord wide;
    wide.Parse(bytes);
    if (wide.signature != zip_records::kZip64EndSignature || wide.recordSize < Zip64EndRecord::kFixedRecordSize ||
        wide.recordSize > zip64::kMaxValue) {
        FailFormat(archivePath);
    }
    const bool sameVolume = !split || locator.recordVolume == lastVolume;
    // The record's size counts the bytes after its signature and size fields.
    const std::uint64_t recordEnd =
        recordPosition + (Zip64EndRecord::kSize - Zip64EndRecord::kFixedRecordSize) + wide.recordSize;
    if (sameVolume && recordEnd > locatorPosition) FailFormat(archivePath);

    // A classic field holds its value, or says it is too large for it.
    const auto take = [&](std::uint64_t classicValue, std::uint64_t saturated, std::uint64_t wideValue) {
        if (classicValue != saturated && classicValue != wideValue) FailFormat(archivePath);
        return wideValue;
    };
    end.thisVolume = static_cast<std::uint32_t>(take(classic.thisVolume, zip64::kSaturated16, wide.thisVolume));
    end.directoryVolume =
        static_cast<std::uint32_t>(take(classic.directoryVolume, zip64::kSaturated16, wide.directoryVolume));
    end.entriesOnVolume = take(classic.entriesOnVolume, zip64::kSaturated16, wide.entriesOnVolume);
    end.totalEntries = take(classic.totalEntries, zip64::kSaturated16, wide.totalEntries);
    end.directorySize = take(classic.directorySize, zip64::kSaturated32, wide.directorySize);
    end.directoryOffset = take(classic.directoryOffset, zip64::kSaturated32, wide.directoryOffset);
    if (end.thisVolume != lastVolume || end.directoryVolume > end.thisVolume || end.directorySize > zip64::kMaxValue ||
        end.directoryOffset > zip64::kMaxValue || end.entriesOnVolume > end.totalEntries) {
        FailFormat(archivePath);
    }
    if (!split) {
        bytesBefore = recordPosition - locator.recordOffset;
        // The directory ends before the Zip64 end record.
        if (end.directoryOffset + end.directorySize + bytesBefore > recordPosition) FailFormat(archivePath);
    }
    return true;
}

void CZipDirectory::ReadEnd(CZipVolumeStore& store, const std::string& archivePath) {
    Clear();
    endRecordPosition = FindEndRecord(store, archivePath);
    unsigned char fixed[EndRecord::kSize];
    store.Seek(endRecordPosition);
    store.Read(fixed, EndRecord::kSize, true);
    EndRecord classic;
    classic.Parse(fixed);
    comment.resize(classic.commentLength);
    store.Read(comment.data(), comment.size(), true);
    if (!ReadZip64End(store, archivePath, classic)) {
        end.thisVolume = classic.thisVolume;
        end.directoryVolume = classic.directoryVolume;
        end.entriesOnVolume = classic.entriesOnVolume;
        end.totalEntries = classic.totalEntries;
        end.directorySize = classic.directorySize;
        end.directoryOffset = classic.directoryOffset;
        store.SetVolumeCount(classic.thisVolume);
        const std::uint64_t directoryEnd = end.directoryOffset + end.directorySize;
        if (store.IsSplit() == 0) {
            if (endRecordPosition < directoryEnd) FailFormat(archivePath);
            bytesBefore = endRecordPosition - directoryEnd;
        } else if (end.directoryVolume > end.thisVolume) {
            FailFormat(archivePath);
        }
    }
    if ((end.directorySize == 0) != (end.totalEntries == 0)) FailFormat(archivePath);
    // Every record needs at least its fixed part: a count the size cannot hold is a lie.
    if (end.totalEntries > end.directorySize / CentralRecord::kSize) FailFormat(archivePath);
    if (end.totalEntries > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        throw CZipException(CZipException::kLimitExceeded, archivePath);
    }
}

void CZipDirectory::Read(CZipVolumeStore& store, const std::string& archivePath, bool keepRawNames) {
    ReadEnd(store, archivePath);
    onDisk = true;
    store.ChangeVolume(static_cast<int>(end.directoryVolume));
    if (end.directorySize == 0) return;
    store.Seek(bytesBefore + end.directoryOffset);
    ReadEntries(store, archivePath, keepRawNames);
    CheckEntriesApart(store, archivePath);
}

void CZipDirectory::ReadEntries(CZipVolumeStore& store, const std::string& archivePath, bool keepRawNames) {
    const bool split = store.IsSplit() != 0;
    const std::uint64_t directoryStart = bytesBefore + end.directoryOffset;
    unsigned char fixed[CentralRecord::kSize];
    std::uint64_t consumed = 0;
    for (std::uint64_t i = 0; i < end.totalEntries; ++i) {
        store.Read(fixed, CentralRecord::kSize, true);
        CentralRecord record;
        record.Parse(fixed);
        if (record.signature != zip_records::kCentralSignature) FailFormat(archivePath);
        consumed += CentralRecord::kSize + std::uint64_t{record.nameLength} + record.extraLength + record.commentLength;
        if (consumed > end.directorySize) FailFormat(archivePath);
        Item item;
        CZipEntry& entry = item.entry;
        entry.signature = record.signature;
        entry.versionMadeBy = record.versionMadeBy;
        entry.versionNeeded = record.versionNeeded;
        entry.flags = record.flags;
        entry.method = record.method;
        entry.modTime = record.modTime;
        entry.modDate = record.modDate;
        entry.crc32 = record.crc32;
        entry.compressedSize = record.compressedSize;
        entry.uncompressedSize = record.uncompressedSize;
        entry.volumeNumber = record.volumeNumber;
        entry.internalAttributes = record.internalAttributes;
        entry.externalAttributes = record.externalAttributes;
        entry.localHeaderOffset = record.localHeaderOffset;
        // A central record never continues on the next volume: name, extra and comment are
        // read from the current one.
        item.storedName.resize(record.nameLength);
        store.Read(item.storedName.data(), item.storedName.size(), true);
        entry.extraField.resize(record.extraLength);
        store.Read(entry.extraField.data(), entry.extraField.size(), true);
        entry.comment.resize(record.commentLength);
        store.Read(entry.comment.data(), entry.comment.size(), true);
        ReadWideFields(record, entry, archivePath);
        // In a single file an entry's header and data lie before the directory.
        if (!split && bytesBefore + entry.localHeaderOffset + zip_records::LocalHeader::kSize + record.nameLength +
                              entry.compressedSize >
                          directoryStart) {
            FailFormat(archivePath);
        }
        if (keepRawNames) {
            entry.rawName = true;
            entry.name = item.storedName;
        } else {
            entry.name = zip_names::StoredToNative(item.storedName, entry.flags, entry.versionMadeBy, entry.extraField);
        }
        items.push_back(std::move(item));
    }
}

void CZipDirectory::CheckEntriesApart(const CZipVolumeStore& store, const std::string& archivePath) const {
    struct Span {
        std::uint16_t volume;
        std::uint64_t start;
        std::uint64_t least;  // bytes the entry takes at least from its start on
    };
    std::vector<Span> spans;
    spans.reserve(items.size());
    for (const Item& item : items) {
        spans.push_back({item.entry.volumeNumber, item.entry.localHeaderOffset,
                         zip_records::LocalHeader::kSize + item.storedName.size() + item.entry.compressedSize});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.volume != b.volume ? a.volume < b.volume : a.start < b.start;
    });
    for (std::size_t k = 1; k < spans.size(); ++k) {
        const Span& before = spans[k - 1];
        const Span& next = spans[k];
        // Where the earlier entry's bytes end at the least, as volume and position in it. A
        // volume that is missing ends the walk: what needs it fails when read.
        std::uint16_t volume = before.volume;
        std::uint64_t reach = before.start + before.least;
        while (volume < next.volume) {
            const std::optional<std::uint64_t> length = store.VolumeLength(volume);
            if (!length || reach <= *length) break;
            reach -= *length;
            ++volume;
        }
        if (volume == next.volume && next.start < reach) FailFormat(archivePath);
    }
}

void CZipDirectory::Write(CZipVolumeStore& store) {
    if (onDisk) return;
    store.Flush();
    store.SeekToEnd();
    const std::uint64_t start = store.GetPosition() - bytesBefore;
    std::uint64_t size = 0;
    std::string buffer;
    for (const Item& item : items) {
        buffer.clear();
        AppendCentralRecord(item.entry, item.storedName, buffer);
        store.Write(buffer.data(), buffer.size());
        size += buffer.size();
    }
    buffer.clear();
    AppendEndRecord(items.size(), size, start, comment, buffer);
    store.Write(buffer.data(), buffer.size());
    store.Flush();
    onDisk = true;
}
