// How the console front-ends tell the player about a launch.
#pragma once

#include <string>

#include "platform/shell_execute.h"

namespace ui::console {

// "started FILE PARAMETERS", or "could not start FILE PARAMETERS" for a result of 32 or less;
// " (with RUNNER)" follows when a runner started the file.
std::string LaunchNote(const platform::LaunchReport& launch);

}  // namespace ui::console
