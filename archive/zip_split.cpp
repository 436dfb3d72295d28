// Writing a single-file archive anew as a split archive: records placed, data copied across volumes.
#include "archive/zip_split.h"

#include <algorithm>
#include <vector>

#include "archive/zip_container.h"
#include "archive/zip_directory.h"
#include "archive/zip_entry_spans.h"
#include "archive/zip_records.h"
#include "archive/zip_volume_store.h"
#include "platform/binary_file.h"
#include "platform/file_system.h"

namespace {

// Rewrites a single-file archive as a split archive in three passes. ReadEntries takes the
// directory and layout from the source opened read-only. CopyEntries copies each entry's bytes in
// file order into the volume store and records the new volume and offset of its local header.
// WriteDirectory then writes central records from those updated entries, followed by the end
// records. Every record goes through StartRecord with its full size before it is written, while
// entry data is written freely and flows across volumes; WriteSplitArchive drives the order and
// removes the volumes when a step fails.
constexpr std::size_t kCopyBlock = 1 << 16;

std::vector<CZipEntry> ReadEntries(const std::string& singlePath, ArchiveLayout& layout) {
    CZipContainer source;
    source.KeepRawNames();  // the stored name bytes are copied as they are
    source.Open(singlePath, CZipContainer::zipOpenReadOnly);
    layout = source.GetLayout();
    std::vector<CZipEntry> entries = EntriesOf(source);
    // The source container is closed before copying; CopyEntries reopens it as a plain file and
    // reads by offset.
    source.Close();
    // A source that is already split is refused with -101, because the spans are computed as
    // positions in one file.
    if (layout.split) throw CZipException(CZipException::kBadZipFile, singlePath);
    return entries;
}

void Copy(platform::BinaryFile& in, CZipVolumeStore& out, std::uint64_t count, std::vector<unsigned char>& block,
          const std::string& singlePath) {
    while (count > 0) {
        // Example: a count of 150000 is copied as 65536, 65536 and 18928 bytes.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
        // A short read means the span runs past the end of the source file.
        if (in.Read(block.data(), n) != n) throw CZipException(CZipException::kBadZipFile, singlePath);
        out.Write(block.data(), n);
        count -= n;
    }
}

// Copies every entry's span in file order, its local header as one record; records where each
// header now lies.
void CopyEntries(std::vector<CZipEntry>& entries, const ArchiveLayout& layout, const std::string& singlePath,
                 CZipVolumeStore& out) {
    // spans comes back in directory order; fileOrder sorts it by start so the source is visited in
    // the order the entries lie.
    const std::vector<EntrySpan> spans = EntrySpans(entries, layout, singlePath);
    std::vector<std::size_t> fileOrder(entries.size());
    for (std::size_t i = 0; i < fileOrder.size(); ++i) fileOrder[i] = i;
    std::sort(fileOrder.begin(), fileOrder.end(), [&](std::size_t a, std::size_t b) { return spans[a].start < spans[b].start; });

    platform::BinaryFile in;
    if (!in.Open(singlePath, platform::BinaryFile::Mode::Read)) throw platform::FileException(in.LastError(), singlePath);
    std::vector<unsigned char> block(kCopyBlock);
    for (const std::size_t i : fileOrder) {
        in.Seek(static_cast<std::int64_t>(spans[i].start), platform::BinaryFile::Origin::Begin);
        unsigned char fixed[zip_records::LocalHeader::kSize];
        // The span must hold the 30 fixed bytes before those bytes are read and trusted.
        if (spans[i].length < sizeof fixed || in.Read(fixed, sizeof fixed) != sizeof fixed) {
            throw CZipException(CZipException::kBadZipFile, singlePath);
        }
        zip_records::LocalHeader header;
        header.Parse(fixed);
        // The sum is widened to 64 bits before the two 16-bit lengths are added; it is at most 30
        // + 65535 + 65535.
        const std::uint64_t headerSize = sizeof fixed + std::uint64_t{header.nameLength} + header.extraLength;
        if (header.signature != zip_records::kLocalSignature || spans[i].length < headerSize) {
            throw CZipException(CZipException::kBadZipFile, singlePath);
        }
        // StartRecord is given the whole header size, so the name and extra field stay in the same
        // volume as the fixed part.
        out.StartRecord(static_cast<std::size_t>(headerSize));
        // Volume and offset are read after StartRecord, which may have moved to a new volume; the
        // central records written later take these values.
        entries[i].volumeNumber = static_cast<std::uint16_t>(out.GetCurrentVolume());
        entries[i].localHeaderOffset = out.GetPosition();
        out.Write(fixed, sizeof fixed);
        // The rest of the header, the data and any data descriptor flow on across volumes.
        Copy(in, out, spans[i].length - sizeof fixed, block, singlePath);
    }
}

// Writes the central directory and the end records of the split archive.
void WriteDirectory(const std::vector<CZipEntry>& entries, const std::string& comment, CZipVolumeStore& out) {
    // The Zip64 end record's fields collect the totals that AppendEndRecords writes out.
    zip_records::Zip64EndRecord end;
    end.totalEntries = entries.size();
    int recordsVolume = -1;
    std::string record;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        record.clear();
        AppendCentralRecord(entries[i], entries[i].name, record);
        out.StartRecord(record.size());
        // The directory start is taken from the first record, after StartRecord has placed it.
        if (i == 0) {
            end.directoryVolume = static_cast<std::uint32_t>(out.GetCurrentVolume());
            end.directoryOffset = out.GetPosition();
        }
        // entriesOnVolume counts only the central records in the current volume and restarts at
        // each volume change. Example: 3 records in one volume and 2 in the next leave it at 2.
        if (out.GetCurrentVolume() != recordsVolume) {
            recordsVolume = out.GetCurrentVolume();
            end.entriesOnVolume = 0;
        }
        ++end.entriesOnVolume;
        out.Write(record.data(), record.size());
        end.directorySize += record.size();
    }
    // The Zip64 end record, its locator and the end record lie together in the last volume.
    out.StartRecord(EndRecordsSize(end, comment));
    end.thisVolume = static_cast<std::uint32_t>(out.GetCurrentVolume());
    // If the end records move to a fresh volume, that volume holds no central records.
    if (out.GetCurrentVolume() != recordsVolume) end.entriesOnVolume = 0;
    // With no entries the directory is empty and is placed where the end records begin, with size
    // 0.
    if (entries.empty()) {
        end.directoryVolume = end.thisVolume;
        end.directoryOffset = out.GetPosition();
    }
    std::string records;
    AppendEndRecords(end, out.GetPosition(), comment, records);
    out.Write(records.data(), records.size());
}

}  // namespace

