// Stop flag and pause.
#include "update/stop_flag.h"

namespace update {

StopFlag::operator bool() const {
    std::unique_lock lock(mutex_);
    resumed_.wait(lock, [this] { return !paused_; });
    return requested_;
}

StopFlag& StopFlag::operator=(bool requested) {
    requested_ = requested;
    return *this;
}

void StopFlag::Pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void StopFlag::Resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    resumed_.notify_all();
}

}  // namespace update
