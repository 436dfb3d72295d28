// The thread through which the dialog runs the update, with its stop flag and pause.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "update/stop_flag.h"

namespace ui {

// Owns at most one thread running Run. The thread marks the stop flag's run as ended and itself
// as not running when Run returns. Start, Stop, Suspend and Resume are called from the UI thread.
class WorkerThread {
public:
    explicit WorkerThread(update::StopFlag& stopRequested) : stopRequested_(stopRequested) {}
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts Run on a new thread. A thread still running ends the process (site 84).
    virtual bool Start();
    // Raises the stop flag, then waits until the thread has ended, the flag was cleared or `wait`
    // has passed; a zero wait returns at once. No thread: ends the process (site 93).
    virtual void Stop(std::chrono::milliseconds wait);
    // Holds the worker at its next stop-flag poll, where it holds no lock; false, holding
    // nothing, when the run has concluded (it is reporting its end) or no run is going.
    bool Suspend();
    void Resume();
    bool Running() const { return running_; }
    // Waits until the thread, its Run returning, has marked itself as not running, for at most
    // `wait`; true when it has.
    bool AwaitEnd(std::chrono::milliseconds wait) const;

protected:
    virtual void Run() = 0;

private:
    update::StopFlag& stopRequested_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace ui
