// Publishing a planned revision: patch files first, then the list that names them.
#include "tools/revision_publisher.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "archive/zip_split.h"
#include "archive/zip_volume_store.h"
#include "platform/exception.h"
#include "platform/fd_io.h"
#include "rules/patch_volume.h"
#include "tools/published_trees.h"
#include "tools/release_index_files.h"
#include "tools/revision_lists.h"
#include "tools/server_directory.h"
#include "tools/updater_paths.h"

namespace {

namespace fs = std::filesystem;

// Removes the work folder however the publication ends.
class WorkFolder {
public:
    explicit WorkFolder(fs::path path) : path_(std::move(path)) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The archive's entries, by path: files from NEW, changed packs as their source packs.
std::vector<ArchiveItem> ArchiveItems(const PublishRequest& request, const PublishPlan& plan, const fs::path& work,
                                      ProgressLine& progress) {
    const std::string folder = std::to_string(request.revision) + "/";
    std::vector<ArchiveItem> items;
    for (const auto* list : {&plan.addedFiles, &plan.changedFiles}) {
        for (const std::string& path : *list) items.push_back({folder + path, request.newTree / path, MergedAsPack(path)});
    }
    for (const std::string& path : plan.addedDirectories) items.push_back({folder + path + "/", request.newTree / path, true});
    if (!plan.changedPacks.empty()) {
        progress.Start("making source packs", plan.changedPacks.size());
        fs::create_directories(work / "packs");
        for (std::size_t i = 0; i < plan.changedPacks.size(); ++i) {
            const PackChange& change = plan.changedPacks[i];
            const fs::path source = work / "packs" / (std::to_string(i) + ".pkq");
            WriteSourcePack(request.newTree / change.path, change.difference.entries, source,
                            [&progress](std::uint64_t n) { progress.AddBytes(n); });
            items.push_back({folder + change.path, source, true});
            progress.ItemDone();
        }
        progress.Finish();
    }
    std::sort(items.begin(), items.end(), [](const ArchiveItem& a, const ArchiveItem& b) { return a.name < b.name; });
    return items;
}

// Splits whole into volumes beside zip; returns the number of patch files. Two files (one
// volume and the zip) cannot be listed: the volume size is then lowered to make three.
int SplitIntoVolumes(const fs::path& whole, const fs::path& zip, std::uint64_t& volumeSize) {
    int files = WriteSplitArchive(whole.string(), zip.string(), volumeSize);
    if (files == 2) {
        fs::remove(CZipVolumeStore::VolumeName(zip.string(), 0, 1));
        fs::remove(zip);
        // Three volumes of a third hold everything, and two cannot: at least three files.
        volumeSize = (fs::file_size(whole) + 4 + 2) / 3;
        files = WriteSplitArchive(whole.string(), zip.string(), volumeSize);
    }
    return files;
}

// The revision's patch files in the work folder, in list order (volumes, then R.zip).
std::vector<fs::path> PatchFiles(const fs::path& zip, int files) {
    std::vector<fs::path> paths;
    for (int volume = 0; volume + 1 < files; ++volume) paths.emplace_back(CZipVolumeStore::VolumeName(zip.string(), volume, files - 1));
    paths.push_back(zip);
    return paths;
}

// Removes the revision's patch files an earlier, unlisted publish left in the server directory.
void RemoveUnlistedPatchFiles(const fs::path& server, std::uint32_t revision) {
    std::vector<fs::path> stale;
    for (const auto& item : fs::directory_iterator(server)) {
        const auto volume = update::PatchVolumeNamed(item.path().filename().string());
        if (volume && volume->revision == revision) stale.push_back(item.path());
    }
    for (const fs::path& path : stale) fs::remove(path);
}

void SyncOrFail(const fs::path& path) {
    if (!platform::SyncToDisk(path.string())) throw platform::FileException(errno, path.string());
}

}  // namespace

void CheckRevisionIsNew(const fs::path& server, std::uint32_t revision) {
    for (const char* name : {kRevisionListName, kPrepareListName}) {
        const std::uint32_t listed = HighestListedRevision(server / name);
        if (listed >= revision) {
            throw std::runtime_error("revision " + std::to_string(revision) + " is not above revision " +
                                     std::to_string(listed) + ", which " + (server / name).string() +
                                     " names already; publish a higher revision");
        }
    }
}

PublishedRevision WriteRevision(const PublishRequest& request, const PublishPlan& plan, update::ReleaseIndex index,
                                ProgressLine& progress) {
    const std::string rev = std::to_string(request.revision);
    WorkFolder work(request.server / ("." + rev + ".publishing"));
    // The archive's title names its archive folder on the updater's side: it stays R.zip.
    fs::create_directories(work.Path() / "whole");
    const fs::path whole = work.Path() / "whole" / (rev + ".zip");
    const fs::path zip = work.Path() / (rev + ".zip");
    WriteRevisionArchive(whole, ArchiveItems(request, plan, work.Path(), progress), progress);

    PublishedRevision published;
    if (request.volumeSize > 0 && fs::file_size(whole) > request.volumeSize) {
        published.volumeSize = request.volumeSize;
        published.files = SplitIntoVolumes(whole, zip, published.volumeSize);
        fs::remove(whole);
    } else {
        fs::rename(whole, zip);
    }
    published.totals = CheckRevisionArchive(zip, progress);

    RemoveUnlistedPatchFiles(request.server, request.revision);
    std::vector<std::string> names;
    for (const fs::path& file : PatchFiles(zip, published.files)) {
        SyncOrFail(file);
        published.archiveBytes += fs::file_size(file);
        fs::rename(file, request.server / file.filename());
        names.push_back(file.filename().string());
    }
    SyncOrFail(request.server);
    // Written before the list names the revision, so a listed revision always has its index.
    index.patchFiles = PatchFileRecords(request.server, names);
    WriteServerIndex(request.server, index);

    // Recorded before the list names the revision, so a listed revision always has its tree.
    RecordPublishedTree(request.server, request.revision, request.newTreeDigest);
    published.listName = request.prepare ? kPrepareListName : kRevisionListName;
    published.listLines = ListLinesFor(request.revision, published.files);
    AppendToList(request.server / published.listName, published.listLines);
    EnsureListExists(request.server / (request.prepare ? kRevisionListName : kPrepareListName));
    return published;
}
