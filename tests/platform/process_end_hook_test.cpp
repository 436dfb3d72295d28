// The hooks that settle helper threads before a failure box ends the process.
#include "platform/process_end_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ProcessEndHookTest, EveryLivingHookSettlesOnce) {
    int first = 0;
    int second = 0;
    int gone = 0;
    platform::ProcessEndHook a([&first] { ++first; });
    platform::ProcessEndHook b([&second] { ++second; });
    { platform::ProcessEndHook c([&gone] { ++gone; }); }
    platform::SettleBeforeProcessEnd();
    platform::SettleBeforeProcessEnd();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(gone, 0);
}

// A hook that goes while another thread settles it waits for the settle to end, so what the
// settle stops is not gone under it.
TEST(ProcessEndHookTest, HookWaitsForASettleUnderWay) {
    std::atomic<bool> settling{false};
    std::atomic<bool> settled{false};
    std::optional<platform::ProcessEndHook> hook;
    hook.emplace([&] {
        settling = true;
        std::this_thread::sleep_for(200ms);
        settled = true;
    });
    std::thread ending([] { platform::SettleBeforeProcessEnd(); });
    while (!settling) std::this_thread::yield();
    hook.reset();
    EXPECT_TRUE(settled);
    ending.join();
}

}  // namespace
