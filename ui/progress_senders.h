// How the worker reports progress and status to the dialog's window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/message_target.h"

namespace ui {

// Window messages of the dialog (WM_USER + 1001 onwards).
inline constexpr unsigned MsgFilePercent = 2025;   // wParam: percent of the file or merge
inline constexpr unsigned MsgFileBytes = 2026;     // wParam: bytes done, lParam: bytes in total
inline constexpr unsigned MsgMergeCount = 2027;    // wParam: items done, lParam: items in total
inline constexpr unsigned MsgTotalPercent = 2028;  // wParam: percent of the whole run
inline constexpr unsigned MsgStatusText = 2029;    // wParam: the status line (TakeStatusLine)
inline constexpr unsigned MsgButtonText = 2030;    // wParam: pointer to a configuration text

// The kinds of PostFileAmount.
inline constexpr int kAmountBytes = 0;
inline constexpr int kAmountItems = 1;

// The senders the worker calls. Each posts only when its value differs from the one it posted
// last, so a loop that reports the same value thousands of times keeps the queue short. One
// instance serves the whole process: the last values survive from one run to the next. Worker
// thread only; posting never waits.
class ProgressSenders {
public:
    explicit ProgressSenders(platform::MessageTarget& window) : window_(window) {}

    void PostTotalPercent(int percent);
    void PostFilePercent(int percent);
    // Bytes (kAmountBytes) or items (kAmountItems); suppressed when `done` repeats, whatever the
    // kind. Another kind posts nothing.
    void PostFileAmount(int done, int total, int kind);
    void PostStatusLine(const std::string& line);
    // The percent of done/total, 0 when either is 0.
    void PostFileProgress(std::uint32_t done, std::uint32_t total);
    // Always posted. `text` must stay valid (a configuration text).
    void PostButtonText(const std::string& text);

private:
    platform::MessageTarget& window_;
    int lastTotalPercent_ = -1;
    int lastFilePercent_ = -1;
    int lastAmount_ = -1;
    std::string lastStatusLine_;
};

// The status line a MsgStatusText carries; the handler owns it from then on. The copy travels
// with the message, so the worker may change its own line before the window shows this one.
std::unique_ptr<std::string> TakeStatusLine(std::uint64_t wParam);

}  // namespace ui
