// Transfer speed.
#include "update/transfer_rate.h"

#include <algorithm>
#include <cmath>

namespace update {

void TransferRate::Note(std::uint64_t position, Clock::time_point now) {
    // A position behind the sample starts the count again: the file was begun anew.
    if (!samplePosition_ || position < *samplePosition_) {
        samplePosition_ = position;
        sampleTime_ = now;
        return;
    }
    const auto elapsed = now - sampleTime_;
    if (elapsed < kSampleInterval) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double speed = static_cast<double>(position - *samplePosition_) / seconds;
    const double weight = 1.0 - std::exp(-seconds / std::chrono::duration<double>(kSmoothing).count());
    average_ = average_ ? *average_ + weight * (speed - *average_) : speed;
    samplePosition_ = position;
    sampleTime_ = now;
}

std::uint64_t TransferRate::BytesPerSecond() const {
    if (!average_) return 0;
    // Far beyond any link; keeps the conversion defined.
    constexpr double kLimit = 1e18;
    return static_cast<std::uint64_t>(std::llround(std::min(*average_, kLimit)));
}

std::optional<std::uint64_t> SecondsLeft(std::uint64_t remaining, std::uint64_t bytesPerSecond) {
    if (bytesPerSecond == 0) return std::nullopt;
    return remaining / bytesPerSecond + (remaining % bytesPerSecond != 0 ? 1 : 0);
}

}  // namespace update
