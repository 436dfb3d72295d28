// Writing and checking a revision's patch archive.
#include "tools/revision_archive.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "archive/zip_container.h"
#include "platform/exception.h"
#include "tools/file_entry.h"

namespace {

constexpr std::size_t kBlock = 1 << 20;

// No half-written archive is left behind.
void Abandon(CZipContainer& archive, const std::filesystem::path& zipPath) {
    archive.Close(true);
    std::error_code ignored;
    std::filesystem::remove(zipPath, ignored);
}

}  // namespace

void WriteRevisionArchive(const std::filesystem::path& zipPath, const std::vector<ArchiveItem>& items,
                          ProgressLine& progress) {
    progress.Start("compressing", items.size());
    std::vector<char> block(kBlock);
    CZipContainer archive;
    try {
        archive.Open(zipPath.string(), CZipContainer::zipCreate);
        for (const ArchiveItem& item : items) {
            CZipEntry record;
            record.name = item.name;
            if (item.name.ends_with('/')) {
                // A folder: its attributes mark it, it has no data.
                if (!archive.OpenNewEntry(record, 0, item.source.string())) {
                    throw platform::FileException(errno != 0 ? errno : EIO, item.source.string());
                }
                archive.CloseNewEntry();
            } else {
                AddFileEntry(archive, record, item.source, item.store ? 0 : -1, block,
                             [&progress](std::uint64_t n) { progress.AddBytes(n); });
            }
            progress.ItemDone();
        }
        archive.Close();
    } catch (...) {
        Abandon(archive, zipPath);
        throw;
    }
    progress.Finish();
}

ArchiveTotals CheckRevisionArchive(const std::filesystem::path& zipPath, ProgressLine& progress) {
    CZipContainer archive;
    archive.Open(zipPath.string(), CZipContainer::zipOpenReadOnly);
    ArchiveTotals totals;
    totals.entries = archive.GetCount();
    progress.Start("checking", static_cast<std::size_t>(totals.entries));
    std::vector<char> block(kBlock);
    for (int i = 0; i < totals.entries; ++i) {
        CZipEntry entry;
        archive.GetEntryInfo(entry, i);
        totals.uncompressed += entry.uncompressedSize;
        totals.compressed += entry.compressedSize;
        if (!archive.OpenEntry(i)) throw std::runtime_error(zipPath.string() + ": " + entry.name + " cannot be opened");
        for (std::size_t n = kBlock; n == kBlock;) {
            n = archive.ReadEntry(block.data(), block.size());
            progress.AddBytes(n);
        }
        if (archive.CloseEntry() != 1) throw std::runtime_error(zipPath.string() + ": " + entry.name + " does not read back whole");
        progress.ItemDone();
    }
    archive.Close();
    progress.Finish();
    return totals;
}
