// Worker thread.
#include "ui/worker_thread.h"

#include "settings/fatal_exit.h"

namespace ui {
namespace {

constexpr auto kStopPoll = std::chrono::milliseconds(2);

}  // namespace

WorkerThread::~WorkerThread() {
    if (thread_.joinable()) thread_.join();
}

bool WorkerThread::Start() {
    if (running_) FatalExit("stdafx", 84, "");
    // The previous run has returned; its thread only has to be collected.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    stopRequested_.BeginRun();
    thread_ = std::thread([this] {
        Run();
        stopRequested_.EndRun();
        running_ = false;
    });
    return true;
}

void WorkerThread::Stop(std::chrono::milliseconds wait) {
    if (!running_) FatalExit("stdafx", 93, "");
    const auto deadline = std::chrono::steady_clock::now() + wait;
    stopRequested_ = true;
    while (running_ && stopRequested_.Requested() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kStopPoll);
    }
}

bool WorkerThread::AwaitEnd(std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (running_ && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return !running_;
}

bool WorkerThread::Suspend() { return stopRequested_.Pause(); }

void WorkerThread::Resume() { stopRequested_.Resume(); }

}  // namespace ui
