// List and patch file downloads.
#include "update/patch_download.h"

#include <unistd.h>

#include "settings/app_globals.h"
#include "settings/fatal_exit.h"
#include "settings/local_revision.h"
#include "settings/updater_config.h"
#include "net/http_download.h"
#include "platform/clock.h"
#include "update/fixed_pause.h"
#include "update/run_stopped.h"

namespace update {
namespace {

std::int64_t Low32(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// Per-buffer progress of the file being fetched. The percent uses the whole 64-bit sizes: their
// low 32 bits alone would divide by zero for an object of exactly 4 GiB.
void PostTransferProgress(RunState& run, const net::HttpDownload& download) {
    const std::uint64_t position = download.GetPosition();
    const std::uint64_t total = download.GetTotal();
    const int percent = position == 0 || total == 0 ? 0 : static_cast<int>(position * 100 / total);
    run.senders.PostFilePercent(percent);
    run.senders.PostFileAmount(static_cast<int>(Low32(position)), static_cast<int>(Low32(total)),
                               ui::kAmountBytes);
}

}  // namespace

bool DownloadList(RunState& run, const std::string& name) {
    if (ManualMode == 1) return true;
    run.senders.PostFilePercent(0);
    net::HttpDownload download;
    if (!run.connection || !download.Open(*run.connection, run.serverPath + name,
                                          ModuleDir + name, false, kTransferBufferSize)) {
        download.Close();
        return false;
    }
    FixedPause(2);
    for (;;) {
        if (run.stopRequested) {
            download.Close();
            return false;
        }
        const int step = download.Step();
        PostTransferProgress(run, download);
        if (step == 2) {
            FixedPause(2);
            continue;
        }
        download.Close();
        if (step == 0) return false;
        FixedPause(100);
        return true;
    }
}

int DownloadVolume(RunState& run, const PatchVolumeList& list, int index) {
    if (ManualMode == 1) return kDownloadAlreadyThere;
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() || run.stopRequested) {
        return kDownloadFailed;
    }
    const std::string name = VolumeFileName(list[static_cast<std::size_t>(index)]);
    SetStatus(run, UpdaterConfig.Downloading, name);

    net::HttpDownload download;
    if (!run.connection || !download.Open(*run.connection, run.serverPath + name,
                                          ModuleDir + name, true, kTransferBufferSize)) {
        download.Close();
        return kDownloadFailed;
    }
    run.senders.PostFilePercent(0);
    FixedPause(100);
    platform::SleepMs(0);
    bool transferred = false;
    int step = 0;
    for (;;) {
        if (run.stopRequested) {
            download.Close();
            return kDownloadFailed;
        }
        step = download.Step();
        PostTransferProgress(run, download);
        if (step != 2) break;
        transferred = true;
        platform::SleepMs(0);
    }
    download.Close();
    if (step == 0) return kDownloadFailed;
    FixedPause(100);
    CountStep(run);
    return transferred ? kDownloadTransferred : kDownloadAlreadyThere;
}

void PrepareDownload(RunState& run) {
    const PatchVolumeList& list = run.prepareVolumes;
    if (list.empty()) return;
    if (static_cast<std::uint32_t>(ReadLocalRevision()) >= list.front().revision) {
        run.stepsDone = run.stepsTotal;
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int result = DownloadVolume(run, list, static_cast<int>(i));
        if (result == kDownloadFailed) FailVolumeDownload(run, list[i], kSitePreparedDownload);
        if (result == kDownloadTransferred) return;
    }
}

void FailVolumeDownload(RunState& run, const PatchVolume& volume, int site) {
    EndRunIfStopped(run);
    CloseConnection(run);
    SetStatus(run, UpdaterConfig.Downloading, UpdaterConfig.Fail);
    FatalExit("UpdaterDlg_Update", site, VolumeFileName(volume) + " " + UpdaterConfig.FailedDownLoadFile);
}

void DeleteVolumes(const PatchVolumeList& list) {
    for (const PatchVolume& volume : list) ::unlink((ModuleDir + VolumeFileName(volume)).c_str());
}

void DeleteVolumesUpTo(const PatchVolumeList& list, std::uint32_t revision) {
    for (const PatchVolume& volume : list) {
        if (volume.revision <= revision) ::unlink((ModuleDir + VolumeFileName(volume)).c_str());
    }
}

}  // namespace update
