// How the game's programs are started on Linux: directly, or through a runner of Windows programs.
#pragma once

#include <optional>
#include <string>

#include "platform/shell_execute.h"

namespace ui {

// How to start `program`: for a Windows executable (platform::IsWindowsExecutable) the
// configuration's GameRunner (split like a command line), else wine when it is on PATH, with
// WINEPREFIX set from WinePrefix (relative to the installation) when the configuration names
// one; nullopt when no runner can be found. Anything else starts directly: a runner without
// words. Any thread.
std::optional<platform::Runner> RunnerFor(const std::string& program);

// Why a Windows program could not be started: no runner; which key names one.
extern const char* const kNoRunnerCause;

}  // namespace ui
