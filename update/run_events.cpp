// The percentage the run's file bar shows.
#include "update/run_events.h"

namespace update {

void ReportFileProgress(RunEvents& events, std::uint64_t done, std::uint64_t total) {
    events.FilePercent(done == 0 || total == 0 ? 0 : static_cast<int>(done * 100 / total));
}

}  // namespace update
