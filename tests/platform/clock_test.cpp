// Tests of the millisecond clock and sleeps.
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockTest, SleepAdvancesTheClockAtLeastThatLong) {
    const std::uint32_t before = platform::SteadyMilliseconds();
    platform::SleepMs(30);
    EXPECT_GE(static_cast<std::uint32_t>(platform::SteadyMilliseconds() - before), 30u);
}

TEST(ClockTest, SleepZeroOnlyYields) {
    const std::uint32_t before = platform::SteadyMilliseconds();
    for (int i = 0; i < 1000; ++i) platform::SleepMs(0);
    EXPECT_LT(static_cast<std::uint32_t>(platform::SteadyMilliseconds() - before), 500u);
}

TEST(ClockTest, NeverGoesBack) {
    std::uint32_t last = platform::SteadyMilliseconds();
    for (int i = 0; i < 10000; ++i) {
        const std::uint32_t now = platform::SteadyMilliseconds();
        EXPECT_LT(static_cast<std::uint32_t>(now - last), 1000u);
        last = now;
    }
}

}  // namespace
