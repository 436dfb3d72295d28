// List and patch file downloads.
#include "update/patch_download.h"

#include <algorithm>
#include <thread>

#include "settings/app_globals.h"
#include "settings/fatal_exit.h"
#include "settings/local_revision.h"
#include "settings/updater_config.h"
#include "net/http_download.h"
#include "platform/file_status.h"
#include "platform/file_system.h"
#include "update/fixed_pause.h"
#include "update/release_check.h"
#include "update/release_refused.h"
#include "update/run_stopped.h"
#include "update/transfer_failure_box.h"

namespace update {

using namespace std::chrono_literals;

namespace {

std::int64_t Low32(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// Per-buffer progress of the file being fetched. The percent uses the whole 64-bit sizes: their
// low 32 bits alone would divide by zero for an object of exactly 4 GiB.
void PostTransferProgress(RunState& run, const net::HttpDownload& download) {
    const std::uint64_t position = download.GetPosition();
    const std::uint64_t total = download.GetTotal();
    const int percent = position == 0 || total == 0 ? 0 : static_cast<int>(position * 100 / total);
    run.events.FilePercent(percent);
    run.events.FileAmount(static_cast<int>(Low32(position)), static_cast<int>(Low32(total)), AmountKind::Bytes);
    run.transferRate.Note(position, TransferRate::Clock::now());
    run.events.TransferProgress(position, total, run.transferRate.BytesPerSecond());
    if (total != 0) ReportStepShare(run, static_cast<double>(position) / static_cast<double>(total));
}

// Shows the transfer's failure, if it has one, and keeps its reason for the run's failure box.
void ReportTransferFailure(RunState& run, const net::HttpDownload& download) {
    if (!download.Failure()) return;
    run.transferFailure = download.Failure()->reason;
    ShowTransferFailureBox(*download.Failure());
}

// Starts fetching `name` into ModuleDir; false after the failure's box.
bool Open(RunState& run, net::HttpDownload& download, const std::string& name, bool resume,
          std::optional<std::uint64_t> sizeLimit = std::nullopt) {
    run.transferFailure.clear();
    run.transferRate = TransferRate{};
    if (!run.connection) return false;
    if (download.Open(*run.connection, run.serverPath + name, ModuleDir + name, resume, kTransferBufferSize,
                      sizeLimit)) {
        return true;
    }
    ReportTransferFailure(run, download);
    return false;
}

// Moves the whole object into the local file, reporting per-buffer progress; false on a failure
// (after its box) or a stop.
bool Transfer(RunState& run, net::HttpDownload& download, bool& transferred, std::chrono::milliseconds pause) {
    for (;;) {
        if (run.stopRequested) return false;
        const net::StepResult step = download.Step();
        if (step == net::StepResult::Failed) ReportTransferFailure(run, download);
        PostTransferProgress(run, download);
        if (step != net::StepResult::More) return step == net::StepResult::Finished;
        transferred = true;
        FixedPause(pause);
    }
}

// True when the whole local file matches its record in run.release; a file that does not is
// deleted, and why is kept for the run's failure box.
bool MatchesRelease(RunState& run, const std::string& name) {
    try {
        CheckReleaseFile(*run.release, name);
        return true;
    } catch (const ReleaseRefused& refused) {
        run.transferFailure = refused.what();
        return false;
    }
}

}  // namespace

bool DownloadWhole(RunState& run, const std::string& name, std::uint64_t sizeLimit) {
    if (ManualMode == 1) return true;
    run.events.FilePercent(0);
    net::HttpDownload download;
    if (!Open(run, download, name, false, sizeLimit)) return false;
    FixedPause(2ms);
    bool transferred = false;
    if (!Transfer(run, download, transferred, 2ms)) return false;
    FixedPause(100ms);
    return true;
}

bool DownloadList(RunState& run, const std::string& name) {
    const std::uint64_t sizeLimit =
        run.release ? std::min(kListSizeLimit, ReleaseRecord(*run.release, name).size) : kListSizeLimit;
    return DownloadWhole(run, name, sizeLimit);
}

DownloadResult DownloadVolume(RunState& run, const PatchVolumeList& list, int index) {
    if (ManualMode == 1) {
        // A file placed by hand is checked; one not placed stays for the stage that uses it.
        if (run.release && static_cast<std::size_t>(index) < list.size()) {
            const std::string name = VolumeFileName(list[static_cast<std::size_t>(index)]);
            if (platform::GetLinkStatus(ModuleDir + name) && !MatchesRelease(run, name)) return DownloadResult::Failed;
        }
        return DownloadResult::AlreadyThere;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() || run.stopRequested) {
        return DownloadResult::Failed;
    }
    const std::string name = VolumeFileName(list[static_cast<std::size_t>(index)]);
    SetStatus(run, UpdaterConfig.Downloading, name);

    std::optional<std::uint64_t> sizeLimit;
    if (run.release) {
        try {
            sizeLimit = ReleaseRecord(*run.release, name).size;
        } catch (const ReleaseRefused& refused) {
            run.transferFailure = refused.what();
            return DownloadResult::Failed;
        }
    }
    net::HttpDownload download;
    if (!Open(run, download, name, true, sizeLimit)) return DownloadResult::Failed;
    run.events.FilePercent(0);
    FixedPause(100ms);
    std::this_thread::yield();
    bool transferred = false;
    if (!Transfer(run, download, transferred, 0ms)) return DownloadResult::Failed;
    if (run.release && !MatchesRelease(run, name)) return DownloadResult::Failed;
    FixedPause(100ms);
    CountStep(run);
    return transferred ? DownloadResult::Transferred : DownloadResult::AlreadyThere;
}

void PrepareDownload(RunState& run) {
    const PatchVolumeList& list = run.prepareVolumes;
    if (list.empty()) return;
    if (static_cast<std::uint32_t>(ReadLocalRevision()) >= list.front().revision) {
        run.stepsDone = run.stepsTotal;
        return;
    }
    // Later prepared revisions wait for their turn: a list naming many revisions of small files
    // must not fill the installation with all of them at once.
    const std::uint32_t coming = list.front().revision;
    for (std::size_t i = 0; i < list.size() && i < kMaxPreparedFiles && list[i].revision == coming; ++i) {
        const DownloadResult result = DownloadVolume(run, list, static_cast<int>(i));
        if (result == DownloadResult::Failed) FailVolumeDownload(run, list[i], kSitePreparedDownload);
        if (result == DownloadResult::Transferred) return;
    }
}

void FailVolumeDownload(RunState& run, const PatchVolume& volume, int site) {
    EndRunIfStopped(run);
    CloseConnection(run);
    SetStatus(run, UpdaterConfig.Downloading, UpdaterConfig.Fail);
    FatalExit("UpdaterDlg_Update", site,
              WithCause(VolumeFileName(volume) + " " + UpdaterConfig.FailedDownLoadFile, run.transferFailure));
}

void DeleteVolumes(const PatchVolumeList& list) {
    for (const PatchVolume& volume : list) platform::RemoveFile(ModuleDir + VolumeFileName(volume));
}

void DeleteVolumesUpTo(const PatchVolumeList& list, std::uint32_t revision) {
    for (const PatchVolume& volume : list) {
        if (volume.revision <= revision) platform::RemoveFile(ModuleDir + VolumeFileName(volume));
    }
}

}  // namespace update
