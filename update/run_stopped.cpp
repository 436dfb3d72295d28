// Stopped runs.
#include "update/run_stopped.h"

namespace update {

void EndRunIfStopped(RunState& run) {
    if (run.stopRequested) throw RunStopped{};
}

void ConcludeRun(RunState& run) {
    if (!run.stopRequested.Conclude()) throw RunStopped{};
}

}  // namespace update
