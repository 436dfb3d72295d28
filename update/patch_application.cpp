// Applying downloaded patch files to the installation: extraction, pack merges, staging, revision.
#include "update/patch_application.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <string_view>

#include "settings/app_globals.h"
#include "settings/fatal_exit.h"
#include "settings/local_revision.h"
#include "settings/updater_config.h"
#include "archive/pack_merge.h"
#include "archive/zip64_fields.h"
#include "archive/zip_container.h"
#include "archive/zip_exception.h"
#include "archive/zip_names.h"
#include "files/file_finder.h"
#include "files/staging_walkers.h"
#include "platform/collation.h"
#include "platform/exception.h"
#include "platform/file_error_box.h"
#include "platform/file_status.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/path_case.h"
#include "update/containment.h"
#include "update/fetch_ahead.h"
#include "update/fixed_pause.h"
#include "rules/archive_folder.h"
#include "update/free_space.h"
#include "update/patch_download.h"
#include "update/run_stopped.h"
#include "update/staging_passes.h"

namespace update {

using namespace std::chrono_literals;
namespace {

constexpr std::string_view kPackExtension = ".pkq";
constexpr const char* kSourceSuffix = ".source";
constexpr const char* kArrangeMarker = ".arrange";
constexpr unsigned kExtractBufferSize = 0xFFFF;

void ShowFailedUpdateBox() {
    platform::MessageBox(UpdaterConfig.FailedUpdateFile, platform::ApplicationName(),
                         platform::kFailureBoxFlags);
}

// File errors explain themselves in their own box; archive errors leave that to the failure box.
void ShowOwnBox(const std::exception& failure) {
    if (const auto* file = dynamic_cast<const platform::FileException*>(&failure)) {
        platform::ShowFileErrorBox(*file);
    }
}

std::uint64_t FileSize(const std::string& path) {
    const auto status = platform::GetFileStatus(path);
    return status ? status->size : 0;
}

// Deletes the local files of every volume of revision (missing ones are fine).
void DiscardRevisionFiles(const RunState& run, std::uint32_t revision) {
    PatchVolumeList files;
    for (const PatchVolume& volume : run.revisionVolumes) {
        if (volume.revision == revision) files.push_back(volume);
    }
    DeleteVolumes(files);
}

// The run's side of a pack merge: status lines, progress, stop polls.
class RunMergeObserver : public PackMergeObserver {
public:
    RunMergeObserver(RunState& run, std::string status, std::string prefix)
        : run_(run), status_(std::move(status)), prefix_(std::move(prefix)) {}

