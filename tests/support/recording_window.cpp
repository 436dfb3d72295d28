// Recording message target.
#include "tests/support/recording_window.h"

#include "ui/progress_senders.h"

namespace testing_support {

void RecordingWindow::Post(platform::QueuedMessage message) {
    const unsigned number = message.message;
    std::function<void(unsigned)> hook;
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
        hook = hook_;
    }
    if (hook) hook(number);
}

std::vector<PostedMessage> RecordingWindow::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<PostedMessage> RecordingWindow::Messages(unsigned message) const {
    std::lock_guard lock(mutex_);
    std::vector<PostedMessage> selected;
    for (const PostedMessage& posted : messages_) {
        if (posted.message == message) selected.push_back(posted);
    }
    return selected;
}

std::vector<std::string> RecordingWindow::StatusLines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const PostedMessage& posted : messages_) {
        if (posted.message == ui::MsgStatusText) lines.push_back(posted.text);
    }
    return lines;
}

void RecordingWindow::OnPost(std::function<void(unsigned message)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

void RecordingWindow::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

}  // namespace testing_support
