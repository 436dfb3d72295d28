// A thread's message queue: posted window messages and the quit request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/message_target.h"

namespace platform {

inline constexpr unsigned WM_QUIT = 0x0012;

// Messages posted to one thread, in posting order. Posting is thread-safe and never blocks; the
// owning thread takes messages off. Owned by the thread it belongs to (see CurrentThreadQueue).
class MessageQueue : public MessageTarget {
public:
    void Post(QueuedMessage message) override;
    // The quit request: WM_QUIT with the exit code in wParam.
    void PostQuitMessage(int exitCode);
    // Removes and returns the first message with this number, if any (PeekMessage with both
    // filter bounds equal and PM_REMOVE).
    std::optional<QueuedMessage> TakeMessage(unsigned message);
    // Removes and returns the first message, waiting up to `timeout` for one (GetMessage).
    std::optional<QueuedMessage> WaitMessage(std::chrono::milliseconds timeout);
    // Removes and returns every message at once, in order: one lock for a whole burst, so a
    // thread posting fast cannot keep the owner waiting for the lock message after message.
    std::deque<QueuedMessage> TakeAll();

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<QueuedMessage> messages_;
};

// The calling thread's own queue, created on first use.
MessageQueue& CurrentThreadQueue();

}  // namespace platform