    bool StopRequested() override { return static_cast<bool>(run_.stopRequested); }
    void OnEntryStarted(int /*index*/, int /*count*/, const std::string& name) override {
        SetStatus(run_, status_, prefix_ + name);
    }
    void OnEntryMerged(int index, int count) override {
        ReportFileProgress(run_.events, static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(count));
        run_.events.FileAmount(index, count, AmountKind::Items);
    }
    void OnFailure(const std::exception& failure) override {
        failed_ = true;
        ShowOwnBox(failure);
    }
    // A merge that ended early without a failure was stopped.
    bool Failed() const { return failed_; }

private:
    RunState& run_;
    std::string status_;
    std::string prefix_;
    bool failed_ = false;
};

// Hands the extraction progress of the archive on to the run's events, and moves the overall bar
// by the archive's share extracted: whole entries before this one, and this one's bytes.
class EntryProgressObserver : public ExtractionObserver {
public:
    EntryProgressObserver(RunState& run, int count) : run_(run), count_(count) {}
    // The entry that extracts next, counted from 0.
    void StartEntry(int index) {
        index_ = index;
        ReportStepShare(run_, static_cast<double>(index) / count_);
    }
    void OnBytesExtracted(std::uint64_t done, std::uint64_t total) override {
        run_.events.EntryProgress(done, total);
        const double entryShare = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
        ReportStepShare(run_, (index_ + entryShare) / count_);
    }

private:
    RunState& run_;
    int count_;
    int index_ = 0;
};

// Where an entry goes, or false when it would leave the installation.
struct EntryPlan {
    bool skip = false;         // the archive folder itself: the installation is there already
    std::string newName;       // the entry's name without the archive folder, in its own case
    std::string relative;      // newName as a safe relative path
    std::string existsTest;    // lower-cased target for the existence test, below the installation
    bool pack = false;
};

bool PlanEntry(const CZipEntry& entry, const std::string& archiveFolder, EntryPlan& plan) {
    const std::string& name = entry.GetName();
    plan.newName = name;
    StripArchiveFolder(true, plan.newName, archiveFolder);
    if (!entry.IsDirectory()) {
        while (!plan.newName.empty() && plan.newName.back() == '/') plan.newName.pop_back();
    }
    if (!zip_names::SafeRelativePath(plan.newName, true, entry.IsDirectory(), plan.relative)) return false;
    if (plan.relative.empty()) {
        plan.skip = true;
        return true;
    }
    std::string lowered = platform::LowerAscii(name);
    StripArchiveFolder(true, lowered, archiveFolder);
    plan.existsTest = lowered;
    // Only the entry's own part decides: an installation path holding ".pkq" says nothing.
    plan.pack = lowered.find(kPackExtension) != std::string::npos;
    return true;
}

}  // namespace

ApplyResult MergeInstalledPack(RunState& run, const std::string& packPath, const std::string& label,
                               const std::function<bool(const std::string&)>& wanted) {
    const std::string sourcePath = packPath + kSourceSuffix;
    // The merge writes the whole pack anew beside the old one, which stays as the backup.
    if (!EnoughRoom(FileSize(packPath) + FileSize(sourcePath))) return ApplyResult::Failed;
    const auto slash = packPath.find_last_of('/');
    RunMergeObserver observer(run, label + UpdaterConfig.Merging,
                              packPath.substr(slash == std::string::npos ? 0 : slash + 1) + " : ");
    run.mergeInProgress = 1;
    const bool merged = MergePack(packPath, sourcePath, observer, wanted);
    run.mergeInProgress = 0;
    if (merged) return ApplyResult::Applied;
    return observer.Failed() ? ApplyResult::Failed : ApplyResult::Stopped;
}

namespace {

// Extracts every entry of the opened archive, merging the packs it brings for installed ones.
// Failed after the boxes of its cause (not the failure box); raises the archive's and the file
// layer's exceptions.
ApplyResult ApplyEntries(RunState& run, CZipContainer& zip, const std::string& archivePath, const std::string& label) {
    const std::string& root = ModuleDir;
    Containment containment(ResolvedPath(root));
    const std::string archiveFolder = zip.GetArchiveTitle() + "/";
    const int count = zip.GetCount();

    std::uint64_t needed = 0;
    for (int i = 0; i < count; ++i) {
        CZipEntry entry;
        if (!zip.GetEntryInfo(entry, i)) throw CZipException(CZipException::kBadZipFile, archivePath);
        // Each size is at most zip64::kMaxValue: the capped sum cannot wrap.
        if (!entry.IsDirectory()) needed = std::min(needed + entry.uncompressedSize, zip64::kMaxValue);
    }
    if (!EnoughRoom(needed)) return ApplyResult::Failed;

    EntryProgressObserver progress(run, count);
    // The folders' listings are read once for the whole archive: many new files in one folder
    // would otherwise read it again for every name.
    platform::PathCaseResolver paths;
    for (int i = 0; i < count; ++i) {
        if (run.stopRequested) return ApplyResult::Stopped;
        progress.StartEntry(i);
        CZipEntry entry;
        EntryPlan plan;
        if (!zip.GetEntryInfo(entry, i) || !PlanEntry(entry, archiveFolder, plan)) return ApplyResult::Failed;
        if (plan.skip) continue;
        if (!containment.LandsInside(paths.Resolve(root, plan.relative))) {
            return ApplyResult::Failed;
        }
        if (!files::FileExistsBelow(root, plan.existsTest, paths)) {
            if (!zip.ExtractEntry(nullptr, i, root, true, plan.newName, kExtractBufferSize, &paths)) {
                return ApplyResult::Failed;
            }
            continue;
        }
        // An installed pack keeps its name; the new contents arrive beside it, spelled as the
        // installed pack is, and are merged into it.
        const std::string installed = paths.Resolve(root, plan.relative);
        std::string extractName = plan.newName;
        if (plan.pack) {
            extractName = installed.substr(root.size()) + kSourceSuffix;
            plan.newName += kSourceSuffix;
        }
        SetStatus(run, label + UpdaterConfig.Extracting, plan.newName);
        if (!zip.ExtractEntry(&progress, i, root, true, extractName, kExtractBufferSize, &paths)) {
            return ApplyResult::Failed;
        }
        if (plan.pack) {
            // The merge writes and renames files the listings do not know of.
            paths.Forget();
            const ApplyResult merged = MergeInstalledPack(run, installed, label);
            if (merged != ApplyResult::Applied) return merged;
        }
    }
    return ApplyResult::Applied;
}

}  // namespace

ApplyResult ApplyArchive(RunState& run, const PatchVolume& volume) {
    if (!volume.isZip) return ApplyResult::Applied;
    const std::string rev = std::to_string(volume.revision);
    SetStatus(run, UpdaterConfig.Updating, rev);
    run.events.FilePercent(0);
    run.events.TransferProgress(0, 0, 0);
    FixedPause(100ms);

    ApplyResult result = ApplyResult::Failed;
    try {
        // The archive is only read: it closes with the container, however the entries end.
        const std::string archivePath = ModuleDir + rev + ".zip";
        CZipContainer zip;
        zip.Open(archivePath, CZipContainer::zipOpen);
        result = ApplyEntries(run, zip, archivePath, rev + ".zip ");
    } catch (const CZipException& failure) {
        ShowOwnBox(failure);
        result = ApplyResult::Damaged;
    } catch (const platform::Exception& failure) {
        ShowOwnBox(failure);
    }
    if (result == ApplyResult::Failed || result == ApplyResult::Damaged) ShowFailedUpdateBox();
    return result;
}

void ApplyVolume(RunState& run, int index) {
    EndRunIfStopped(run);
    const PatchVolume volume = run.revisionVolumes.at(static_cast<std::size_t>(index));
    switch (ApplyArchive(run, volume)) {
        case ApplyResult::Applied:
            break;
        case ApplyResult::Stopped:
            RollBackStoppedApplication(run);
            throw RunStopped{};
        case ApplyResult::Failed:
            StopFetchAhead(run);
            RepairStaging(run);
            SetStatus(run, UpdaterConfig.Updating, UpdaterConfig.Fail);
            FatalExit("UpdaterDlg_Update", kSiteApplication, UpdaterConfig.FailedUpdateFile);
        case ApplyResult::Damaged:
            // Rolled back, the revision's patch files go: the next run downloads them again
            // instead of failing on the same bytes for good. Files the player placed by hand
            // (manual mode) and failures of the disk (room, permissions) keep them.
            StopFetchAhead(run);
            RepairStaging(run, [&run, &volume] {
                if (ManualMode == 0) DiscardRevisionFiles(run, volume.revision);
            });
            SetStatus(run, UpdaterConfig.Updating, UpdaterConfig.Fail);
            FatalExit("UpdaterDlg_Update", kSiteApplication, UpdaterConfig.FailedUpdateFile);
    }
    files::RenameBackupsForDiscard();
    if (files::FindStaged(kArrangeMarker)) ArrangeStaging(run);
    if (volume.isZip) WriteLocalRevision(static_cast<int>(volume.revision));
    CountStep(run);
    FixedPause(100ms);
}

}  // namespace update
