// Finding a program the way a shell finds it.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The first executable regular file named `name` in the folders of the PATH variable, as an
// absolute path; nullopt when there is none or name holds a "/".
std::optional<std::string> FindProgramOnPath(const std::string& name);

}  // namespace platform
