// Fixed pauses.
#include "update/fixed_pause.h"

#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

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

void FixedPause(std::uint32_t ms) { platform::SleepMs(PausesTurnedOff() ? 0 : ms); }

}  // namespace update
