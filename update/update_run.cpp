// The update run.
#include "update/update_run.h"

#include "files/file_system_failure.h"
#include "net/url_parts.h"
#include "platform/exit_process.h"
#include "platform/module_path.h"
#include "platform/run_log.h"
#include "settings/app_globals.h"
#include "settings/download_rate.h"
#include "settings/exit_codes.h"
#include "settings/fatal_exit.h"
#include "settings/local_revision.h"
#include "settings/updater_config.h"
#include "settings/updater_options.h"
#include "signing/signature_file.h"
#include "signing/utc_time.h"
#include "update/fetch_ahead.h"
#include "update/fixed_pause.h"
#include "update/free_space.h"
#include "update/patch_application.h"
#include "update/patch_download.h"
#include "update/release_check.h"
#include "update/release_index_fetch.h"
#include "update/release_refused.h"
#include "update/revision_list.h"
#include "update/run_stopped.h"
#include "update/self_patch.h"
#include "update/stale_patch_files.h"
#include "update/staging_passes.h"

namespace update {

using namespace std::chrono_literals;

namespace {

constexpr const char* kRevisionList = "revisions_v2.txt";
constexpr const char* kPrepareList = "prepare_revision_v2.txt";

// Closes the run's connection however the stages end, a stop included.
class ConnectionScope {
public:
    explicit ConnectionScope(RunState& run) : run_(run) {}
    ~ConnectionScope() { CloseConnection(run_); }
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;

private:
    RunState& run_;
};

[[noreturn]] void FailListStage(RunState& run, int site, const std::string& text, const char* list) {
    EndRunIfStopped(run);
    CloseConnection(run);
    SetStatus(run, UpdaterConfig.Prepairing, UpdaterConfig.Fail);
    FatalExit("UpdaterDlg_Update", site, WithCause(text + "\n\n" + list, run.transferFailure));
}

// The release accepted, or the run ended as a list that could not be fetched, naming the cause.
void AcceptSignedRelease(RunState& run) {
    const std::string cause = FetchSignedRelease(run);
    if (!cause.empty()) FailListStage(run, kSiteRevisionListDownload, UpdaterConfig.FailedDownLoadList, cause.c_str());
}

// Fetches a list file; with a release, checks it whole against its record. Any failure ends the
// run with the list's download box.
void FetchList(RunState& run, const char* list, int site, const std::string& text) {
    try {
        if (!DownloadList(run, list)) FailListStage(run, site, text, list);
        if (run.release) CheckReleaseFile(*run.release, list);
    } catch (const ReleaseRefused& refused) {
        FailListStage(run, site, text, refused.what());
    }
}

// With a release, every patch file the list names must be one of it.
void CheckListSigned(RunState& run, const PatchVolumeList& volumes, const char* list, int site,
                     const std::string& text) {
    if (!run.release) return;
    try {
        CheckListCovered(*run.release, volumes, list);
    } catch (const ReleaseRefused& refused) {
        FailListStage(run, site, text, refused.what());
    }
}

// An installation that holds nothing yet gets every revision: the room for all of it is checked
// before the first byte is fetched, by the newest revision's index, so a short disk fails at once
// instead of after a long download. Without an index the room is checked archive by archive.
void CheckRoomForFirstInstall(RunState& run, int localRevision) {
    if (localRevision != 0 || run.revisionVolumes.empty()) return;
    std::optional<ReleaseIndex> newest;
    try {
        newest = FetchReleaseIndex(run, run.revisionVolumes.back().revision);
    } catch (const ReleaseRefused& refused) {
        FailListStage(run, kSiteRevisionListDownload, UpdaterConfig.FailedDownLoadList, refused.what());
    } catch (const ReleaseIndexError&) {
        return;
    }
    if (newest && !EnoughRoom(RoomForFirstInstall(*newest, run.revisionVolumes))) {
        CloseConnection(run);
        SetStatus(run, UpdaterConfig.Updating, UpdaterConfig.Fail);
        FatalExit("UpdaterDlg_Update", kSiteApplication, UpdaterConfig.FailedUpdateFile);
    }
}

}  // namespace

std::string FetchSignedRelease(RunState& run) {
    run.release.reset();
    if (!ReleasesSigned()) return {};
    if (!DownloadWhole(run, signing::kReleaseManifestName, signing::kMaxReleaseManifestBytes)) {
        return signing::kReleaseManifestName;
    }
    if (!DownloadWhole(run, signing::kReleaseSignatureName, signing::kMaxSignatureFileBytes)) {
        return signing::kReleaseSignatureName;
    }
    try {
        run.release = AcceptRelease(signing::UtcNow());
    } catch (const ReleaseRefused& refused) {
        return refused.what();
    }
    return {};
}

void Connect(RunState& run) {
    run.transferLimits.maxReceiveRate = MaxDownloadRate;
    run.session = std::make_unique<net::InternetSession>(platform::ApplicationName(), run.transferLimits);
    // An address that does not parse leaves an empty server: every request then fails and the
    // run reports the list it could not fetch.
    const net::UrlParts parts = net::ParseUrl(UpdaterConfig.Revisions).value_or(net::UrlParts{});
    run.serverPath = parts.object;
    try {
        run.connection = run.session->GetHttpConnection(parts.scheme, parts.server, parts.port);
    } catch (const net::InternetException&) {
        CloseConnection(run);
        SystemErrorExit("CUpdaterDlg::Run()");
    }
}

namespace {

void RunPhases(RunState& run) {
    if (ManualMode == 1) run.stepsTotal = static_cast<int>(run.revisionVolumes.size());
    UpdateRevisions(run);
    PrepareDownload(run);
    // From here on the run reports its end: a stop confirmed until now keeps the patch files and
    // offers Update; after this poll the player is no longer asked.
    ConcludeRun(run);
    DeleteVolumes(run.revisionVolumes);
    CloseConnection(run);
}

}  // namespace

void UpdateRevisions(RunState& run) {
    // The network would idle while a revision is applied: the next one's files come meanwhile.
    std::unique_ptr<FetchAhead> ahead;
    for (std::size_t i = 0; i < run.revisionVolumes.size(); ++i) {
        const int index = static_cast<int>(i);
        if (DownloadVolume(run, run.revisionVolumes, index) == DownloadResult::Failed) {
            FailVolumeDownload(run, run.revisionVolumes[i], kSiteRevisionDownload);
        }
        if (EndsRevision(run.revisionVolumes, i)) {
            // Its files are all here, so the fetch of this revision has ended.
            ahead.reset();
            ahead = StartFetchAhead(run, i);
        }
        ApplyVolume(run, index);
        CheckSelfPatchMarker(run);
    }
}

void RunUpdate(RunState& run) {
    try {
        RunStages(run);
    } catch (const RunStopped&) {
        // The stop the player confirmed: the dialog's button already offers Update, and the
        // status says so instead of the step that was going.
        run.events.TransferProgress(0, 0, 0);
        SetStatus(run, TextOrBuiltIn(UpdaterConfig.UpdateStopped, kUpdateStoppedText), "");
    } catch (const files::WalkFailure& failure) {
        SystemErrorExit(failure.Operation().c_str(), failure.Error());
    } catch (const files::ExistenceTestFailure&) {
        FatalExit("stdafx", 155, "");
    }
}

void RunStages(RunState& run) {
    run.completed = false;
    SetStatus(run, UpdaterConfig.Checking, "");
    ResetTotalPercent(run, 0);
    run.events.FilePercent(0);
    run.events.TransferProgress(0, 0, 0);
    run.stepsDone = 0;
    run.stepsTotal = 0;
    // A run started again with the Update button must not keep the lists of the one before.
    run.revisionVolumes.clear();
    run.prepareVolumes.clear();
    FixedPause(3000ms);

    RecoverStaging(run);
    platform::LogLine("run: server " + UpdaterConfig.Revisions + (ManualMode == 1 ? ", manual mode" : "") +
                      (MaxDownloadRate > 0 ? ", rate limit " + std::to_string(MaxDownloadRate) + " bytes/s" : ""));
    const ConnectionScope connection(run);
    Connect(run);
    SetStatus(run, UpdaterConfig.Prepairing, "");
    AcceptSignedRelease(run);
    FetchList(run, kRevisionList, kSiteRevisionListDownload, UpdaterConfig.FailedDownLoadList);
    FetchList(run, kPrepareList, kSitePrepareListDownload, UpdaterConfig.FailedDownLoadPrepareList);
    if (!ParseList(kRevisionList, run.revisionVolumes, run.stopRequested)) {
        FailListStage(run, kSiteRevisionListParse, UpdaterConfig.FailedAnalysisDownLoadList, kRevisionList);
    }
    if (!ParseList(kPrepareList, run.prepareVolumes, run.stopRequested)) {
        FailListStage(run, kSitePrepareListParse, UpdaterConfig.FailedAnalyDnLoadPrepareList, kPrepareList);
    }
    CheckListSigned(run, run.revisionVolumes, kRevisionList, kSiteRevisionListDownload, UpdaterConfig.FailedDownLoadList);
    CheckListSigned(run, run.prepareVolumes, kPrepareList, kSitePrepareListDownload,
                    UpdaterConfig.FailedDownLoadPrepareList);
    const int installed = ReadLocalRevision();
    platform::LogLine("installed revision " + std::to_string(installed));
    RemoveStalePatchFiles(installed);
    CheckRoomForFirstInstall(run, installed);

    run.stepsTotal = 2 * static_cast<int>(run.revisionVolumes.size()) + (run.prepareVolumes.empty() ? 0 : 1);
    if (run.stepsTotal == 0) {
        run.stepsDone = 0;
        run.stepsTotal = 1;
    }
    RunPhases(run);

    run.events.TransferProgress(0, 0, 0);
    ResetTotalPercent(run, 100);
    run.events.FilePercent(100);
    FixedPause(100ms);
    run.completed = true;
    // The caption comes first: whoever waits for Complete finds Start offered already.
    run.events.ButtonText(UpdaterConfig.Start);
    SetStatus(run, UpdaterConfig.Complete, "");
    if (UpdaterOptions.DirectlyRun == 1) {
        run.events.LaunchGame();
        platform::ExitProcess(kExitSuccess, "the game was started");
    }
}

}  // namespace update
