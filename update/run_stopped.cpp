// Stopped runs.
#include "update/run_stopped.h"

namespace update {

void EndRunIfStopped(RunState& run) {
    if (!run.stopRequested) return;
    CloseConnection(run);
    throw RunStopped{};
}

}  // namespace update
