// Thread message queues.
#include "platform/message_queue.h"

namespace platform {

void MessageQueue::PostMessage(unsigned message, std::uint64_t wParam, std::int64_t lParam) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back({message, wParam, lParam});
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
        const QueuedMessage taken = *it;
        messages_.erase(it);
        return taken;
    }
    return std::nullopt;
}

std::optional<QueuedMessage> MessageQueue::WaitMessage(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!posted_.wait_for(lock, timeout, [this] { return !messages_.empty(); })) return std::nullopt;
    const QueuedMessage taken = messages_.front();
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
