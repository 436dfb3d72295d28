// Process exit without destructors.
#include "platform/exit_process.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/message_box.h"
#include "platform/run_log.h"

namespace platform {

void ExitProcess(int code, std::string_view why) {
    LogLine("exit code " + std::to_string(code) + (why.empty() ? "" : ": " + std::string(why)));
    CloseRunLog();
    if (BoxHost* host = CurrentBoxHost()) host->BeforeExit(code);
    // Only the output streams: fflush(nullptr) would also lock stdin, which a thread blocked in
    // reading holds, and the exit would wait for input.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

}  // namespace platform
