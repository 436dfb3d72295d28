// Tests of the throttled redraw: a burst of requests costs few draws, the last state is drawn.
#include "ui/front/throttled_redraw.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What each draw saw: when it began and the value it drew.
class DrawLog {
public:
    void Draw(int value) {
        std::lock_guard lock(mutex_);
        draws_.push_back({Clock::now(), value});
    }
    struct Entry {
        Clock::time_point start;
        int value;
    };
    std::vector<Entry> Draws() {
        std::lock_guard lock(mutex_);
        return draws_;
    }

private:
    std::mutex mutex_;
    std::vector<Entry> draws_;
};

constexpr std::chrono::milliseconds kInterval(30);

TEST(ThrottledRedrawTest, BurstOfRequestsIsDrawnAFewTimesEndingOnTheLastValue) {
    std::atomic<int> value{0};
    DrawLog log;
    ui::ThrottledRedraw redraw(kInterval, [&] { log.Draw(value.load()); });
    const auto start = Clock::now();
    for (int i = 1; i <= 100000; ++i) {
        value = i;
        redraw.Request();
    }
    const auto requested = Clock::now();
    std::this_thread::sleep_for(kInterval * 4);

    const auto draws = log.Draws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().value, 100000);
    // At most one draw per interval while the burst lasted, plus the one after it.
    const auto burst = std::chrono::duration_cast<std::chrono::milliseconds>(requested - start);
    EXPECT_LE(draws.size(), static_cast<std::size_t>(burst / kInterval) + 2) << burst.count() << " ms";
    // Each draw notes its start a moment after the redraw thread took its time; a little slack
    // keeps a preempted note from reading as a draw that came early.
    for (std::size_t i = 1; i < draws.size(); ++i) {
        EXPECT_GE(draws[i].start - draws[i - 1].start, kInterval - std::chrono::milliseconds(5)) << "draw " << i;
    }
    // The requests themselves never waited for a draw.
    EXPECT_LT(burst, std::chrono::milliseconds(1000));
}

TEST(ThrottledRedrawTest, NoRequestNoDrawAndARequestDuringADrawBringsAnother) {
    std::atomic<int> value{0};
    std::atomic<bool> inDraw{false};
    DrawLog log;
    ui::ThrottledRedraw redraw(std::chrono::milliseconds(1), [&] {
        inDraw = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log.Draw(value.load());
        inDraw = false;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(log.Draws().empty());
    value = 1;
    redraw.Request();
    while (!inDraw) std::this_thread::yield();
    value = 2;
    redraw.Request();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto draws = log.Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws.back().value, 2);
}

TEST(ThrottledRedrawTest, FinishDrawsAtOnceAndNothingFollows) {
    std::atomic<int> value{0};
    DrawLog log;
    ui::ThrottledRedraw redraw(std::chrono::milliseconds(200), [&] { log.Draw(value.load()); });
    redraw.Request();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    value = 7;
    redraw.Request();  // due only 200 ms after the first draw
    redraw.Finish();
    ASSERT_EQ(log.Draws().size(), 2u);
    EXPECT_EQ(log.Draws().back().value, 7);
    redraw.Request();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(log.Draws().size(), 2u);
}

}  // namespace
