// The smoothed speed of a transfer and the time left from it.
#include "update/transfer_rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"

namespace {

using namespace std::chrono_literals;
using update::TransferRate;

constexpr std::uint64_t kMiB = 1024 * 1024;

// (milliseconds since the start, position) notes, and the speed expected after them.
struct RateCase {
    const char* name;
    std::vector<std::pair<int, std::uint64_t>> notes;
    std::uint64_t expected;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class TransferRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(TransferRateTest, Speed) {
    const auto start = TransferRate::Clock::time_point{} + 1h;
    TransferRate rate;
    for (const auto& [ms, position] : GetParam().notes) rate.Note(position, start + std::chrono::milliseconds(ms));
    EXPECT_EQ(rate.BytesPerSecond(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferRateTest,
    testing::Values(
        RateCase{"nothing_noted", {}, 0},
        RateCase{"one_position", {{0, 5 * kMiB}}, 0},
        RateCase{"less_than_a_sample_interval", {{0, 0}, {499, kMiB}}, 0},
        RateCase{"one_sample", {{0, 0}, {500, kMiB}}, 2 * kMiB},
        RateCase{"steady_speed", {{0, 0}, {1000, kMiB}, {2000, 2 * kMiB}, {3000, 3 * kMiB}}, kMiB},
        // Notes within the interval only move the position the next sample starts from.
        RateCase{"buffers_between_samples", {{0, 0}, {100, 1000}, {200, 2000}, {1000, kMiB}}, kMiB},
        // The bytes a resumed file already had are not part of the speed.
        RateCase{"resumed_file", {{0, 100 * kMiB}, {1000, 101 * kMiB}}, kMiB},
        // A position behind the last one begins the count anew.
        RateCase{"file_begun_again", {{0, 0}, {1000, 10 * kMiB}, {1100, 0}}, 10 * kMiB},
        RateCase{"no_bytes_at_all", {{0, 0}, {1000, 0}}, 0}),
    testing_support::CaseName());

// A stall lowers the speed gradually, as the average of the last seconds, not the last sample.
TEST(TransferRateSmoothingTest, AStallLowersTheSpeedGradually) {
    const auto start = TransferRate::Clock::time_point{} + 1h;
    TransferRate rate;
    rate.Note(0, start);
    rate.Note(kMiB, start + 1s);
    ASSERT_EQ(rate.BytesPerSecond(), kMiB);
    rate.Note(kMiB, start + 2s);
    const std::uint64_t afterOneStalledSecond = rate.BytesPerSecond();
    EXPECT_LT(afterOneStalledSecond, kMiB);
    EXPECT_GT(afterOneStalledSecond, kMiB / 2);
    rate.Note(kMiB, start + 30s);
    EXPECT_LT(rate.BytesPerSecond(), kMiB / 1000);
}

TEST(SecondsLeftTest, RoundsUpAndNeedsASpeed) {
    struct Case {
        std::uint64_t remaining;
        std::uint64_t speed;
        std::optional<std::uint64_t> seconds;
    };
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {0, 0, std::nullopt},
        {100, 0, std::nullopt},
        {0, 10, 0},
        {100, 10, 10},
        {101, 10, 11},
        {kMax, 1, kMax},
        {kMax, kMax, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update::SecondsLeft(c.remaining, c.speed), c.seconds) << c.remaining << " at " << c.speed;
    }
}

}  // namespace
