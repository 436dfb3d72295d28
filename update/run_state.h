// What the stages of one update run share.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "net/http_connection.h"
#include "net/internet_session.h"
#include "ui/progress_senders.h"
#include "update/patch_volume.h"

namespace update {

// Written by the worker thread only, except `stopRequested`, which the dialog sets to make the
// current stage end early; every loop of the run polls it.
struct RunState {
    explicit RunState(ui::ProgressSenders& progressSenders) : senders(progressSenders) {}

    ui::ProgressSenders& senders;
    PatchVolumeList revisionVolumes;
    PatchVolumeList prepareVolumes;
    std::unique_ptr<net::InternetSession> session;
    std::unique_ptr<net::HttpConnection> connection;
    std::string serverPath;  // every file is requested as serverPath + its name
    int stepsDone = 0;
    int stepsTotal = 0;
    std::atomic<bool> stopRequested{false};
};

// Sends the status line: `status` alone, or "status 'detail'".
void SetStatus(RunState& run, const std::string& status, const std::string& detail);

// Closes the connection, then the session.
void CloseConnection(RunState& run);

}  // namespace update
