// Tests of box routing and of the process exit through the box host.
#include "platform/message_box.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/exit_process.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/case_name.h"

namespace {

struct FlagsCase {
    const char* name;
    unsigned flags;
    unsigned expectedValue;
    int answerWithoutHost;
};

void PrintTo(const FlagsCase& c, std::ostream* os) { *os << c.name; }

class BoxFlagsTest : public testing::TestWithParam<FlagsCase> {};

TEST_P(BoxFlagsTest, FlagValuesAndAnswerWithoutAHost) {
    EXPECT_EQ(GetParam().flags, GetParam().expectedValue);
    platform::SetBoxHost(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::MessageBox("text", "caption", GetParam().flags), GetParam().answerWithoutHost);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxFlagsTest,
    testing::Values(FlagsCase{"failure", platform::kFailureBoxFlags, 0x50030, platform::IDOK},
                    FlagsCase{"notice", platform::kNoticeBoxFlags, 0x50040, platform::IDOK},
                    FlagsCase{"question", platform::kQuestionBoxFlags, 0x50024, platform::IDNO},
                    FlagsCase{"plain_ok", platform::MB_OK, 0, platform::IDOK},
                    FlagsCase{"file_error", platform::MB_ICONEXCLAMATION, 0x30, platform::IDOK}),
    testing_support::CaseName());

TEST(MessageBoxTest, GoesToTheInstalledHost) {
    testing_support::RecordingBoxHost host;
    host.ScriptAnswer(platform::IDYES);
    EXPECT_EQ(platform::MessageBox("Cancel?", "updater", platform::kQuestionBoxFlags), platform::IDYES);
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cancel?");
    EXPECT_EQ(boxes[0].caption, "updater");
    EXPECT_EQ(boxes[0].flags, platform::kQuestionBoxFlags);
}

TEST(ExitProcessDeathTest, TellsTheHostThenExitsWithTheCode) {
    EXPECT_EXIT(
        {
            testing_support::RecordingBoxHost host;
            platform::ExitProcess(42);
        },
        testing::ExitedWithCode(42), "EXIT 42");
}

// A destructor that would print if it ran.
struct Noisy {
    ~Noisy() { std::fputs("destructor ran\n", stderr); }
};

TEST(ExitProcessDeathTest, RunsNoDestructor) {
    EXPECT_EXIT(
        {
            Noisy noisy;
            platform::ExitProcess(0);
        },
        testing::ExitedWithCode(0), "^$");
}

[[noreturn]] void ExitFromAWorkerWhileStdinIsBeingRead() {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::abort();
    ::dup2(pipeFds[0], STDIN_FILENO);  // the write end stays open: the read blocks for good
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        platform::ExitProcess(7);
    }).detach();
    std::getc(stdin);
    std::abort();
}

TEST(ExitProcessDeathTest, ExitFromAWorkerDoesNotWaitForAThreadReadingStdin) {
    EXPECT_EXIT(ExitFromAWorkerWhileStdinIsBeingRead(), testing::ExitedWithCode(7), "");
}

}  // namespace