int WriteSplitArchive(const std::string& singlePath, const std::string& splitPath, std::uint64_t volumeSize) {
    ArchiveLayout layout;
    std::vector<CZipEntry> entries = ReadEntries(singlePath, layout);
    CZipVolumeStore out;
    out.Open(splitPath, CZipVolumeStore::createVolumes, volumeSize);
    // Volumes are numbered from 0. lastVolume is read before Close(false), so the catch still
    // knows the count if closing fails.
    int lastVolume = 0;
    try {
        CopyEntries(entries, layout, singlePath, out);
        WriteDirectory(entries, layout.comment, out);
        lastVolume = out.GetCurrentVolume();
        out.Close(false);
        // Example: volumes 0 to 2 give a return value of 3.
        return lastVolume + 1;
    } catch (...) {
        // If the store is no longer open, lastVolume keeps its previous value: 0, or the value
        // read before a failing Close.
        if (out.IsOpen()) lastVolume = out.GetCurrentVolume();
        out.Close(true);
        // Every volume still carries its T.zNN name: the last one is renamed only on success.
        for (int volume = 0; volume <= lastVolume; ++volume) {
            // Removal runs from volume 0 through lastVolume, so every volume written is tried.
            platform::RemoveFile(CZipVolumeStore::VolumeName(splitPath, volume, volume + 1));
        }
        // The original exception propagates after cleanup.
        throw;
    }
}
