// Status line and connection shutdown of a run.
#include "update/run_state.h"

namespace update {

void SetStatus(RunState& run, const std::string& status, const std::string& detail) {
    run.events.StatusLine(detail.empty() ? status : status + " '" + detail + "'");
}

void CountStep(RunState& run) {
    ++run.stepsDone;
    if (run.stepsTotal > 0) run.events.TotalPercent(run.stepsDone * 100 / run.stepsTotal);
}

void CloseConnection(RunState& run) {
    if (run.connection) run.connection->Close();
    run.connection.reset();
    run.session.reset();
}

}  // namespace update
