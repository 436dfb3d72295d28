// Noting skin commands.
#include "tests/support/command_log.h"

#include "ui/front/skin.h"

namespace testing_support {

void CommandLog::Post(platform::QueuedMessage message) {
    std::lock_guard lock(mutex_);
    if (message.message == ui::MsgSkinCommand) {
        entries_.push_back(message.argument.empty() ? message.text : message.text + "|" + message.argument);
    } else if (message.message == ui::MsgInputEnded) {
        entries_.push_back("<end>");
    }
    changed_.notify_all();
}

std::vector<std::string> CommandLog::WaitFor(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), done);
    return entries_;
}

std::vector<std::string> CommandLog::Wait(std::size_t count) {
    return WaitFor([&] { return entries_.size() >= count; });
}

std::vector<std::string> CommandLog::UntilEnd() {
    return WaitFor([&] { return !entries_.empty() && entries_.back() == "<end>"; });
}

}  // namespace testing_support
