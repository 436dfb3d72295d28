// Redrawing on a thread of its own, at most once per interval, always ending on the latest state.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/unique_fd.h"

namespace ui {

// Runs `draw` on its own thread after each Request, no sooner than `interval` after the previous
// draw began, so a burst of requests costs a few draws and the last one always follows the last
// request. Whoever requests never waits for a draw: a slow or stopped terminal holds up only this
// thread. Made and destroyed by one owner; Request from any thread, also a signal handler.
class ThrottledRedraw {
public:
    ThrottledRedraw(std::chrono::milliseconds interval, std::function<void()> draw);
    // Stops the thread; no draw starts afterwards.
    ~ThrottledRedraw();
    ThrottledRedraw(const ThrottledRedraw&) = delete;
    ThrottledRedraw& operator=(const ThrottledRedraw&) = delete;

    // Asks for a draw. Never blocks; async-signal-safe.
    void Request() noexcept;
    // Draws once more on the caller's thread (after a draw in progress), then never again.
    void Finish();

private:
    void Loop();

    std::chrono::milliseconds interval_;
    std::function<void()> draw_;
    platform::UniqueFd wake_;  // an eventfd: readable while a request or the stop is pending
    std::atomic<bool> pending_{false};
    std::atomic<bool> stopping_{false};
    std::mutex drawMutex_;
    bool finished_ = false;  // guarded by drawMutex_
    std::thread thread_;
};

}  // namespace ui
