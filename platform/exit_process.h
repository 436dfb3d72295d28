// Ending the process at once, the way ExitProcess does.
#pragma once

#include <string_view>

namespace platform {

// Writes the outcome (`code` and `why`, what it means) as the run log's last line, lets the box
// host write its last words (BeforeExit), flushes stdout and stderr, then ends the process with
// `code` through _exit: no destructor, no atexit handler, no clean-up runs. Any thread.
[[noreturn]] void ExitProcess(int code, std::string_view why = {});

}  // namespace platform
