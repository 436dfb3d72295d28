// The self-patch marker: a patch can tell the updater to hand over to the game.
#pragma once

#include "update/run_state.h"

namespace update {

// Reads Run in section SelfPatch of ModuleDir + "release/patch/patch.ini" (0 when missing). When
// it is not 0: deletes the patch files of the revisions installed so far, starts the game in its
// service mode and ends the process with exit code 0. Otherwise returns.
void CheckSelfPatchMarker(RunState& run);

}  // namespace update
