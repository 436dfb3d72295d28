// How the console front-ends tell the player about a launch.
#pragma once

#include <string>

namespace ui::console {

// "started FILE PARAMETERS", or "could not start FILE PARAMETERS" for a result of 32 or less.
std::string LaunchNote(const std::string& target, const std::string& parameters, int result);

}  // namespace ui::console
