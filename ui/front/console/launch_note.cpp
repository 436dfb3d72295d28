// Launch notes.
#include "ui/front/console/launch_note.h"

namespace ui::console {

std::string LaunchNote(const platform::LaunchReport& launch) {
    return (launch.result > 32 ? "started " : "could not start ") + launch.target + ' ' + launch.parameters +
           (launch.runner.empty() ? "" : " (with " + launch.runner + ")");
}

}  // namespace ui::console
