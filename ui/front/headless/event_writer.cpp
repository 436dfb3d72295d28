// JSON Lines output.
#include "ui/front/headless/event_writer.h"

namespace ui::headless {

void EventWriter::WriteLine(const std::string& object) {
    std::lock_guard lock(mutex_);
    out_ << object << '\n';
    out_.flush();
}

}  // namespace ui::headless
