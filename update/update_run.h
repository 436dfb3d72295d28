// The whole update run, from "Checking" to "Complete" (or the start of the game).
#pragma once

#include <string>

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

// Opens the run's session and its connection to the configured Revisions server. Ends the
// process with the system error box when the session cannot be made.
void Connect(RunState& run);

// With release keys configured: fetches the release manifest and its signature (placed by hand
// in manual mode) and accepts the release into run.release. Empty when accepted or when releases
// are not signed; otherwise the cause (the file that could not be fetched, or why the release is
// refused).
std::string FetchSignedRelease(RunState& run);

// Checks the installation against the release index of its revision (updater --verify): the
// index is fetched from the server (checked against the release when releases are signed),
// every file it names is hashed and every pack entry checked on every core, with progress
// (files, bytes, percent) on the status line and bars, each damaged or missing one named on the
// status line and in a box. Ends the process: kExitSuccess when all is intact, kExitDamaged when
// not, kExitNoIndex (after a box saying why) when the index cannot be had. Returns only when the
// player stopped the check, reporting nothing. Worker thread.
void RunVerify(RunState& run);

// Verifies the installation as RunVerify does, then repairs each damaged or missing file
// (updater --repair): its entry is read from the archive of the revision that holds it with
// range requests (the archive's end records, directory and that entry only), checked against the
// index's SHA-256 and put in place as an update's extraction does; a damaged pack entry is
// merged into its pack, a missing pack built anew entry by entry. Ends the process: kExitSuccess
// when everything was repaired or nothing was damaged, kExitDamaged when something could not
// be (a server whose archive is not the published one is refused), kExitNoIndex as RunVerify.
// Returns only when the player stopped it. Worker thread.
void RunRepair(RunState& run);

// The player's repair command: verifies as RunRepair does and, when something is damaged, asks
// (the configured RepairQuestion, under the list of damage) whether to repair it, then repairs,
// ending with a box; returns to the dialog instead of ending the process, also after the box of
// an index that cannot be had. Worker thread.
void RunPlayerRepair(RunState& run);

// Downloads and applies run.revisionVolumes in order, checking the self-patch marker after each.
void UpdateRevisions(RunState& run);

}  // namespace update
