// End-to-end run log: what updater.log tells of a run that completed and of one that failed, and
// that a log the updater cannot write costs the run nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/exit_codes.h"
#include "tests/e2e/update_session.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;

class RunLogE2eTest : public e2e::UpdateSessionTest {
protected:
    void PrepareServedGame() {
        const e2e::Scenario scenario = e2e::StandardScenario();
        e2e::PublishScenario(site_.Path(), scenario);
        StartServer();
        Install(scenario.game, 1200);
    }

    int Run(const std::vector<std::string>& arguments = {}) {
        int exitCode = -1;
        RunToEnd(arguments, "", exitCode);
        return exitCode;
    }

    std::string Log() const { return ReadFileBytes(install_ / "updater.log"); }

    // Each of `parts` is found in the log, in this order.
    void ExpectInOrder(const std::vector<std::string>& parts) const {
        const std::string log = Log();
        std::size_t from = 0;
        for (const std::string& part : parts) {
            const auto at = log.find(part, from);
            ASSERT_NE(at, std::string::npos) << "missing after byte " << from << ": " << part << "\n" << log;
            from = at + part.size();
        }
    }
};

TEST_F(RunLogE2eTest, CompletedRunTellsItsStartRequestsAndOutcome) {
    PrepareServedGame();
    ASSERT_EQ(Run(), kExitSuccess);
    const std::string dir = install_.Path().string();
    ExpectInOrder({"=== updater run\n", "start: updater ", ", front-end headless, arguments: '--ui' 'headless' '--dir' '" +
                                                           dir + "', directory " + dir + "/\n",
                   "run: server http://", "GET ", "/patch/revisions_v2.txt: status 200, ", "installed revision 1200\n",
                   "GET ", "/patch/1201.zip (Range: bytes=0-): status 206, " + std::to_string(fs::file_size(site_ / "patch" / "1201.zip")) +
                       " bytes in ", "exit code 0: success\n"});
    EXPECT_EQ(Log().find("box: "), std::string::npos);
}

// The rate limit of the command line reaches the run, over the configuration's.
TEST_F(RunLogE2eTest, RateLimitOfTheCommandLineIsTheRunsLimit) {
    PrepareServedGame();
    ASSERT_EQ(Run({"--limit-rate", "2M"}), kExitSuccess);
    ExpectInOrder({"arguments: '--ui' 'headless' '--dir' '" + install_.Path().string() + "' '--limit-rate' '2M'",
                   "run: server http://", ", rate limit 2097152 bytes/s\n", "exit code 0: success\n"});
}

// A patch file the server does not have: one request (a 404 is not retried), its box with the
// cause and site, and the failure's exit code; a second run appends its own lines.
TEST_F(RunLogE2eTest, FailedDownloadTellsTheStatusTheBoxAndTheCode) {
    PrepareServedGame();
    fs::remove(site_ / "patch" / "1201.zip");
    ASSERT_EQ(Run(), kExitFatalBox);
    ExpectInOrder({"/patch/1201.zip (Range: bytes=0-): status 404, ", "box: 1201.zip ",
                   "\n    Could not download http://", "/patch/1201.zip: the server answered with status 404 (798)\n",
                   "exit code 200: a failure box ended the updater\n"});
    EXPECT_EQ(Log().find("retry: "), std::string::npos);

    ASSERT_EQ(Run(), kExitFatalBox);
    const std::string log = Log();
    EXPECT_NE(log.find("=== updater run"), log.rfind("=== updater run"));
}

// What stands at the log's name and is not a file of the updater's is left alone, and the run
// completes all the same.
TEST_F(RunLogE2eTest, LogThatCannotBeWrittenDoesNotStopTheRun) {
    PrepareServedGame();
    install_.Write("elsewhere.txt", "not a log");
    ASSERT_EQ(::symlink((install_ / "elsewhere.txt").c_str(), (install_ / "updater.log").c_str()), 0);
    EXPECT_EQ(Run(), kExitSuccess);
    EXPECT_EQ(ReadFileBytes(install_ / "elsewhere.txt"), "not a log");
    EXPECT_TRUE(fs::is_symlink(install_ / "updater.log"));

    fs::remove(install_ / "updater.log");
    fs::create_directory(install_ / "updater.log");
    EXPECT_EQ(Run(), kExitSuccess);
    EXPECT_TRUE(fs::is_directory(install_ / "updater.log"));
}

}  // namespace
