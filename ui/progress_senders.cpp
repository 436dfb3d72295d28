// Progress senders.
#include "ui/progress_senders.h"

namespace ui {
namespace {

// Message parameters carry 32-bit values, as the window messages always have.
std::uint64_t Param(int value) { return static_cast<std::uint32_t>(value); }

}  // namespace

void ProgressSenders::PostTotalPercent(int percent) {
    if (percent == lastTotalPercent_) return;
    lastTotalPercent_ = percent;
    window_.PostMessage(MsgTotalPercent, Param(percent), 0);
}

void ProgressSenders::PostFilePercent(int percent) {
    if (percent == lastFilePercent_) return;
    lastFilePercent_ = percent;
    window_.PostMessage(MsgFilePercent, Param(percent), 0);
}

void ProgressSenders::PostFileAmount(int done, int total, int kind) {
    if (done == lastAmount_) return;
    lastAmount_ = done;
    const unsigned message = kind == kAmountBytes ? MsgFileBytes
                             : kind == kAmountItems ? MsgMergeCount
                                                    : 0;
    if (message != 0) {
        window_.PostMessage(message, Param(done), static_cast<std::int64_t>(Param(total)));
    }
}

void ProgressSenders::PostStatusLine(const std::string& line) {
    if (line == lastStatusLine_) return;
    lastStatusLine_ = line;
    auto copy = std::make_unique<std::string>(line);
    window_.PostMessage(MsgStatusText, reinterpret_cast<std::uintptr_t>(copy.release()), 0);
}

void ProgressSenders::PostFileProgress(std::uint32_t done, std::uint32_t total) {
    if (done == 0 || total == 0) {
        PostFilePercent(0);
        return;
    }
    PostFilePercent(static_cast<int>(static_cast<std::uint64_t>(done) * 100 / total));
}

void ProgressSenders::PostButtonText(const std::string& text) {
    window_.PostMessage(MsgButtonText, reinterpret_cast<std::uintptr_t>(&text), 0);
}

std::unique_ptr<std::string> TakeStatusLine(std::uint64_t wParam) {
    return std::unique_ptr<std::string>(reinterpret_cast<std::string*>(static_cast<std::uintptr_t>(wParam)));
}

}  // namespace ui
