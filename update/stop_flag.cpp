// Stop flag and pause.
#include "update/stop_flag.h"

namespace update {

StopFlag::operator bool() const {
    std::unique_lock lock(mutex_);
    resumed_.wait(lock, [this] { return !paused_; });
    return requested_;
}

StopFlag& StopFlag::operator=(bool requested) {
    {
        std::lock_guard lock(mutex_);
        requested_ = requested;
    }
    resumed_.notify_all();
    return *this;
}

bool StopFlag::WaitFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return resumed_.wait_for(lock, duration, [this] { return requested_.load(); });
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
