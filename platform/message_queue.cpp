// Thread message queues.
#include "platform/message_queue.h"

#include <utility>

namespace platform {

void MessageQueue::Post(QueuedMessage message) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    posted_.notify_all();
}

void MessageQueue::PostQuitMessage(int exitCode) {
    PostMessage(WM_QUIT, static_cast<std::uint64_t>(static_cast<std::int64_t>(exitCode)), 0);
}

std::optional<QueuedMessage> MessageQueue::TakeMessage(unsigned message) {
    std::lock_guard lock(mutex_);
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if (it->message != message) continue;
        QueuedMessage taken = std::move(*it);
        messages_.erase(it);
        return taken;
    }
    return std::nullopt;
}

std::optional<QueuedMessage> MessageQueue::WaitMessage(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!posted_.wait_for(lock, timeout, [this] { return !messages_.empty(); })) return std::nullopt;
    QueuedMessage taken = std::move(messages_.front());
    messages_.pop_front();
    return taken;
}

std::deque<QueuedMessage> MessageQueue::TakeAll() {
    std::deque<QueuedMessage> taken;
    std::lock_guard lock(mutex_);
    taken.swap(messages_);
    return taken;
}

MessageQueue& CurrentThreadQueue() {
    thread_local MessageQueue queue;
    return queue;
}

}  // namespace platform
