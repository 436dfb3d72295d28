// A run the player stopped ends saying so, with the configured text or the built-in one.
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "settings/app_globals.h"
#include "settings/updater_config.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_run_events.h"
#include "tests/support/temp_dir.h"

namespace {

struct StoppedCase {
    const char* name;
    const char* configured;  // the UpdateStopped text; empty when the file has none
    std::string status;
};

void PrintTo(const StoppedCase& c, std::ostream* os) { *os << c.name; }

class RunStoppedStatusTest : public testing::TestWithParam<StoppedCase> {
protected:
    RunStoppedStatusTest() {
        ::setenv("UPDATER_NO_PAUSES", "1", 1);
        ModuleDir = install_.Path().string() + "/";
        // Placed lists: the run reaches them without a server.
        ManualMode = 1;
        install_.Write("updater.revision.txt", "1200");
        install_.Write("revisions_v2.txt", "");
        install_.Write("prepare_revision_v2.txt", "");
        UpdaterConfig = {};
        UpdaterConfig.Revisions = "http://127.0.0.1:9/patch/";
        UpdaterConfig.Checking = "Checking";
        UpdaterConfig.Prepairing = "Preparing";
        UpdaterConfig.Complete = "Done";
    }
    // The run works from the installation, which goes with the test: the next test starts where
    // this one did.
    ~RunStoppedStatusTest() override {
        ManualMode = 0;
        std::filesystem::current_path(start_);
    }

    const std::filesystem::path start_ = std::filesystem::current_path();
    testing_support::TempDir install_;
    testing_support::RecordingRunEvents events_;
    update::RunState run_{events_};
};

TEST_P(RunStoppedStatusTest, TheLastStatusSaysTheRunStopped) {
    UpdaterConfig.UpdateStopped = GetParam().configured;
    run_.stopRequested = true;

    update::RunUpdate(run_);

    const std::vector<std::string> calls = events_.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "status " + GetParam().status);
    // The transfer's texts are cleared: no speed of a transfer that no longer goes.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "transfer 0/0 0");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "status Done"), 0);
    EXPECT_FALSE(run_.completed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunStoppedStatusTest,
    testing::Values(StoppedCase{"configured_text", "Stopped; Update goes on", "Stopped; Update goes on"},
                    StoppedCase{"built_in_text", "", kUpdateStoppedText}),
    testing_support::CaseName());

}  // namespace
