// Tests of FatalExit and SystemErrorExit.
#include "settings/fatal_exit.h"

#include "settings/exit_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/message_queue.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_box_host.h"

namespace {

constexpr const char* kCaption = "settings_test";

// Records whether a quit request was pending while the box was open.
class QueueWatchingHost : public testing_support::RecordingBoxHost {
public:
    int ShowBox(const std::string& text, const std::string& caption, unsigned flags) override {
        quitPendingDuringBox = platform::CurrentThreadQueue().TakeMessage(platform::WM_QUIT).has_value();
        return RecordingBoxHost::ShowBox(text, caption, flags);
    }
    bool quitPendingDuringBox = true;
};

TEST(ShowFatalBoxTest, ShowsTextAndSiteInAFailureBox) {
    testing_support::RecordingBoxHost host;
    ShowFatalBox(214, "The updater is already running.");
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The updater is already running. (214)");
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_EQ(boxes[0].flags, 0x50030u);
}

TEST(ShowFatalBoxTest, EmptyTextStillShowsTheSite) {
    testing_support::RecordingBoxHost host;
    ShowFatalBox(7, "");
    EXPECT_EQ(host.Boxes().at(0).text, " (7)");
}

TEST(ShowFatalBoxTest, PendingQuitIsSetAsideDuringTheBoxAndPostedAgain) {
    QueueWatchingHost host;
    platform::CurrentThreadQueue().PostMessage(2029, 1, 0);
    platform::CurrentThreadQueue().PostQuitMessage(3);
    ShowFatalBox(91, "broken");
    EXPECT_FALSE(host.quitPendingDuringBox);
    const auto quit = platform::CurrentThreadQueue().TakeMessage(platform::WM_QUIT);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->wParam, 3u);
    EXPECT_TRUE(platform::CurrentThreadQueue().TakeMessage(2029));
}

TEST(ShowFatalBoxTest, NoQuitPendingPostsNone) {
    testing_support::RecordingBoxHost host;
    ShowFatalBox(91, "broken");
    EXPECT_FALSE(platform::CurrentThreadQueue().TakeMessage(platform::WM_QUIT));
}

[[noreturn]] void FatalExitWithHost() {
    testing_support::RecordingBoxHost host;
    FatalExit("Config", 76, "There is not a updater.config.xml. Reinstall Tesmarel!");
}

TEST(FatalExitDeathTest, ShowsTheBoxAndExitsWithTheFatalCode) {
    EXPECT_EXIT(FatalExitWithHost(), testing::ExitedWithCode(kExitFatalBox),
                testing_support::BoxPattern(
                    0x50030, kCaption,
                    "There is not a updater.config.xml. Reinstall Tesmarel! (76)") +
                    "\nEXIT 200");
}

[[noreturn]] void FatalExitFromAWorkerThread() {
    testing_support::RecordingBoxHost host;
    std::thread([] { FatalExit("UpdaterDlg_Update", 500, "from the worker"); }).join();
    std::exit(9);
}

TEST(FatalExitDeathTest, EndsTheProcessFromAnyThread) {
    EXPECT_EXIT(FatalExitFromAWorkerThread(), testing::ExitedWithCode(kExitFatalBox),
                testing_support::BoxPattern(0x50030, kCaption, "from the worker (500)"));
}

struct SystemErrorCase {
    const char* name;
    const char* operation;
    int error;
    std::string expected;
};

void PrintTo(const SystemErrorCase& c, std::ostream* os) { *os << c.name; }

class SystemErrorMessageTest : public testing::TestWithParam<SystemErrorCase> {};

TEST_P(SystemErrorMessageTest, NamesOperationNumberAndSystemText) {
    EXPECT_EQ(SystemErrorMessage(GetParam().operation, GetParam().error), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemErrorMessageTest,
    testing::Values(
        SystemErrorCase{"not_found", "CFileFinder::Find()", ENOENT,
                        "CFileFinder::Find() failed with error 2: No such file or directory"},
        SystemErrorCase{"access", "CDeleter::OnFindFile()", EACCES,
                        "CDeleter::OnFindFile() failed with error 13: Permission denied"},
        SystemErrorCase{"disk_full", "CUpdaterDlg::Run()", ENOSPC,
                        "CUpdaterDlg::Run() failed with error 28: No space left on device"}),
    testing_support::CaseName());

[[noreturn]] void SystemErrorExitWithHost(int error) {
    testing_support::RecordingBoxHost host;
    errno = error;
    SystemErrorExit("CFileFinder::Find()");
}

TEST(SystemErrorExitDeathTest, ShowsAPlainErrorBoxAndExitsWithTheErrorNumber) {
    EXPECT_EXIT(SystemErrorExitWithHost(EACCES), testing::ExitedWithCode(EACCES),
                testing_support::BoxPattern(
                    0, "Error", "CFileFinder::Find() failed with error 13: Permission denied") +
                    "\nEXIT 13");
}

TEST(SystemErrorExitDeathTest, WithoutAnErrorNumberStillExitsAsAFailure) {
    EXPECT_EXIT(SystemErrorExitWithHost(0), testing::ExitedWithCode(1),
                testing_support::BoxPattern(0, "Error", "CFileFinder::Find() failed with error 0: Success") +
                    "\nEXIT 1");
}

struct ErrorCodeCase {
    const char* name;
    int error;
    int exitCode;
};

void PrintTo(const ErrorCodeCase& c, std::ostream* os) { *os << c.name; }

class SystemErrorExitCodeTest : public testing::TestWithParam<ErrorCodeCase> {};

TEST_P(SystemErrorExitCodeTest, KeepsTheErrnoBelowTheFixedCodes) {
    EXPECT_EQ(SystemErrorExitCode(GetParam().error), GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemErrorExitCodeTest,
    testing::Values(ErrorCodeCase{"access", EACCES, EACCES}, ErrorCodeCase{"disk_full", ENOSPC, ENOSPC},
                    ErrorCodeCase{"highest_errno_code", kExitFatalBox - 1, kExitFatalBox - 1},
                    // Never success, never one of the fixed codes of other outcomes.
                    ErrorCodeCase{"no_errno", 0, 1}, ErrorCodeCase{"negative", -5, 1},
                    ErrorCodeCase{"would_be_the_fatal_box_code", kExitFatalBox, 1},
                    ErrorCodeCase{"would_be_the_closed_code", kExitClosedBeforeComplete, 1}),
    testing_support::CaseName());

}  // namespace
