// How a run that the player stopped ends.
#pragma once

#include "update/run_state.h"

namespace update {

// Thrown when a stage failed because the player asked the run to stop; RunUpdate catches it and
// returns, so the dialog offers Update instead of ending with a failure box.
struct RunStopped {};

// Closes the connection and ends the run as stopped, when a stop was requested; returns otherwise.
// Called by the failure paths before they report a failure.
void EndRunIfStopped(RunState& run);

}  // namespace update
