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

void StopFlag::BeginRun() {
    std::lock_guard lock(mutex_);
    requested_ = false;
    concluded_ = false;
}

void StopFlag::EndRun() {
    std::lock_guard lock(mutex_);
    requested_ = false;
    concluded_ = true;
}

bool StopFlag::Conclude() {
    std::unique_lock lock(mutex_);
    resumed_.wait(lock, [this] { return !paused_; });
    if (requested_) return false;
    concluded_ = true;
    return true;
}

bool StopFlag::Pause() {
    std::lock_guard lock(mutex_);
    if (concluded_) return false;
    paused_ = true;
    return true;
}

void StopFlag::Resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    resumed_.notify_all();
}

}  // namespace update
