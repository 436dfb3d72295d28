// Status line and connection shutdown of a run.
#include "update/run_state.h"

namespace update {

void SetStatus(RunState& run, const std::string& status, const std::string& detail) {
    run.senders.PostStatusLine(detail.empty() ? status : status + " '" + detail + "'");
}

void CloseConnection(RunState& run) {
    if (run.connection) run.connection->Close();
    run.connection.reset();
    run.session.reset();
}

}  // namespace update
