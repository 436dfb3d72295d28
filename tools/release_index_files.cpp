// Building, reading and writing the release index of a published revision.
#include "tools/release_index_files.h"

#include <cerrno>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "archive/zip_container.h"
#include "archive/zip_exception.h"
#include "platform/atomic_file.h"
#include "platform/collation.h"
#include "platform/exception.h"
#include "platform/text_file.h"
#include "tools/archive_access.h"
#include "tools/revision_lists.h"
#include "tools/tree_digest.h"
#include "tools/tree_listing.h"
#include "tools/updater_paths.h"

namespace {

namespace fs = std::filesystem;

std::string Folded(const std::string& text) { return platform::LowerAscii(text); }

// The holders the index of the revision before can pass on, by folded path and name.
class PreviousHolders {
public:
    explicit PreviousHolders(const std::optional<update::ReleaseIndex>& previous) {
        if (!previous) return;
        for (const update::IndexFile& file : previous->files) files_[Folded(file.path)] = &file;
        for (const update::IndexPack& pack : previous->packs) {
            auto& entries = packs_[Folded(pack.path)];
            for (const update::IndexEntry& entry : pack.entries) entries[Folded(entry.name)] = &entry;
        }
    }

    std::uint32_t File(const std::string& path, std::uint64_t size, const std::string& sha256) const {
        const auto found = files_.find(Folded(path));
        if (found == files_.end() || found->second->size != size || found->second->sha256 != sha256) return 0;
        return found->second->holder;
    }

    std::uint32_t Entry(const std::string& pack, const update::IndexEntry& entry) const {
        const auto found = packs_.find(Folded(pack));
        if (found == packs_.end()) return 0;
        const auto old = found->second.find(Folded(entry.name));
        if (old == found->second.end() || old->second->size != entry.size || old->second->crc32 != entry.crc32) return 0;
        return old->second->holder;
    }

private:
    std::map<std::string, const update::IndexFile*> files_;
    std::map<std::string, std::map<std::string, const update::IndexEntry*>> packs_;
};

// The pack's entries as a merge leaves them (the last of a name, no folders), with the indexes
// a shipped source pack would take them from; nullopt when the file does not open as a pack.
std::optional<std::map<int, update::IndexEntry>> PackEntries(const fs::path& path) {
    CZipContainer pack;
    try {
        OpenPackForReading(pack, path.string());
    } catch (const CZipException&) {
        return std::nullopt;
    }
    std::map<std::string, int> byName;
    std::map<int, update::IndexEntry> entries;
    for (int i = 0; i < pack.GetCount(); ++i) {
        CZipEntry entry;
        pack.GetEntryInfo(entry, i);
        if (entry.IsDirectory()) continue;
        const auto [place, added] = byName.try_emplace(entry.decodedName, i);
        if (!added) {
            entries.erase(place->second);
            place->second = i;
        }
        entries[i] = {entry.decodedName, entry.uncompressedSize, entry.crc32, 0};
    }
    pack.Close();
    return entries;
}

}  // namespace

update::ReleaseIndex IndexRevision(const fs::path& newTree, std::uint32_t revision, const PublishPlan& plan,
                                   const std::optional<update::ReleaseIndex>& previous, ProgressLine& progress) {
    const PreviousHolders holders(previous);
    const std::set<std::string> shipped = [&plan] {
        std::set<std::string> paths(plan.addedFiles.begin(), plan.addedFiles.end());
        paths.insert(plan.changedFiles.begin(), plan.changedFiles.end());
        return paths;
    }();
    std::map<std::string, std::set<int>> shippedEntries;
    for (const PackChange& change : plan.changedPacks) {
        shippedEntries[change.path].insert(change.difference.entries.begin(), change.difference.entries.end());
    }

    update::ReleaseIndex index;
    index.revision = revision;
    const TreeListing listing = ListTree(newTree);
    progress.Start("indexing NEW", listing.files.size());
    for (const auto& [path, size] : listing.files) {
        const auto entries = MergedAsPack(path) ? PackEntries(newTree / path) : std::nullopt;
        if (entries) {
            update::IndexPack pack{path, size, {}};
            const auto ownEntries = shippedEntries.find(path);
            for (const auto& [number, entry] : *entries) {
                update::IndexEntry record = entry;
                const bool own = shipped.contains(path) ||
                                 (ownEntries != shippedEntries.end() && ownEntries->second.contains(number));
                record.holder = own ? revision : holders.Entry(path, entry);
                pack.entries.push_back(std::move(record));
            }
            index.packs.push_back(std::move(pack));
        } else {
            update::IndexFile file{path, size, FileSha256(newTree / path, progress), 0};
            file.holder = shipped.contains(path) ? revision : holders.File(path, size, file.sha256);
            index.files.push_back(std::move(file));
        }
        progress.ItemDone();
    }
    progress.Finish();
    return index;
}

std::optional<update::ReleaseIndex> ReadServerIndex(const fs::path& server, std::uint32_t revision) {
    const std::string path = (server / update::ReleaseIndexName(revision)).string();
    const auto bytes = platform::ReadRegularFileAtMost(path, update::kMaxReleaseIndexBytes);
    if (!bytes && errno == ENOENT) return std::nullopt;
    if (!bytes) throw platform::FileException(errno, path);
    try {
        return update::ParseReleaseIndex(*bytes);
    } catch (const update::ReleaseIndexError& error) {
        throw std::runtime_error(path + ": " + error.what() + "; repair or remove it (the holders it gives are "
                                 "carried into the next revision's index)");
    }
}

std::vector<update::IndexPatchFile> PatchFileRecords(const fs::path& server, const std::vector<std::string>& own) {
    std::vector<std::string> names;
    for (const char* list : {kRevisionListName, kPrepareListName}) {
        for (std::string& name : PatchFilesNamedBy(server / list)) names.push_back(std::move(name));
    }
    names.insert(names.end(), own.begin(), own.end());
    std::vector<update::IndexPatchFile> records;
    std::set<std::string> seen;
    for (const std::string& name : names) {
        // A file a list names but the server lacks (a list written by hand) has no size to give.
        std::error_code missing;
        const std::uint64_t size = fs::file_size(server / name, missing);
        if (!missing && seen.insert(name).second) records.push_back({name, size});
    }
    return records;
}

void WriteServerIndex(const fs::path& server, const update::ReleaseIndex& index) {
    const std::string path = (server / update::ReleaseIndexName(index.revision)).string();
    const std::string text = update::FormatReleaseIndex(index);
    platform::AtomicFileWriter writer(path);
    if (!writer.Open()) throw platform::FileException(errno, path);
    writer.Write(text);
    writer.Commit();
}
