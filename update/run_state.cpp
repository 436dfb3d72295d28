// Status line and connection shutdown of a run.
#include "update/run_state.h"

#include <algorithm>

namespace update {

void SetStatus(RunState& run, const std::string& status, const std::string& detail) {
    run.events.StatusLine(detail.empty() ? status : status + " '" + detail + "'");
}

void CountStep(RunState& run) {
    ++run.stepsDone;
    if (run.stepsTotal <= 0) return;
    run.totalPercentShown = std::max(run.totalPercentShown, run.stepsDone * 100 / run.stepsTotal);
    run.events.TotalPercent(run.totalPercentShown);
}

void ReportStepShare(RunState& run, double share) {
    if (run.stepsTotal <= 0) return;
    const double steps = run.stepsDone + std::clamp(share, 0.0, 1.0);
    const int percent = static_cast<int>(steps * 100 / run.stepsTotal);
    if (percent <= run.totalPercentShown) return;
    run.totalPercentShown = percent;
    run.events.TotalPercent(percent);
}

void ResetTotalPercent(RunState& run, int percent) {
    run.totalPercentShown = percent;
    run.events.TotalPercent(percent);
}

void CloseConnection(RunState& run) {
    if (run.connection) run.connection->Close();
    run.connection.reset();
    run.session.reset();
}

}  // namespace update
