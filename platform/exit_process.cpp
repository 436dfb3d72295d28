// Process exit without destructors.
#include "platform/exit_process.h"

#include <unistd.h>

#include <cstdio>

#include "platform/message_box.h"

namespace platform {

void ExitProcess(int code) {
    if (BoxHost* host = CurrentBoxHost()) host->BeforeExit(code);
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace platform
