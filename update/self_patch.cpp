// The hand-over to the game that a patch can ask for.
#include "update/self_patch.h"

#include <algorithm>
#include <cstdint>

#include "settings/app_globals.h"
#include "settings/exit_codes.h"
#include "settings/local_revision.h"
#include "platform/exit_process.h"
#include "platform/ini_file.h"
#include "platform/path_case.h"
#include "update/fetch_ahead.h"
#include "update/patch_download.h"
#include "update/run_stopped.h"

namespace update {

void CheckSelfPatchMarker(RunState& run) {
    const std::string marker = platform::ResolvePathCase(ModuleDir, "release/patch/patch.ini");
    if (platform::ReadIniInt(marker, "SelfPatch", "Run", 0) == 0) return;
    // The hand-over ends the run: a stop the player confirmed until now wins.
    ConcludeRun(run);
    // The next revision is not this run's any more: what was fetched of it goes.
    if (run.fetchAhead != nullptr) run.fetchAhead->Discard();
    // A damaged revision file can read negative; as an unsigned bound it would delete the patch
    // files of every revision, including those not applied yet.
    const int installed = ReadLocalRevision();
    DeleteVolumesUpTo(run.revisionVolumes, static_cast<std::uint32_t>(std::max(installed, 0)));
    run.events.LaunchGame();
    platform::ExitProcess(kExitSuccess, "a patch handed over to the game");
}

}  // namespace update
