// Work that must end before the process ends on purpose.
#pragma once

#include <functional>

namespace platform {

// While it lives, `settle` runs (at most once) before a failure box that ends the process shows
// (FatalExit, SystemErrorExit): a helper thread that writes files is stopped there, so nothing is
// written once the process has decided to end. Any thread.
class ProcessEndHook {
public:
    explicit ProcessEndHook(std::function<void()> settle);
    // Waits while another thread runs its settle.
    ~ProcessEndHook();
    ProcessEndHook(const ProcessEndHook&) = delete;
    ProcessEndHook& operator=(const ProcessEndHook&) = delete;

private:
    friend void SettleBeforeProcessEnd();
    std::function<void()> settle_;
    bool settled_ = false;
};

// Runs the settle of every living hook that has not run yet. Any thread; a settle must not end
// the process itself.
void SettleBeforeProcessEnd();

}  // namespace platform
