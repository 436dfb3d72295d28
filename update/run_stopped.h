// How a run that the player stopped ends.
#pragma once

#include "update/run_state.h"

namespace update {

// Thrown when a stage ends because the player asked the run to stop; RunUpdate catches it and
// returns, so the dialog offers Update instead of ending with a failure box.
struct RunStopped {};

// Ends the run as stopped (RunStopped) when a stop was requested; returns otherwise. Polls the
// flag, so the dialog's pause holds the worker here. Called before each step that changes the
// installation, and by the failure paths before they report a failure.
void EndRunIfStopped(RunState& run);

// The run's last poll before it reports its end (completion, or the game started): ends the run
// as stopped when a stop was requested; afterwards nothing can stop it.
void ConcludeRun(RunState& run);

}  // namespace update
