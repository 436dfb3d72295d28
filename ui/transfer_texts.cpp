// Transfer texts.
#include "ui/transfer_texts.h"

namespace ui {
namespace {

constexpr std::uint64_t kKilo = 1024;
constexpr std::uint64_t kMega = kKilo * kKilo;
constexpr std::uint64_t kGiga = kMega * kKilo;

// Tenths of `unit` in `bytes`, rounded to the nearest; exact for every 64-bit count.
std::uint64_t Tenths(std::uint64_t bytes, std::uint64_t unit) {
    return bytes / unit * 10 + (bytes % unit * 10 + unit / 2) / unit;
}

std::string WithOneDecimal(std::uint64_t tenths, const char* unit) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + unit;
}

}  // namespace

std::string ByteSizeText(std::uint64_t bytes) {
    if (bytes < kKilo) return std::to_string(bytes) + " B";
    const std::uint64_t kilobytes = bytes / kKilo + (bytes % kKilo >= kKilo / 2 ? 1 : 0);
    if (kilobytes < kKilo) return std::to_string(kilobytes) + " KB";
    const std::uint64_t megabytes = Tenths(bytes, kMega);
    if (megabytes < kKilo * 10) return WithOneDecimal(megabytes, "MB");
    return WithOneDecimal(Tenths(bytes, kGiga), "GB");
}

std::string AmountText(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return done == 0 ? std::string() : ByteSizeText(done);
    return ByteSizeText(done) + " of " + ByteSizeText(total);
}

std::string SpeedText(std::uint64_t bytesPerSecond) {
    return bytesPerSecond == 0 ? std::string() : ByteSizeText(bytesPerSecond) + "/s";
}

std::string TimeLeftText(std::optional<std::uint64_t> seconds) {
    constexpr std::uint64_t kMinute = 60;
    constexpr std::uint64_t kHour = 60 * kMinute;
    constexpr std::uint64_t kMostHours = 99;
    if (!seconds) return {};
    const std::uint64_t s = *seconds;
    if (s < kMinute) return std::to_string(s) + " s left";
    if (s < kHour) return std::to_string(s / kMinute) + " min " + std::to_string(s % kMinute) + " s left";
    if (s / kHour > kMostHours) return "over 99 h left";
    return std::to_string(s / kHour) + " h " + std::to_string(s % kHour / kMinute) + " min left";
}

}  // namespace ui
