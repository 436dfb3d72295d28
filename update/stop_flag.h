// The worker's stop flag, and the pause that holds the worker at its polls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace update {

// Set by the dialog to make the run end early; polled by every loop of the worker. A poll is also
// where the worker waits while the dialog holds it paused (during the cancel question): the
// worker holds no lock there, so the dialog can show its box meanwhile.
class StopFlag {
public:
    // Waits while paused, then tells whether a stop was requested. Worker thread.
    explicit operator bool() const;
    StopFlag& operator=(bool requested);

    // Dialog thread: hold the worker at its next poll, and let it go on.
    void Pause();
    void Resume();

private:
    std::atomic<bool> requested_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable resumed_;
    bool paused_ = false;
};

}  // namespace update
