// Progress senders.
#include "ui/progress_senders.h"

#include "ui/launch.h"

namespace ui {
namespace {

// Message parameters carry 32-bit values, as the window messages always have.
std::uint64_t Param(int value) { return static_cast<std::uint32_t>(value); }

}  // namespace

void ProgressSenders::TotalPercent(int percent) {
    if (percent == lastTotalPercent_) return;
    lastTotalPercent_ = percent;
    window_.PostMessage(MsgTotalPercent, Param(percent), 0);
}

void ProgressSenders::FilePercent(int percent) {
    if (percent == lastFilePercent_) return;
    lastFilePercent_ = percent;
    window_.PostMessage(MsgFilePercent, Param(percent), 0);
}

void ProgressSenders::FileAmount(int done, int total, update::AmountKind kind) {
    if (done == lastAmount_) return;
    lastAmount_ = done;
    const unsigned message = kind == update::AmountKind::Bytes ? MsgFileBytes : MsgMergeCount;
    window_.PostMessage(message, Param(done), static_cast<std::int64_t>(Param(total)));
}

void ProgressSenders::EntryProgress(std::uint64_t done, std::uint64_t total) {
    window_.PostMessage(MsgFilePercent, done * 100 / (total == 0 ? 1 : total), 0);
    window_.PostMessage(MsgFileBytes, done, static_cast<std::int64_t>(total));
}

void ProgressSenders::StatusLine(const std::string& line) {
    if (line == lastStatusLine_) return;
    lastStatusLine_ = line;
    window_.PostText(MsgStatusText, line);
}

void ProgressSenders::ButtonText(const std::string& caption) { window_.PostText(MsgButtonText, caption); }

void ProgressSenders::LaunchGame() { ui::LaunchGame(); }

}  // namespace ui
