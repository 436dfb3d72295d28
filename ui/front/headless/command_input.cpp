// Line input with kept commands.
#include "ui/front/headless/command_input.h"

namespace ui::headless {

std::optional<std::string> CommandInput::ReadLine() {
    std::lock_guard lock(readMutex_);
    std::string line;
    if (ended_ || !std::getline(in_, line)) {
        ended_ = true;
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void CommandInput::Keep(std::string line) {
    std::lock_guard lock(keptMutex_);
    kept_.push_back(std::move(line));
}

std::optional<std::string> CommandInput::TakeCommand() {
    std::lock_guard lock(keptMutex_);
    if (kept_.empty()) return std::nullopt;
    std::string line = std::move(kept_.front());
    kept_.pop_front();
    return line;
}

}  // namespace ui::headless
