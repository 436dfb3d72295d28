// Pack comparison by deciphered entries, and source packs of the entries that changed.
#include "tools/pack_difference.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include "archive/pack_merge.h"
#include "archive/zip_container.h"
#include "platform/collation.h"
#include "tools/archive_access.h"
#include "tools/file_entry.h"
#include "tools/pack_names.h"

namespace {

constexpr std::size_t kBlock = 1 << 16;

// Deciphered name -> index of the last file entry with that name.
std::map<std::string, int> FileEntries(const CZipContainer& pack) {
    std::map<std::string, int> byName;
    for (int i = 0; i < pack.GetCount(); ++i) {
        CZipEntry entry;
        pack.GetEntryInfo(entry, i);
        if (!entry.IsDirectory()) byName[entry.decodedName] = i;
    }
    return byName;
}

// Reads the open entry's next block; at its end checks the CRC.
std::size_t ReadChecked(CZipContainer& pack, std::vector<unsigned char>& block, const std::string& path) {
    const std::size_t n = pack.ReadEntry(block.data(), block.size());
    if (n < block.size() && pack.CloseEntry() != 1) {
        throw std::runtime_error(path + ": an entry ends before its declared size");
    }
    return n;
}

void OpenEntryOrFail(CZipContainer& pack, int index, const std::string& path) {
    if (!pack.OpenEntry(index)) throw std::runtime_error(path + ": an entry cannot be opened");
}

bool SameData(CZipContainer& oldPack, int oldIndex, CZipContainer& newPack, int newIndex,
              const std::filesystem::path& oldPath, const std::filesystem::path& newPath, const ByteProgress& progress) {
    CZipEntry oldEntry;
    CZipEntry newEntry;
    oldPack.GetEntryInfo(oldEntry, oldIndex);
    newPack.GetEntryInfo(newEntry, newIndex);
    if (oldEntry.uncompressedSize != newEntry.uncompressedSize || oldEntry.crc32 != newEntry.crc32) return false;
    OpenEntryOrFail(oldPack, oldIndex, oldPath.string());
    OpenEntryOrFail(newPack, newIndex, newPath.string());
    std::vector<unsigned char> oldBlock(kBlock);
    std::vector<unsigned char> newBlock(kBlock);
    bool same = true;
    for (std::size_t n = kBlock; n == kBlock && same;) {
        n = ReadChecked(oldPack, oldBlock, oldPath.string());
        same = ReadChecked(newPack, newBlock, newPath.string()) == n && std::memcmp(oldBlock.data(), newBlock.data(), n) == 0;
        progress(n);
    }
    // A difference leaves both entries open part-way.
    oldPack.CloseEntry({}, true);
    newPack.CloseEntry({}, true);
    return same;
}

}  // namespace

PackDifference ComparePacks(const std::filesystem::path& oldPath, const std::filesystem::path& newPath,
                            const ByteProgress& progress) {
    CZipContainer oldPack;
    CZipContainer newPack;
    OpenPackForReading(oldPack, oldPath.string());
    OpenPackForReading(newPack, newPath.string());
    const std::map<std::string, int> oldEntries = FileEntries(oldPack);
    const std::map<std::string, int> newEntries = FileEntries(newPack);

    std::map<std::string, std::string> newByFolded;
    for (const auto& [name, index] : newEntries) {
        const auto [it, fresh] = newByFolded.emplace(platform::LowerAscii(name), name);
        if (!fresh) {
            throw PackNamesClash("the pack holds '" + it->second + "' and '" + name +
                                 "', which differ only in letter case: the merge, which ignores it, keeps only one");
        }
    }
    PackDifference difference;
    std::vector<bool> ship(static_cast<std::size_t>(newPack.GetCount()), false);
    for (const auto& [name, index] : newEntries) {
        const auto old = oldEntries.find(name);
        if (old == oldEntries.end()) {
            ++difference.added;
        } else if (!SameData(oldPack, old->second, newPack, index, oldPath, newPath, progress)) {
            ++difference.changed;
        } else {
            ++difference.unchanged;
            continue;
        }
        ship[static_cast<std::size_t>(index)] = true;
    }
    for (std::size_t i = 0; i < ship.size(); ++i) {
        if (ship[i]) difference.entries.push_back(static_cast<int>(i));
    }
    for (const auto& [name, index] : oldEntries) {
        if (!newByFolded.contains(platform::LowerAscii(name))) difference.removed.push_back(name);
    }
    oldPack.Close();
    newPack.Close();
    return difference;
}

void WriteSourcePack(const std::filesystem::path& newPath, const std::vector<int>& entries,
                     const std::filesystem::path& outPath, const ByteProgress& progress) {
    CZipContainer newPack;
    OpenPackForReading(newPack, newPath.string());
    CZipContainer source;
    source.KeepRawNames();
    source.Open(outPath.string(), CZipContainer::zipCreate);
    try {
        source.SetPassword(PackPassword());
        std::vector<unsigned char> block(kBlock);
        for (const int index : entries) {
            CZipEntry entry;
            newPack.GetEntryInfo(entry, index);
            CZipEntry record = PackEntryRecord(entry.decodedName);
            record.modTime = entry.modTime;
            record.modDate = entry.modDate;
            record.externalAttributes = entry.externalAttributes;
            bool again = false;
            AddEntry(source, record, entry.method == 0 ? 0 : -1, {}, [&](const EntryDataSink& sink) {
                OpenEntryOrFail(newPack, index, newPath.string());
                for (std::size_t n = kBlock; n == kBlock;) {
                    n = ReadChecked(newPack, block, newPath.string());
                    sink(block.data(), n);
                    if (!again) progress(n);
                }
                again = true;
            });
        }
        source.Close();
    } catch (...) {
        source.Close(true);
        throw;
    }
    newPack.Close();
}
