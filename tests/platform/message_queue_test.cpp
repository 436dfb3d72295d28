// Tests of the thread message queue.
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(MessageQueueTest, EmptyQueueHasNothingToTake) {
    platform::MessageQueue queue;
    EXPECT_FALSE(queue.TakeMessage(platform::WM_QUIT));
}

TEST(MessageQueueTest, QuitRequestCarriesItsExitCode) {
    platform::MessageQueue queue;
    queue.PostQuitMessage(5);
    const auto quit = queue.TakeMessage(platform::WM_QUIT);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->wParam, 5u);
    EXPECT_FALSE(queue.TakeMessage(platform::WM_QUIT));
}

TEST(MessageQueueTest, TakingOneKindLeavesTheOthersInOrder) {
    platform::MessageQueue queue;
    queue.PostMessage(2025, 1, 0);
    queue.PostQuitMessage(0);
    queue.PostMessage(2025, 2, 0);
    queue.PostMessage(2029, 3, -4);
    ASSERT_TRUE(queue.TakeMessage(platform::WM_QUIT));
    EXPECT_EQ(queue.TakeMessage(2025)->wParam, 1u);
    EXPECT_EQ(queue.TakeMessage(2025)->wParam, 2u);
    const auto status = queue.TakeMessage(2029);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->lParam, -4);
    EXPECT_FALSE(queue.TakeMessage(2025));
}

TEST(MessageQueueTest, PostsFromManyThreadsAllArrive) {
    platform::MessageQueue queue;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&queue] {
            for (int i = 0; i < 1000; ++i) queue.PostMessage(2026, 0, 0);
        });
    }
    for (auto& poster : posters) poster.join();
    int count = 0;
    while (queue.TakeMessage(2026)) ++count;
    EXPECT_EQ(count, 4000);
}

TEST(MessageQueueTest, TakingAllEmptiesTheQueueInPostingOrderWhileAPosterGoesOn) {
    platform::MessageQueue queue;
    constexpr std::uint64_t kPosts = 20000;
    std::thread poster([&queue] {
        for (std::uint64_t i = 0; i < kPosts; ++i) queue.PostMessage(2025, i, 0);
    });
    std::vector<std::uint64_t> seen;
    while (seen.size() < kPosts) {
        for (const auto& message : queue.TakeAll()) seen.push_back(message.wParam);
    }
    poster.join();
    for (std::uint64_t i = 0; i < kPosts; ++i) ASSERT_EQ(seen[i], i);
    EXPECT_TRUE(queue.TakeAll().empty());
}

TEST(MessageQueueTest, EveryThreadHasItsOwnQueue) {
    platform::CurrentThreadQueue().PostQuitMessage(1);
    bool otherSawQuit = true;
    std::thread([&] { otherSawQuit = platform::CurrentThreadQueue().TakeMessage(platform::WM_QUIT).has_value(); })
        .join();
    EXPECT_FALSE(otherSawQuit);
    EXPECT_TRUE(platform::CurrentThreadQueue().TakeMessage(platform::WM_QUIT));
}

}  // namespace

TEST(MessageQueueTest, WaitingTakesMessagesInOrderAndTimesOutWhenEmpty) {
    platform::MessageQueue queue;
    EXPECT_FALSE(queue.WaitMessage(std::chrono::milliseconds(20)).has_value());
    queue.PostMessage(7, 1, 0);
    queue.PostMessage(8, 2, 0);
    EXPECT_EQ(queue.WaitMessage(std::chrono::milliseconds(0))->message, 7u);
    EXPECT_EQ(queue.WaitMessage(std::chrono::milliseconds(0))->message, 8u);
}

TEST(MessageQueueTest, WaitingWakesWhenAnotherThreadPosts) {
    platform::MessageQueue queue;
    std::thread poster([&queue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.PostMessage(9, 3, 4);
    });
    const auto taken = queue.WaitMessage(std::chrono::seconds(10));
    poster.join();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->message, 9u);
    EXPECT_EQ(taken->wParam, 3u);
    EXPECT_EQ(taken->lParam, 4);
}
