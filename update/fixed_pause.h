// The run's fixed pauses (the three seconds at its start, the 100 ms after a file, ...).
#pragma once

#include <chrono>

namespace update {

// Sleeps `duration`, unless fixed pauses are turned off; then only yields. The pauses give a
// player time to read the window; automated runs (tests, benchmarks) turn them off with
// UPDATER_NO_PAUSES=1 in the environment.
void FixedPause(std::chrono::milliseconds duration);

}  // namespace update
