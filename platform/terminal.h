// Whether a standard stream of the process is a terminal.
#pragma once

namespace platform {

enum class StandardStream { Output, Error };

// True when the stream is connected to a terminal (not a file, a pipe or nothing). Any thread.
bool IsTerminal(StandardStream stream);

}  // namespace platform
