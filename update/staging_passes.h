// Settling the staging files: roll back, commit, and the repair before every run.
#pragma once

#include <functional>

#include "update/run_state.h"

namespace update {

// Each returns only when it succeeded; a staging state it cannot resolve ends the process through
// FatalExit with the PrefixError text and the pass's site.

// Roll back: restores every ".backup" file (status Repairing, file percent 0..100).
void RepairStaging(RunState& run);
// The same, and settled runs once the roll back is over or found impossible, before the box of
// its site.
void RepairStaging(RunState& run, const std::function<void()>& settled);
// Commit: discards every backup (".backup" -> ".arrange" -> deleted) and the staged pack
// contents (".source").
void ArrangeStaging(RunState& run);
// After an application the player stopped: puts back every pack it had merged (".backup") and
// removes the staged pack contents (".source"), without a status line of its own, so the packs
// are those of the last recorded revision again. Files the archive had replaced stay replaced;
// the next run writes them again with the whole archive.
void RollBackStoppedApplication(RunState& run);
// Before a run contacts the server: finishes or rolls back whatever an interrupted run left, so
// the run starts from an installation without staging files.
void RecoverStaging(RunState& run);

}  // namespace update
