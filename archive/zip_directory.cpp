// Reading and writing the central directory, and its sorted name index.
#include "archive/zip_directory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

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
    CentralRecord record;
    record.signature = entry.signature;
    record.versionMadeBy = entry.versionMadeBy;
    record.versionNeeded = entry.versionNeeded;
    record.flags = entry.flags;
    record.method = entry.method;
    record.modTime = entry.modTime;
    record.modDate = entry.modDate;
    record.crc32 = entry.crc32;
    record.compressedSize = entry.compressedSize;
    record.uncompressedSize = entry.uncompressedSize;
    record.nameLength = static_cast<std::uint16_t>(storedName.size());
    record.extraLength = static_cast<std::uint16_t>(entry.extraField.size());
    record.commentLength = static_cast<std::uint16_t>(entry.comment.size());
    record.volumeNumber = entry.volumeNumber;
    record.internalAttributes = entry.internalAttributes;
    record.externalAttributes = entry.externalAttributes;
    record.localHeaderOffset = entry.localHeaderOffset;
    unsigned char fixed[CentralRecord::kSize];
    record.Serialize(fixed);
    out.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
    out += storedName;
    out += entry.extraField;
    out += entry.comment;
}

void AppendEndRecord(std::size_t entryCount, std::uint32_t directorySize, std::uint32_t directoryOffset,
                     std::string_view comment, std::string& out) {
    EndRecord end;
    end.entriesOnVolume = static_cast<std::uint16_t>(entryCount);
    end.totalEntries = static_cast<std::uint16_t>(entryCount);
    end.directorySize = directorySize;
    end.directoryOffset = directoryOffset;
    end.commentLength = static_cast<std::uint16_t>(comment.size());
    unsigned char fixed[EndRecord::kSize];
    end.Serialize(fixed);
    out.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
    out += comment;
}

void CZipDirectory::Clear() noexcept {
    end = EndRecord{};
    end.signature = 0;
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

void CZipDirectory::Read(CZipVolumeStore& store, const std::string& archivePath, bool keepRawNames) {
    Clear();
    endRecordPosition = FindEndRecord(store, archivePath);
    unsigned char fixed[CentralRecord::kSize];
    store.Seek(endRecordPosition);
    store.Read(fixed, EndRecord::kSize, true);
    end.Parse(fixed);
    store.SetVolumeCount(end.thisVolume);
    const bool split = store.IsSplit() != 0;
    const std::uint64_t directoryEnd = std::uint64_t{end.directoryOffset} + end.directorySize;
    if (!split && endRecordPosition < directoryEnd) FailFormat(archivePath);
    if (split && end.directoryVolume > end.thisVolume) FailFormat(archivePath);
    comment.resize(end.commentLength);
    store.Read(comment.data(), comment.size(), true);
    bytesBefore = split ? 0 : endRecordPosition - directoryEnd;
    if ((end.directorySize == 0) != (end.totalEntries == 0)) FailFormat(archivePath);
    // Every record needs at least its fixed part: a count the size cannot hold is a lie.
    if (std::uint64_t{end.totalEntries} * CentralRecord::kSize > end.directorySize) FailFormat(archivePath);

    onDisk = true;
    store.ChangeVolume(end.directoryVolume);
    if (end.directorySize == 0) return;
    store.Seek(bytesBefore + end.directoryOffset);
    std::uint64_t consumed = 0;
    for (unsigned i = 0; i < end.totalEntries; ++i) {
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
        if (keepRawNames) {
            entry.rawName = true;
            entry.name = item.storedName;
        } else {
            entry.name = zip_names::StoredToNative(item.storedName, entry.flags, entry.versionMadeBy, entry.extraField);
        }
        items.push_back(std::move(item));
    }
    CheckEntriesApart(store, archivePath);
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

void CZipDirectory::Write(CZipVolumeStore& store, const std::string& archivePath) {
    if (onDisk) return;
    store.Flush();
    store.SeekToEnd();
    const std::uint64_t start = store.GetPosition() - bytesBefore;
    if (start > 0xFFFFFFFFu) throw CZipException(CZipException::kLimitExceeded, archivePath);
    std::uint64_t size = 0;
    std::string buffer;
    for (const Item& item : items) {
        buffer.clear();
        AppendCentralRecord(item.entry, item.storedName, buffer);
        store.Write(buffer.data(), buffer.size());
        size += buffer.size();
    }
    if (size > 0xFFFFFFFFu || start + size > 0xFFFFFFFFu) {
        throw CZipException(CZipException::kLimitExceeded, archivePath);
    }
    buffer.clear();
    AppendEndRecord(items.size(), static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(start), comment, buffer);
    store.Write(buffer.data(), buffer.size());
    store.Flush();
    onDisk = true;
}
