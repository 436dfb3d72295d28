// What the stages of one update run share.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "net/http_connection.h"
#include "net/internet_session.h"
#include "rules/patch_volume.h"
#include "signing/release_manifest.h"
#include "update/download_retry.h"
#include "update/run_events.h"
#include "update/stop_flag.h"
#include "update/transfer_rate.h"

namespace update {

class FetchAhead;

// Written by the worker thread only, except `stopRequested`, which the dialog sets to make the
// current stage end early (every loop of the run polls it), and `mergeInProgress`, which the
// dialog reads.
struct RunState {
    explicit RunState(RunEvents& runEvents) : events(runEvents) {}

    RunEvents& events;
    PatchVolumeList revisionVolumes;
    PatchVolumeList prepareVolumes;
    std::unique_ptr<net::InternetSession> session;
    std::unique_ptr<net::HttpConnection> connection;
    std::string serverPath;  // every file is requested as serverPath + its name
    // Why the last transfer failed (the address asked and the status or network reason), for the
    // failure box that follows; empty while transfers succeed.
    std::string transferFailure;
    // The time-outs of the run's session; tests and the fuzzer shorten them.
    net::TransferLimits transferLimits;
    // The first wait before a failed download is tried again (the later ones double it).
    std::chrono::milliseconds retryBase = DefaultRetryBase();
    // The accepted release when the configuration names release keys: every list and patch
    // file is checked against it before it is used.
    std::optional<signing::ReleaseManifest> release;
    int stepsDone = 0;
    int stepsTotal = 0;
    // The overall percent reported last: the bar never goes back within a run.
    int totalPercentShown = 0;
    // The speed of the file being fetched.
    TransferRate transferRate;
    StopFlag stopRequested;
    // The fetch of the next revision's files while one is applied, when one is under way.
    FetchAhead* fetchAhead = nullptr;
    // 1 while a pack is being merged: closing then would leave it half-done, so the dialog warns.
    std::atomic<int> mergeInProgress{0};
    // True from the moment the run reports Complete until the next run starts: closing the
    // updater then is a success, closing it before is not. The dialog reads it.
    std::atomic<bool> completed{false};
};

// Sends the status line: `status` alone, or "status 'detail'".
void SetStatus(RunState& run, const std::string& status, const std::string& detail);

// Closes the connection, then the session.
void CloseConnection(RunState& run);

// Counts one finished step (a download or an application) and reports the run's percentage.
void CountStep(RunState& run);

// Reports the run's percentage with `share` (0 to 1) of the current step done, when that is more
// than the percentage shown: the overall bar moves while a file is fetched or applied.
void ReportStepShare(RunState& run, double share);

// Reports the overall percentage `percent` as the start of the run's count (0) or its end (100).
void ResetTotalPercent(RunState& run, int percent);

}  // namespace update
