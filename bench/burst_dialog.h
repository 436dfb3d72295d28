// The real main dialog with a worker that only posts a burst of progress messages, for the
// benchmarks of how the front-ends bear it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "ui/progress_senders.h"
#include "ui/updater_dlg.h"

namespace bench {

// Its worker waits `settle` (the start-up is not measured), then posts `messages` messages as
// fast as it can: file percent, bytes and total percent in turn, the last one the bytes `messages`
// of `messages`. The times and flags are written by the worker; read them once `posted` is set.
class BurstDialog : public ui::CUpdaterDlg {
public:
    using Clock = std::chrono::steady_clock;

    BurstDialog(ui::FrontEnd& frontEnd, int messages, std::chrono::milliseconds settle)
        : CUpdaterDlg(frontEnd), messages_(messages), settle_(settle) {}

    std::atomic<bool> started{false};
    std::atomic<bool> posted{false};
    Clock::time_point startTime;
    Clock::time_point postedTime;

protected:
    void Run() override {
        std::this_thread::sleep_for(settle_);
        startTime = Clock::now();
        started = true;
        for (int i = 0; i < messages_; ++i) {
            switch (i % 3) {
                case 0: PostMessage(ui::MsgFilePercent, static_cast<std::uint64_t>(i % 101), 0); break;
                case 1: PostMessage(ui::MsgFileBytes, static_cast<std::uint64_t>(i), messages_); break;
                default: PostMessage(ui::MsgTotalPercent, static_cast<std::uint64_t>(i * 100 / messages_), 0); break;
            }
        }
        PostMessage(ui::MsgFileBytes, static_cast<std::uint64_t>(messages_), messages_);
        postedTime = Clock::now();
        posted = true;
    }

private:
    int messages_;
    std::chrono::milliseconds settle_;
};

}  // namespace bench
