// The smoothed speed of a transfer, from the positions it reaches over time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace update {

// An exponential moving average of bytes per second. Positions are sampled at most once per
// kSampleInterval; each sample's speed weighs in by how long it took, so the average follows the
// last few seconds (kSmoothing) rather than the last buffer. Bytes present before the first
// position (a resumed file) are not counted. One transfer, one thread.
class TransferRate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSampleInterval{500};
    static constexpr std::chrono::milliseconds kSmoothing{3000};

    // Notes that the transfer has reached `position` at `now`.
    void Note(std::uint64_t position, Clock::time_point now);
    // The smoothed speed, or 0 until a whole sample interval has been seen.
    std::uint64_t BytesPerSecond() const;

private:
    std::optional<std::uint64_t> samplePosition_;
    Clock::time_point sampleTime_;
    std::optional<double> average_;
};

// Whole seconds until `remaining` bytes have come at `bytesPerSecond`, rounded up; nothing when
// the speed is 0.
std::optional<std::uint64_t> SecondsLeft(std::uint64_t remaining, std::uint64_t bytesPerSecond);

}  // namespace update
