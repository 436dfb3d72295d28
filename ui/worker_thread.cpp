// Worker thread.
#include "ui/worker_thread.h"

#include "settings/fatal_exit.h"
#include "platform/clock.h"

namespace ui {

WorkerThread::~WorkerThread() {
    if (thread_.joinable()) thread_.join();
}

bool WorkerThread::Start() {
    if (running_) FatalExit("stdafx", 84, "");
    // The previous run has returned; its thread only has to be collected.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    thread_ = std::thread([this] {
        Run();
        stopRequested_ = false;
        running_ = false;
    });
    return true;
}

void WorkerThread::Stop(std::uint32_t timeoutMs) {
    if (!running_) FatalExit("stdafx", 93, "");
    const std::uint32_t deadline = platform::SteadyMilliseconds() + timeoutMs;
    stopRequested_ = true;
    for (;;) {
        if (deadline != 0xFFFFFFFFu && platform::SteadyMilliseconds() > deadline) return;
        if (!running_) return;
        platform::SleepMs(2);
        if (!static_cast<bool>(stopRequested_)) return;
    }
}

void WorkerThread::Suspend() { stopRequested_.Pause(); }

void WorkerThread::Resume() { stopRequested_.Resume(); }

}  // namespace ui
