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
#include "platform/run_log.h"
#include "update/content_digest.h"
#include "update/download_retry.h"
#include "update/fetch_ahead.h"
#include "update/fixed_pause.h"
#include "update/release_check.h"
#include "update/release_refused.h"
#include "update/run_stopped.h"
#include "update/transfer_failure_box.h"

namespace update {

using namespace std::chrono_literals;

namespace {

std::int64_t Low32(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// Shows the transfer's failure and keeps its reason for the run's failure box.
void ReportTransferFailure(RunState& run, const net::TransferFailure& failure) {
    run.transferFailure = failure.reason;
    ShowTransferFailureBox(failure);
}

// What to fetch and how: the local name (also the server's, after serverPath), whether a partial
// file is continued, the size limit, the pauses after opening and between steps, and the status
// line a retry's own gives way to.
struct Fetch {
    std::string name;
    bool resume = false;
    std::optional<std::uint64_t> sizeLimit;
    std::chrono::milliseconds openPause{0};
    std::chrono::milliseconds stepPause{0};
    std::string status;
    std::string detail;
    net::ContentObserver* content = nullptr;  // sees the local file's bytes, when set
};

// Moves the whole object into the local file, reporting per-buffer progress; false on a failure
// (kept in the download) or a stop.
bool Transfer(RunState& run, net::HttpDownload& download, bool& transferred, std::chrono::milliseconds pause) {
    for (;;) {
        if (run.stopRequested) return false;
        const net::StepResult step = download.Step();
        PostTransferProgress(run, download.GetPosition(), download.GetTotal());
        if (step != net::StepResult::More) return step == net::StepResult::Finished;
        transferred = true;
        FixedPause(pause);
    }
}

// One try: opens the request and moves the object; false on a failure (kept in the download) or a
// stop.
bool TryFetch(RunState& run, net::HttpDownload& download, const Fetch& fetch, bool& transferred) {
    run.events.FilePercent(0);
    run.transferRate = TransferRate{};
    if (!run.connection) return false;
    download.ObserveContent(fetch.content);
    if (!download.Open(*run.connection, run.serverPath + fetch.name, ModuleDir + fetch.name, fetch.resume,
                       kTransferBufferSize, fetch.sizeLimit)) {
        return false;
    }
    FixedPause(fetch.openPause);
    std::this_thread::yield();
    return Transfer(run, download, transferred, fetch.stepPause);
}

// Shows the coming try on the status line and in the log and waits for it; false when the player
// stopped the run meanwhile (the wait ends at once then).
bool WaitToRetry(RunState& run, const Fetch& fetch, const net::TransferFailure& failure, int nextTry) {
    const auto wait = RetryWait(nextTry, run.retryBase);
    platform::LogLine("retry: " + fetch.name + ", try " + std::to_string(nextTry) + " of " +
                      std::to_string(kDownloadTries) + " in " + std::to_string(wait.count()) + " ms after: " +
                      failure.reason);
    SetStatus(run, RetryStatusText(nextTry, wait), fetch.name);
    if (run.stopRequested.WaitFor(wait) || run.stopRequested) return false;
    SetStatus(run, fetch.status, fetch.detail);
    return true;
}

// Fetches with up to kDownloadTries tries: a failure that may heal (IsRetryable) is tried again
// after a growing wait, a resumed download going on from the bytes it has. False on a stop, or
// after the last failure's box.
bool FetchWithRetries(RunState& run, const Fetch& fetch, bool& transferred) {
    run.transferFailure.clear();
    for (int attempt = 1;; ++attempt) {
        std::optional<net::TransferFailure> failure;
        {
            net::HttpDownload download;
            if (TryFetch(run, download, fetch, transferred)) return true;
            failure = download.Failure();
        }  // the request ends here, so the log has its line before the retry's
        if (!failure) return false;
        // A run the player stops ends quietly, without the failure's box.
        const bool retry = attempt < kDownloadTries && IsRetryable(*failure);
        if (run.stopRequested || (retry && !WaitToRetry(run, fetch, *failure, attempt + 1))) {
            run.transferFailure = failure->reason;
            return false;
        }
        if (retry) continue;
        ReportTransferFailure(run, *failure);
        return false;
    }
}

// True when the whole local file matches its record in run.release (`digest`: its content as the
// download wrote it, else the file is read); a file that does not is deleted, and why is kept for
// the run's failure box.
bool MatchesRelease(RunState& run, const std::string& name, ContentDigest* digest = nullptr) {
    try {
        if (digest != nullptr) {
            CheckReleaseDigest(*run.release, name, digest->Take());
        } else {
            CheckReleaseFile(*run.release, name);
        }
        return true;
    } catch (const ReleaseRefused& refused) {
        run.transferFailure = refused.what();
        return false;
    }
}

}  // namespace

// The percent uses the whole 64-bit sizes: their low 32 bits alone would divide by zero for an
// object of exactly 4 GiB.
void PostTransferProgress(RunState& run, std::uint64_t position, std::uint64_t total) {
    const int percent = position == 0 || total == 0 ? 0 : static_cast<int>(position * 100 / total);
    run.events.FilePercent(percent);
    run.events.FileAmount(static_cast<int>(Low32(position)), static_cast<int>(Low32(total)), AmountKind::Bytes);
    run.transferRate.Note(position, TransferRate::Clock::now());
    run.events.TransferProgress(position, total, run.transferRate.BytesPerSecond());
    if (total != 0) ReportStepShare(run, static_cast<double>(position) / static_cast<double>(total));
}

bool DownloadWhole(RunState& run, const std::string& name, std::uint64_t sizeLimit) {
    if (ManualMode == 1) return true;
    bool transferred = false;
    if (!FetchWithRetries(run, {name, false, sizeLimit, 2ms, 2ms, UpdaterConfig.Prepairing, ""}, transferred)) {
        return false;
    }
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
    if (run.fetchAhead != nullptr) {
        run.fetchAhead->AwaitFile(run, name);
        if (run.stopRequested) return DownloadResult::Failed;
    }

    std::optional<std::uint64_t> sizeLimit;
    if (run.release) {
        try {
            sizeLimit = ReleaseRecord(*run.release, name).size;
        } catch (const ReleaseRefused& refused) {
            run.transferFailure = refused.what();
            return DownloadResult::Failed;
        }
    }
    // A file the fetch ahead checked whole is not hashed again; any other is hashed while it is
    // written.
    const bool checkedAhead = run.fetchAhead != nullptr && run.fetchAhead->CheckedWhole(name);
    ContentDigest digest;
    ContentDigest* const hashing = run.release && !checkedAhead ? &digest : nullptr;
    bool transferred = false;
    if (!FetchWithRetries(run, {name, true, sizeLimit, 100ms, 0ms, UpdaterConfig.Downloading, name, hashing},
                          transferred)) {
        return DownloadResult::Failed;
    }
    // The run's own request may still have changed a checked file (an object published anew): it
    // is then read whole.
    const bool stillChecked = checkedAhead && !transferred && run.fetchAhead->CheckedWhole(name);
    if (run.release && !stillChecked && !MatchesRelease(run, name, hashing)) return DownloadResult::Failed;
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
