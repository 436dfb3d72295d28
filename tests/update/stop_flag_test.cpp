// Tests of the stop flag: the pause at the worker's polls, the conclusion that ends the player's
// say, and the request.
#include "update/stop_flag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(StopFlagTest, APauseHoldsEveryPollUntilResumed) {
    update::StopFlag flag;
    flag.BeginRun();
    ASSERT_TRUE(flag.Pause());
    auto poll = std::async(std::launch::async, [&] { return static_cast<bool>(flag); });
    auto conclusion = std::async(std::launch::async, [&] { return flag.Conclude(); });
    EXPECT_EQ(poll.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(conclusion.wait_for(0ms), std::future_status::timeout);
    // The stop is raised while the worker is held: the held polls see it.
    flag = true;
    flag.Resume();
    EXPECT_TRUE(poll.get());
    EXPECT_FALSE(conclusion.get());
}

TEST(StopFlagTest, AConcludedRunIsNeitherPausedNorStopped) {
    update::StopFlag flag;
    flag.BeginRun();
    ASSERT_TRUE(flag.Conclude());
    EXPECT_FALSE(flag.Pause());
    // Nothing is held: a poll answers at once.
    auto poll = std::async(std::launch::async, [&] { return static_cast<bool>(flag); });
    ASSERT_EQ(poll.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(poll.get());
}

TEST(StopFlagTest, NoRunNoPauseAndANewRunStartsClean) {
    update::StopFlag flag;
    EXPECT_FALSE(flag.Pause());  // before any run
    flag.BeginRun();
    flag = true;
    EXPECT_TRUE(flag.Requested());
    flag.EndRun();
    EXPECT_FALSE(flag.Requested());
    EXPECT_FALSE(flag.Pause());  // after it ended
    flag.BeginRun();
    EXPECT_FALSE(flag.Requested());
    EXPECT_TRUE(flag.Pause());
    flag.Resume();
    EXPECT_TRUE(flag.Conclude());
}

}  // namespace
