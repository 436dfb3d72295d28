// The worker's stop flag, and the pause that holds the worker at its polls.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace update {

// Set by the dialog to make the run end early; polled by every loop of the worker. A poll is also
// where the worker waits while the dialog holds it paused (during the cancel question): the
// worker holds no lock there, so the dialog can show its box meanwhile. Before the run reports
// its end (completion, or the game started) it concludes: a last poll after which nothing can
// stop it any more and the dialog no longer pauses it. Shared by the dialog (UI thread) and the
// worker; every member is thread-safe.
class StopFlag {
public:
    // Waits while paused, then tells whether a stop was requested. Worker thread.
    explicit operator bool() const;
    // Raises (true) or clears (false) the request; a raised one ends WaitFor at once.
    StopFlag& operator=(bool requested);
    // A run starts: no request, not concluded. A run ended: no request, and nothing to pause.
    void BeginRun();
    void EndRun();
    // The request as it is now, without waiting for a pause to end.
    bool Requested() const { return requested_; }

    // Sleeps up to `duration`, ending as soon as a stop is requested; true when one is. Does not
    // wait for a pause to end (the next poll does). Worker thread.
    bool WaitFor(std::chrono::milliseconds duration) const;

    // The run's last poll: waits while paused; false when a stop was requested, else true, and
    // from then on Pause refuses. Worker thread.
    bool Conclude();

    // Holds the worker at its next poll; false (and nothing held) when the run has concluded or
    // ended.
    bool Pause();
    void Resume();

private:
    std::atomic<bool> requested_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable resumed_;
    bool paused_ = false;
    bool concluded_ = true;  // no run yet
};

}  // namespace update
