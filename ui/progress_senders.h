// The dialog's side of the run's events: each becomes a message to the dialog's window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_target.h"
#include "ui/front/skin.h"
#include "update/run_events.h"

namespace ui {

// Window messages of the dialog (WM_USER + 1001 onwards).
inline constexpr unsigned MsgFilePercent = 2025;   // wParam: percent of the file or merge
inline constexpr unsigned MsgFileBytes = 2026;     // wParam: bytes done, lParam: bytes in total
inline constexpr unsigned MsgMergeCount = 2027;    // wParam: items done, lParam: items in total
inline constexpr unsigned MsgTotalPercent = 2028;  // wParam: percent of the whole run
inline constexpr unsigned MsgStatusText = 2029;    // text: the status line
inline constexpr unsigned MsgButtonText = 2030;    // text: the caption
inline constexpr unsigned MsgTransferText = 2031;  // text: a transfer variable, argument: its text

// Posts what the run reports to the dialog's window. Each sender posts only when its value differs
// from the one it posted last, so a loop that reports the same value thousands of times keeps the
// queue short; the button caption and entry progress are always posted. One instance serves the
// whole process: the last values survive from one run to the next. Values travel in 32-bit
// message parameters, as the window messages always had them. Worker thread, and the UI thread
// for the captions it sets itself; posting never waits.
class ProgressSenders : public update::RunEvents {
public:
    explicit ProgressSenders(platform::MessageTarget& window) : window_(window) {}

    void StatusLine(const std::string& line) override;
    void TotalPercent(int percent) override;
    void FilePercent(int percent) override;
    // Suppressed when `done` repeats, whatever the kind.
    void FileAmount(int done, int total, update::AmountKind kind) override;
    // MsgFilePercent with done*100/total (a total of 0 counts as 1), then MsgFileBytes with both.
    void EntryProgress(std::uint64_t done, std::uint64_t total) override;
    // MsgTransferText for each of amount, speed and timeleft whose text differs from the one it
    // posted last.
    void TransferProgress(std::uint64_t done, std::uint64_t total, std::uint64_t bytesPerSecond) override;
    void ButtonText(const std::string& caption) override;
    // Starts the game through LaunchGame (ui/launch.h).
    void LaunchGame() override;

private:
    platform::MessageTarget& window_;
    int lastTotalPercent_ = -1;
    int lastFilePercent_ = -1;
    int lastAmount_ = -1;
    std::string lastStatusLine_;
    std::string lastTransferTexts_[3];
};

}  // namespace ui
