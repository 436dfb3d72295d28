// Progress senders.
#include "ui/progress_senders.h"

#include <iterator>
#include <optional>

#include "ui/launch.h"
#include "ui/transfer_texts.h"
#include "update/transfer_rate.h"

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

void ProgressSenders::TransferProgress(std::uint64_t done, std::uint64_t total, std::uint64_t bytesPerSecond) {
    // Time left only while the size is known and bytes are missing.
    const auto secondsLeft =
        total > done ? update::SecondsLeft(total - done, bytesPerSecond) : std::optional<std::uint64_t>();
    const std::string texts[] = {AmountText(done, total), SpeedText(bytesPerSecond), TimeLeftText(secondsLeft)};
    const char* const variables[] = {kAmountVariable, kSpeedVariable, kTimeLeftVariable};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        if (texts[i] == lastTransferTexts_[i]) continue;
        lastTransferTexts_[i] = texts[i];
        window_.PostText(MsgTransferText, variables[i], texts[i]);
    }
}

void ProgressSenders::ButtonText(const std::string& caption) { window_.PostText(MsgButtonText, caption); }

void ProgressSenders::LaunchGame() { ui::LaunchGame(); }

}  // namespace ui
