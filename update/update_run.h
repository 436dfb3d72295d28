// The whole update run, from "Checking" to "Complete" (or the start of the game).
#pragma once

#include "update/run_state.h"

namespace update {

// The failure sites of the list stages.
inline constexpr int kSiteRevisionListDownload = 626;
inline constexpr int kSitePrepareListDownload = 641;
inline constexpr int kSiteRevisionListParse = 656;
inline constexpr int kSitePrepareListParse = 671;

// Repairs what an interrupted run left, fetches and parses the two lists, removes patch files of
// revisions already installed (RemoveStalePatchFiles), downloads and applies
// every missing revision, pre-downloads coming ones, removes the applied patch files, reports
// completion, and starts the game when the player chose to start it directly (then the process
// ends). Every failure ends the process with a box, a failed walk of the installation too.
// Worker thread.
void RunUpdate(RunState& run);

// RunUpdate without the handling of a stop: a stage stopped by the player throws RunStopped.
void RunStages(RunState& run);

// Downloads and applies run.revisionVolumes in order, checking the self-patch marker after each.
void UpdateRevisions(RunState& run);

}  // namespace update
