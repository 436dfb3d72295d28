// Writing and checking a revision's patch archive.
#include "tools/revision_archive.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "archive/zip_container.h"
#include "tools/compression_pipeline.h"
#include "platform/exception.h"
#include "tools/file_entry.h"

namespace {

constexpr std::size_t kBlock = 1 << 20;
// Files up to this size are read whole and deflated on every core with libdeflate; larger ones
// stream through zlib on the writer's thread, so memory stays bounded.
constexpr std::uint64_t kWholeEntryLimit = std::uint64_t{32} << 20;
// libdeflate's level whose archives are no larger than Info-ZIP zip's at its default level (6
// is about 0.7% larger on the benchmark tree, 7 about 0.3% smaller).
constexpr int kWholeEntryLevel = 7;
// Bytes of files and results in flight between the workers and the writer.
constexpr std::uint64_t kPipelineBudget = std::uint64_t{64} << 20;

bool CompressedWhole(const ArchiveItem& item) {
    if (item.store || item.name.ends_with('/')) return false;
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(item.source, unknown);
    return !unknown && size <= kWholeEntryLimit;
}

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
    std::vector<std::filesystem::path> whole(items.size());
    std::vector<bool> isWhole(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        isWhole[i] = CompressedWhole(items[i]);
        if (isWhole[i]) whole[i] = items[i].source;
    }
    CompressionPipeline pipeline(std::move(whole), kWholeEntryLevel, std::thread::hardware_concurrency(), kPipelineBudget);
    CZipContainer archive;
    try {
        archive.Open(zipPath.string(), CZipContainer::zipCreate);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ArchiveItem& item = items[i];
            CZipEntry record;
            record.name = item.name;
            if (isWhole[i]) {
                const CompressionPipeline::Result result = pipeline.Take(i);
                if (!archive.AddPreparedEntry(record, result.Prepared(), -1, item.source.string())) {
                    throw platform::FileException(errno != 0 ? errno : EIO, item.source.string());
                }
                progress.AddBytes(result.size);
            } else if (item.name.ends_with('/')) {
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
