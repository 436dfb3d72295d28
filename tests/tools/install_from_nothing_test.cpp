// Installing from nothing against nginx: an installation directory holding only the updater's
// settings and skin gets the base release and every revision after it, and ends as the newest
// tree; a disk too small for all of it is refused before anything is fetched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "settings/app_globals.h"
#include "settings/exit_codes.h"
#include "settings/updater_config.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/e2e/update_session.h"
#include "tests/support/forked_child.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_config.h"
#include "tests/tools/patchtool_run.h"
#include "ui/progress_senders.h"
#include "rules/patch_volume.h"
#include "update/free_space.h"
#include "update/run_state.h"
#include "update/update_run.h"

namespace {

namespace fs = std::filesystem;
using archive_testing::SampleData;
using e2e::GameTree;
using testing_support::ReadFileBytes;
using tool_testing::Quoted;

GameTree Base() {
    GameTree tree;
    tree.files = {{"release/readme.txt", "1.0"}, {"release/bin/game.dll", SampleData(40000, 1, false)},
                  {"data/with space.txt", "spaced"}, {"data/maps/m1.map", SampleData(30000, 2, true)}};
    tree.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/b.txt", SampleData(5000, 3, true)}};
    return tree;
}

class InstallFromNothingTest : public e2e::UpdateSessionTest {
protected:
    // Publishes the base 1200 and the revisions 1201 and 1202 into the served patch folder.
    GameTree PublishChain() {
        GameTree tree = Base();
        fs::path previous = Write(1200, tree);
        RunPublish("publish --base --new " + Quoted(previous.string()) + " --revision 1200");
        for (int step = 1; step <= 2; ++step) {
            tree = e2e::NextOfChain(tree, step);
            const fs::path next = Write(1200 + step, tree);
            RunPublish("publish --old " + Quoted(previous.string()) + " --new " + Quoted(next.string()) +
                             " --revision " + std::to_string(1200 + step) + (step == 1 ? " --volume-size 64k" : ""));
            previous = next;
        }
        return tree;
    }

    fs::path Write(int revision, const GameTree& tree) {
        const fs::path root = trees_.Path() / std::to_string(revision);
        e2e::WriteTree(root, tree);
        return root;
    }

    void RunPublish(const std::string& command) {
        const auto run = tool_testing::RunPatchtool(trees_, command + " --server " + Quoted((site_ / "patch").string()));
        ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.errors;
    }

    // Only what an operator ships beside the updater: the configuration and the skin.
    void InstallNothing() {
        testing_support::TestConfig().Set("Revisions", server_->BaseUrl() + "patch/").WriteTo(install_.Path());
        install_.Write("zaduvav.skin.html", "<html><body>skin</body></html>");
    }

    testing_support::TempDir trees_;
};

TEST_F(InstallFromNothingTest, TheNewestTreeIsInstalledByteForByte) {
    fs::create_directories(site_ / "patch");
    StartServer();
    const GameTree newest = PublishChain();
    InstallNothing();
    const GameTree settings = e2e::ReadTree(install_.Path());

    int exitCode = -1;
    const auto events = RunToEnd({}, "", exitCode);
    EXPECT_EQ(exitCode, 0) << Tail(events);
    EXPECT_TRUE(e2e::EventsOf(events, "box").empty()) << Tail(events);

    // Every file of the newest tree, byte for byte, every pack entry; besides them only the
    // settings, the revision and the lists, and none of the patch files or indexes.
    GameTree expected = newest;
    for (const auto& [path, bytes] : settings.files) expected.files[path] = bytes;
    expected.files["updater.revision.txt"] = "1202";
    expected.files["zaduvav.option.xml"] = ReadFileBytes(install_ / "zaduvav.option.xml");
    for (const char* list : {"revisions_v2.txt", "prepare_revision_v2.txt"}) {
        expected.files[list] = ReadFileBytes(site_ / "patch" / list);
    }
    EXPECT_EQ(e2e::TreeDifferences(e2e::SortedPacks(expected), e2e::SortedPacks(e2e::ReadTree(install_.Path()))), "");

    // The index of the newest first, then the base's archive and each revision's, each byte once
    // (a file fetched ahead is asked for again by the run, which finds it complete).
    std::vector<std::string> asked;
    for (const std::string& line : server_->AccessLog()) {
        for (const char* name : {"1202.index", "1200.zip", "1201.z01", "1201.zip", "1202.zip"}) {
            if (line.find("/patch/" + std::string(name) + " ") != std::string::npos) asked.push_back(name);
        }
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "1202.index");
    EXPECT_EQ(PatchFilesNotSentOnce({"1200.zip", "1201.z01", "1201.zip", "1202.zip"}), "");
}

std::uint64_t fakeFreeBytes = 0;
std::optional<std::uint64_t> FakeFreeSpace(const std::string& /*path*/) { return fakeFreeBytes; }

// The whole amount is checked first: with a byte too few nothing is fetched, with exactly
// enough the installation completes.
TEST_F(InstallFromNothingTest, TheRoomForEverythingIsCheckedBeforeAnyDownload) {
    fs::create_directories(site_ / "patch");
    StartServer();
    PublishChain();
    InstallNothing();
    // The patch files, the newest tree (the published packs' sizes) and its largest pack again.
    std::uint64_t room = 0;
    for (const auto& item : fs::directory_iterator(site_ / "patch")) {
        if (update::PatchVolumeNamed(item.path().filename().string())) room += item.file_size();
    }
    const fs::path newest = trees_.Path() / "1202";
    for (const auto& item : fs::recursive_directory_iterator(newest)) {
        if (item.is_regular_file()) room += item.file_size();
    }
    room += std::max(fs::file_size(newest / "release/data.pkq"), fs::file_size(newest / "release/sound.pkq"));

    for (const std::uint64_t free : {room - 1, room}) {
        SCOPED_TRACE(free == room ? "exactly enough" : "a byte too few");
        const auto outcome = testing_support::RunInForkedChild([&] {
            ::setenv("UPDATER_NO_PAUSES", "1", 1);
            ModuleDir = install_.Path().string() + "/";
            LoadConfig();
            fakeFreeBytes = free;
            update::SetFreeSpaceQuery(&FakeFreeSpace);
            testing_support::RecordingBoxHost host;
            testing_support::RecordingWindow window;
            ui::ProgressSenders senders(window);
            update::RunState run(senders);
            update::RunStages(run);
            std::exit(0);
        });
        if (free < room) {
            EXPECT_EQ(outcome.exitCode, kExitFatalBox) << outcome.errorOutput;
            EXPECT_NE(outcome.errorOutput.find("MB are needed"), std::string::npos) << outcome.errorOutput;
            EXPECT_FALSE(fs::exists(install_ / "1200.zip"));
            EXPECT_FALSE(fs::exists(install_ / "release"));
            EXPECT_FALSE(fs::exists(install_ / "1202.index"));
        } else {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.errorOutput;
            EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1202");
        }
    }
}

}  // namespace
