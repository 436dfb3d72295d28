// Ending the process at once, the way ExitProcess does.
#pragma once

namespace platform {

// Lets the box host write its last words (BeforeExit), flushes stdout and stderr, then ends the process with
// `code` through _exit: no destructor, no atexit handler, no clean-up runs. Any thread.
[[noreturn]] void ExitProcess(int code);

}  // namespace platform
