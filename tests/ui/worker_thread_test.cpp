// Tests of the worker thread: start, stop, the pause at the stop-flag polls, and misuse.
#include "ui/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "settings/exit_codes.h"
#include "tests/support/forked_child.h"
#include "tests/support/recording_box_host.h"

namespace {

using namespace std::chrono_literals;

// A run that polls the stop flag in a loop, counting its polls, until a stop is requested.
class PollingWorker : public ui::WorkerThread {
public:
    PollingWorker() : WorkerThread(flag) {}
    ~PollingWorker() override {
        if (Running()) Stop(0ms);
    }
    update::StopFlag flag;
    std::atomic<int> polls{0};
    std::atomic<bool> sawStop{false};

protected:
    void Run() override {
        while (!static_cast<bool>(flag)) {
            ++polls;
            std::this_thread::sleep_for(1ms);
        }
        sawStop = true;
    }
};

// A run that concludes at once, then waits to be released (as a run reporting its end).
class ConcludingWorker : public ui::WorkerThread {
public:
    ConcludingWorker() : WorkerThread(flag) {}
    ~ConcludingWorker() override { release = true; }
    update::StopFlag flag;
    std::atomic<bool> concluded{false};
    std::atomic<bool> release{false};

protected:
    void Run() override {
        concluded = flag.Conclude();
        while (!release) std::this_thread::sleep_for(1ms);
    }
};

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 5000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
    return condition();
}

TEST(WorkerThreadTest, RunsUntilStoppedThenClearsTheFlagAndCanStartAgain) {
    PollingWorker worker;
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.Running());
    ASSERT_TRUE(WaitFor([&] { return worker.polls > 3; }));
    worker.Stop(0ms);  // returns at once; the run ends on its next poll
    ASSERT_TRUE(WaitFor([&] { return !worker.Running(); }));
    EXPECT_TRUE(worker.sawStop);
    EXPECT_FALSE(static_cast<bool>(worker.flag));

    worker.sawStop = false;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitFor([&] { return worker.Running() && worker.polls > 6; }));
    worker.Stop(5000ms);  // with a time-out it waits for the run to end
    EXPECT_FALSE(worker.Running());
    EXPECT_TRUE(worker.sawStop);
}

TEST(WorkerThreadTest, SuspendHoldsTheWorkerAtItsNextPollUntilResumed) {
    PollingWorker worker;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitFor([&] { return worker.polls > 3; }));
    worker.Suspend();
    std::this_thread::sleep_for(20ms);  // let a poll that was under way finish
    const int held = worker.polls;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(worker.polls, held);
    EXPECT_TRUE(worker.Running());
    worker.Resume();
    EXPECT_TRUE(WaitFor([&] { return worker.polls > held; }));
}

// The cancel question is not asked of a run that ended or is reporting its end.
TEST(WorkerThreadTest, SuspendRefusesARunThatEndedOrConcluded) {
    PollingWorker worker;
    EXPECT_FALSE(worker.Suspend());  // no run yet
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitFor([&] { return worker.polls > 3; }));
    worker.Stop(5000ms);
    ASSERT_FALSE(worker.Running());
    EXPECT_FALSE(worker.Suspend());

    ConcludingWorker concluding;
    ASSERT_TRUE(concluding.Start());
    ASSERT_TRUE(WaitFor([&] { return concluding.concluded.load(); }));
    EXPECT_FALSE(concluding.Suspend());
    concluding.release = true;
    EXPECT_TRUE(WaitFor([&] { return !concluding.Running(); }));
}

TEST(WorkerThreadTest, MisuseEndsTheProcessAtItsSite) {
    struct Case {
        const char* name;
        void (*misuse)(PollingWorker&);
        const char* box;
    };
    const Case cases[] = {
        {"start while running",
         [](PollingWorker& w) {
             w.Start();
             w.Start();
         },
         " (84)"},
        {"stop while nothing runs", [](PollingWorker& w) { w.Stop(0ms); }, " (93)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = testing_support::RunInForkedChild([&c] {
            testing_support::RecordingBoxHost host;
            PollingWorker worker;
            c.misuse(worker);
        });
        EXPECT_EQ(outcome.exitCode, kExitFatalBox) << outcome.errorOutput;
        EXPECT_NE(outcome.errorOutput.find(c.box), std::string::npos) << outcome.errorOutput;
    }
}

TEST(WorkerThreadTest, AwaitEndReturnsOnceRunHasReturned) {
    ConcludingWorker worker;
    worker.Start();
    ASSERT_TRUE(WaitFor([&] { return worker.concluded.load(); }));
    // Still inside Run: the wait gives up after its bound.
    EXPECT_FALSE(worker.AwaitEnd(5ms));
    EXPECT_TRUE(worker.Running());
    worker.release = true;
    EXPECT_TRUE(worker.AwaitEnd(5s));
    EXPECT_FALSE(worker.Running());
}

TEST(WorkerThreadTest, AwaitEndWithoutARunIsAtOnceTrue) {
    PollingWorker worker;
    EXPECT_TRUE(worker.AwaitEnd(0ms));
}

}  // namespace
