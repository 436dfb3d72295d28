// Fixed pauses.
#include "update/fixed_pause.h"

#include <cstdlib>
#include <cstring>
#include <thread>

namespace update {
namespace {

bool PausesTurnedOff() {
    static const bool off = [] {
        const char* value = std::getenv("UPDATER_NO_PAUSES");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return off;
}

}  // namespace

void FixedPause(std::chrono::milliseconds duration) {
    if (PausesTurnedOff() || duration.count() == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(duration);
    }
}

}  // namespace update
