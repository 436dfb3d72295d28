// Tests of the self-patch marker: when the run goes on, and the hand-over to the game.
#include "update/self_patch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "settings/app_globals.h"
#include "settings/exit_codes.h"
#include "settings/updater_config.h"
#include "settings/updater_options.h"
#include "tests/support/await_file.h"
#include "tests/support/case_name.h"
#include "tests/support/forked_child.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/recording_run_events.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_dir.h"
#include "ui/progress_senders.h"
#include "update/run_state.h"
#include "update/run_stopped.h"

namespace {

namespace fs = std::filesystem;
using update::PatchVolume;

constexpr const char* kCannotRun = "Cannot run vy.exe. Reinstall Tesmarel!";
constexpr int kReturned = 100;  // RunInForkedChild's exit code when the body returns

// The revision list of the run; every file of it is on disk.
const std::vector<PatchVolume> kVolumes = {
    {false, 1201, 1}, {true, 1201, 0}, {false, 1202, 1}, {true, 1202, 0}, {true, 1203, 0}};
const std::vector<std::string> kFiles = {"1201.z01", "1201.zip", "1202.z01", "1202.zip", "1203.zip"};

struct MarkerCase {
    const char* name;
    const char* markerPath;       // inside the installation; nullptr for no file
    std::string marker;
    std::string localRevision;
    bool gameInstalled;
    int exitCode;
    std::vector<std::string> filesLeft;
    std::string shown;            // the box text the child shows, "" for none
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class SelfPatchMarkerTest : public testing::TestWithParam<MarkerCase> {
protected:
    SelfPatchMarkerTest() {
        for (const std::string& name : kFiles) install_.Write(name, "patch " + name);
        install_.Write("updater.revision.txt", GetParam().localRevision);
        if (GetParam().markerPath != nullptr) install_.Write(GetParam().markerPath, GetParam().marker);
        fs::create_directories(install_ / "release");
        if (GetParam().gameInstalled) {
            const fs::path game = install_.Write(
                "release/vy.exe", "#!/bin/sh\n{ pwd; echo \"$@\"; } > ../game.part && mv ../game.part ../game\n");
            fs::permissions(game, fs::perms::owner_all);
        }
        ModuleDir = install_.Path().string() + "/";
        UpdaterConfig = {};
        UpdaterConfig.CannotRunVy_exe = kCannotRun;
        UpdaterOptions = {};
        UpdaterOptions.WindowMode = 1;
    }

    std::vector<std::string> FilesLeft() const {
        std::vector<std::string> left;
        for (const std::string& name : kFiles) {
            if (fs::exists(install_ / name)) left.push_back(name);
        }
        return left;
    }

    testing_support::TempDir install_;
};

TEST_P(SelfPatchMarkerTest, ReturnsOrHandsOverToTheGame) {
    const auto outcome = testing_support::RunInForkedChild([] {
        testing_support::RecordingBoxHost host;
        testing_support::RecordingWindow window;
        ui::ProgressSenders senders(window);
        update::RunState run(senders);
        run.revisionVolumes = kVolumes;
        update::CheckSelfPatchMarker(run);
    });

    EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << outcome.errorOutput;
    EXPECT_EQ(FilesLeft(), GetParam().filesLeft);
    if (!GetParam().shown.empty()) {
        EXPECT_NE(outcome.errorOutput.find(GetParam().shown + "\nEXIT " + std::to_string(GetParam().exitCode)),
                  std::string::npos)
            << outcome.errorOutput;
    } else {
        EXPECT_EQ(outcome.errorOutput.find("BOX"), std::string::npos) << outcome.errorOutput;
    }
    if (GetParam().exitCode == 0 && GetParam().gameInstalled) {
        EXPECT_NE(outcome.errorOutput.find("EXIT 0"), std::string::npos) << outcome.errorOutput;
        EXPECT_EQ(testing_support::AwaitFile(install_ / "game"), (install_ / "release").string() + "\n-SERVICE -WINDOWMODE 1\n");
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(fs::exists(install_ / "game"));
    }
}

const std::vector<std::string> kAfter1201 = {"1202.z01", "1202.zip", "1203.zip"};
constexpr const char* kMarker = "release/patch/patch.ini";

// A stop the player confirmed before the hand-over wins: the run ends as stopped, nothing is
// deleted and the game is not started.
TEST(SelfPatchStopTest, StopConfirmedBeforeTheHandOverKeepsEverything) {
    testing_support::TempDir install;
    for (const std::string& name : kFiles) install.Write(name, "patch " + name);
    install.Write("updater.revision.txt", "1201");
    install.Write(kMarker, "[SelfPatch]\nRun=1\n");
    ModuleDir = install.Path().string() + "/";
    testing_support::RecordingRunEvents events;
    update::RunState run(events);
    run.revisionVolumes = kVolumes;
    run.stopRequested = true;

    EXPECT_THROW(update::CheckSelfPatchMarker(run), update::RunStopped);

    EXPECT_EQ(events.Calls(), std::vector<std::string>{});
    for (const std::string& name : kFiles) EXPECT_TRUE(fs::exists(install / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelfPatchMarkerTest,
    testing::Values(
        MarkerCase{"no_file_goes_on", nullptr, "", "1201", true, kReturned, kFiles, ""},
        MarkerCase{"zero_goes_on", kMarker, "[SelfPatch]\nRun=0\n", "1201", true, kReturned, kFiles, ""},
        MarkerCase{"no_section_goes_on", kMarker, "[Other]\nRun=1\n", "1201", true, kReturned, kFiles, ""},
        MarkerCase{"no_key_goes_on", kMarker, "[SelfPatch]\nRunning=1\n", "1201", true, kReturned, kFiles, ""},
        MarkerCase{"marker_folder_is_not_a_file", "release/patch/patch.ini/x", "", "1201", true, kReturned,
                   kFiles, ""},
        MarkerCase{"set_hands_over", kMarker, "[SelfPatch]\nRun=1\n", "1201", true, 0, kAfter1201, ""},
        MarkerCase{"any_non_zero_hands_over", kMarker, "; from 1201\r\n[selfpatch]\r\n run = -3\r\n", "1201",
                   true, 0, kAfter1201, ""},
        MarkerCase{"marker_found_whatever_its_case", "release/Patch/PATCH.INI", "[SelfPatch]\nRun=1\n", "1201",
                   true, 0, kAfter1201, ""},
        MarkerCase{"split_volume_keeps_the_current_revision", kMarker, "[SelfPatch]\nRun=1\n", "1200", true, 0,
                   kFiles, ""},
        MarkerCase{"later_revision_installed_deletes_up_to_it", kMarker, "[SelfPatch]\nRun=1\n", "1202", true, 0,
                   {"1203.zip"}, ""},
        MarkerCase{"damaged_negative_revision_deletes_nothing", kMarker, "[SelfPatch]\nRun=1\n", "-5", true, 0,
                   kFiles, ""},
        MarkerCase{"missing_game_shows_the_failure", kMarker, "[SelfPatch]\nRun=1\n", "1201", false, kExitFatalBox,
                   kAfter1201,
                   std::string(kCannotRun) + " (311)"}),
    testing_support::CaseName());

}  // namespace
