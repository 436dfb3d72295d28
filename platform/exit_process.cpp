// Process exit without destructors.
#include "platform/exit_process.h"

#include <unistd.h>

#include <cstdio>

#include "platform/message_box.h"

namespace platform {

void ExitProcess(int code) {
    if (BoxHost* host = CurrentBoxHost()) host->BeforeExit(code);
    // Only the output streams: fflush(nullptr) would also lock stdin, which a thread blocked in
    // reading holds, and the exit would wait for input.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

}  // namespace platform
