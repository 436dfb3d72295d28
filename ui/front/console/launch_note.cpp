// Launch notes.
#include "ui/front/console/launch_note.h"

namespace ui::console {

std::string LaunchNote(const std::string& target, const std::string& parameters, int result) {
    return (result > 32 ? "started " : "could not start ") + target + ' ' + parameters;
}

}  // namespace ui::console
