// updater --repair against nginx: an installation of a chain of published revisions (a base, a
// split archive, a pack merge), damaged in each way of a table, repaired to the index's bytes
// from ranges of the archives that hold them; a replaced archive refused; ranges only.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>

#include "settings/exit_codes.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/e2e/update_session.h"
#include "tests/support/case_name.h"
#include "tests/support/test_config.h"
#include "tests/tools/patchtool_run.h"

namespace {

namespace fs = std::filesystem;
using archive_testing::SampleData;
using e2e::GameTree;
using tool_testing::Quoted;

GameTree Base() {
    GameTree tree;
    tree.files = {{"release/readme.txt", "1.0"}, {"release/bin/game.dll", SampleData(300000, 1, false)},
                  {"data/with space.txt", "spaced"}, {"data/maps/m1.map", SampleData(30000, 2, true)},
                  {"data/maps/m2.map", "first"}};
    tree.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/b.txt", SampleData(5000, 3, false)}};
    return tree;
}

class RepairTest : public e2e::UpdateSessionTest {
protected:
    void SetUp() override {
        e2e::UpdateSessionTest::SetUp();
        fs::create_directories(site_ / "patch");
        StartServer();
        newest_ = Base();
        fs::path previous = Write("1200", newest_);
        Publish("publish --base --new " + Quoted(previous.string()) + " --revision 1200", site_ / "patch");
        for (int step = 1; step <= 2; ++step) {
            newest_ = e2e::NextOfChain(newest_, step);
            const fs::path next = Write(std::to_string(1200 + step), newest_);
            Publish("publish --old " + Quoted(previous.string()) + " --new " + Quoted(next.string()) + " --revision " +
                        std::to_string(1200 + step) + (step == 1 ? " --volume-size 64k" : ""),
                    site_ / "patch");
            previous = next;
        }
        e2e::WriteTree(install_.Path(), newest_);
        testing_support::TestConfig().Set("Revisions", server_->BaseUrl() + "patch/").WriteTo(install_.Path());
        install_.Write("updater.revision.txt", "1202");
    }

    fs::path Write(const std::string& name, const GameTree& tree) {
        const fs::path root = trees_.Path() / name;
        e2e::WriteTree(root, tree);
        return root;
    }

    void Publish(const std::string& command, const fs::path& server) {
        const auto run = tool_testing::RunPatchtool(trees_, command + " --server " + Quoted(server.string()));
        ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.errors;
    }

    // Runs the updater with `argument`; the last box's text.
    std::string Run(const std::string& argument, int& exitCode) {
        events_ = RunToEnd({argument}, "", exitCode);
        const auto boxes = e2e::EventsOf(events_, "box");
        return boxes.empty() ? "<no box>\n" + Tail(events_) : boxes.back().Text("text");
    }

    // What of the installation differs from the newest tree (its files and packs only).
    std::string Differences() const {
        GameTree actual = e2e::ReadTree(install_.Path());
        GameTree game;
        for (const auto& [path, bytes] : actual.files) {
            if (newest_.files.contains(path) || newest_.packs.contains(path)) game.files[path] = bytes;
        }
        for (const auto& [path, items] : actual.packs) game.packs[path] = items;
        return e2e::TreeDifferences(e2e::SortedPacks(newest_), e2e::SortedPacks(game));
    }

    // Bytes nginx sent for the patch archives, and whether every such request asked for a range.
    std::uint64_t ArchiveBytesSent(bool& rangesOnly) const {
        std::uint64_t sent = 0;
        rangesOnly = true;
        for (const auto& entry : server_->AccessEntries()) {
            if (entry.uri.find(".z") == std::string::npos) continue;
            sent += entry.bytesSent;
            if (entry.status != "206" || entry.range == "-") rangesOnly = false;
        }
        return sent;
    }

    std::vector<testing_support::JsonEvent> events_;
    GameTree newest_;
    testing_support::TempDir trees_;
};

struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
    int repaired;  // files and pack entries
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.name; }

class RepairDamageTest : public RepairTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(RepairDamageTest, RestoresTheIndexBytes) {
    GetParam().damage(install_.Path());
    ASSERT_NE(Differences(), "") << "the damage shows";
    int exitCode = -1;
    const std::string text = Run("--repair", exitCode);
    EXPECT_EQ(exitCode, kExitSuccess) << text << "\n" << Tail(events_);
    EXPECT_EQ(text, std::to_string(GetParam().repaired) + (GetParam().repaired == 1 ? " file was" : " files were") +
                        " repaired.");
    EXPECT_EQ(Differences(), "");
    EXPECT_EQ(e2e::StagingFiles(install_.Path()), std::vector<std::string>{});
    EXPECT_EQ(Run("--verify", exitCode), "All 8 files of the installation are intact.");
    EXPECT_EQ(exitCode, kExitSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, RepairDamageTest,
    testing::Values(
        DamageCase{"truncated", [](const fs::path& i) { fs::resize_file(i / "release/bin/game.dll", 1000); }, 1},
        DamageCase{"byte_flipped", [](const fs::path& i) { e2e::FlipByte(i / "release/bin/game.dll", 150001); }, 1},
        DamageCase{"deleted", [](const fs::path& i) { fs::remove(i / "data/with space.txt"); }, 1},
        DamageCase{"folder_deleted", [](const fs::path& i) { fs::remove_all(i / "data/maps"); }, 2},
        DamageCase{"pack_entry_corrupted",
                   [](const fs::path& i) {
                       GameTree pack;
                       pack.packs["release/data.pkq"] = {{"maps/a.txt", "a9"}, Base().packs["release/data.pkq"][1],
                                                         {"maps/c.txt", "c"}};
                       fs::remove(i / "release/data.pkq");
                       e2e::WriteTree(i, pack);
                   },
                   1},
        DamageCase{"pack_entry_bytes_flipped",
                   [](const fs::path& i) {
                       const fs::path pack = i / "release/data.pkq";
                       e2e::FlipByte(pack, static_cast<std::streamoff>(fs::file_size(pack) / 2));
                   },
                   1},
        DamageCase{"pack_deleted", [](const fs::path& i) { fs::remove(i / "release/data.pkq"); }, 3},
        DamageCase{"pack_cut_short", [](const fs::path& i) { fs::resize_file(i / "release/sound.pkq", 100); }, 1},
        DamageCase{"file_replaced_by_a_folder",
                   [](const fs::path& i) {
                       fs::remove(i / "release/readme.txt");
                       fs::create_directories(i / "release/readme.txt");
                   },
                   1},
        DamageCase{"file_replaced_by_a_link_out",
                   [](const fs::path& i) {
                       fs::copy_file(i / "data/maps/m2.map", i.parent_path() / "m2.copy", fs::copy_options::overwrite_existing);
                       fs::remove(i / "data/maps/m2.map");
                       fs::create_symlink(i.parent_path() / "m2.copy", i / "data/maps/m2.map");
                   },
                   1},
        // The movie's entry runs from the first volume of the split 1201 into the second.
        DamageCase{"split_entry_deleted", [](const fs::path& i) { fs::remove(i / "data/movie.bik"); }, 1}),
    testing_support::CaseName());

TEST_F(RepairTest, AnIntactInstallationNeedsNothing) {
    int exitCode = -1;
    EXPECT_EQ(Run("--repair", exitCode), "All 8 files of the installation are intact.");
    EXPECT_EQ(exitCode, kExitSuccess);
    bool rangesOnly = false;
    EXPECT_EQ(ArchiveBytesSent(rangesOnly), 0u);
}

// A small damage moves a small part of the archives, in ranges only.
TEST_F(RepairTest, OnlyRangesCrossTheWire) {
    fs::remove(install_ / "release/bin/game.dll");
    int exitCode = -1;
    Run("--repair", exitCode);
    ASSERT_EQ(exitCode, kExitSuccess) << Tail(events_);
    bool rangesOnly = false;
    const std::uint64_t sent = ArchiveBytesSent(rangesOnly);
    EXPECT_TRUE(rangesOnly);
    // The entry (incompressible, so its own size) and the base archive's end and directory.
    EXPECT_GE(sent, 300000u);
    EXPECT_LT(sent, 300000u + 8192u);
    EXPECT_LT(sent, fs::file_size(site_ / "patch/1200.zip"));
}

// The movie's entry starts in one volume of the split 1201 and ends in a later one: both are read.
TEST_F(RepairTest, AnEntryOverTwoVolumesIsReadFromBoth) {
    fs::remove(install_ / "data/movie.bik");
    int exitCode = -1;
    Run("--repair", exitCode);
    ASSERT_EQ(exitCode, kExitSuccess) << Tail(events_);
    std::set<std::string> volumes;
    for (const auto& entry : server_->AccessEntries()) {
        if (!entry.uri.starts_with("/patch/1201.z")) continue;
        volumes.insert(entry.uri.substr(7));
        EXPECT_NE(entry.range, "-") << entry.line;
    }
    EXPECT_GE(volumes.size(), 3u) << "the last volume's directory and the entry's two volumes";
    EXPECT_TRUE(volumes.contains("1201.zip"));
    EXPECT_EQ(Differences(), "");
}

// A folder that holds something is never removed to make room for a file.
TEST_F(RepairTest, AFolderWithFilesInTheWayIsLeft) {
    fs::remove(install_ / "release/readme.txt");
    fs::create_directories(install_ / "release/readme.txt");
    install_.Write("release/readme.txt/mine.txt", "the player's");
    int exitCode = -1;
    const std::string text = Run("--repair", exitCode);
    EXPECT_EQ(exitCode, kExitDamaged);
    EXPECT_NE(text.find("release/readme.txt (a folder that is not empty stands where the file belongs)"),
              std::string::npos)
        << text;
    EXPECT_EQ(testing_support::ReadFileBytes(install_ / "release/readme.txt/mine.txt"), "the player's");
}

// An archive on the server that is not the published one is refused, and the file left as it is.
struct ReplacedCase {
    const char* name;
    std::function<void(GameTree&)> change;  // what the replacing archive's tree has otherwise
    std::string reason;                     // the start of the box's reason for game.dll
};

std::ostream& operator<<(std::ostream& out, const ReplacedCase& c) { return out << c.name; }

class ReplacedArchiveTest : public RepairTest, public testing::WithParamInterface<ReplacedCase> {};

TEST_P(ReplacedArchiveTest, IsRefused) {
    GameTree other = Base();
    GetParam().change(other);
    const fs::path otherServer = trees_.Path() / "other-server";
    Publish("publish --base --new " + Quoted(Write("other", other).string()) + " --revision 1200", otherServer);
    fs::copy_file(otherServer / "1200.zip", site_ / "patch/1200.zip", fs::copy_options::overwrite_existing);
    fs::resize_file(install_ / "release/bin/game.dll", 1000);
    const std::string before = testing_support::ReadFileBytes(install_ / "release/bin/game.dll");

    int exitCode = -1;
    const std::string text = Run("--repair", exitCode);
    EXPECT_EQ(exitCode, kExitDamaged);
    const std::string expected = "0 files were repaired.\n1 file could not be repaired:\nrelease/bin/game.dll (" +
                                 GetParam().reason;
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(testing_support::ReadFileBytes(install_ / "release/bin/game.dll"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedArchiveTest,
    testing::Values(
        // The archive has the published size, the entry its size and a right CRC: the SHA-256 tells.
        ReplacedCase{"same_sizes_other_bytes",
                     [](GameTree& tree) { tree.files["release/bin/game.dll"] = SampleData(300000, 9, false); },
                     "the server's archive is not the published one (replaced): not repaired)"},
        // Known before any entry is read: the archive's size is not the index's.
        ReplacedCase{"another_size",
                     [](GameTree& tree) { tree.files["release/extra.txt"] = "more"; },
                     "the server's archive is not the published one (replaced): not repaired (http://127.0.0.1:"}),
    testing_support::CaseName());

// The player's command, after a run: verify, the question under the damage found, the repair.
TEST_F(RepairTest, ThePlayersCommandAsksThenRepairs) {
    fs::remove(install_ / "data/with space.txt");
    auto child = Launch();
    std::vector<testing_support::JsonEvent> events;
    ASSERT_TRUE(ReadUntil(*child, events, VarIs("status", Text("Complete")))) << Tail(events);
    child->WriteLine("repair");
    const auto isBox = [](const testing_support::JsonEvent& event) { return event.Text("ev") == "box"; };
    ASSERT_TRUE(ReadUntil(*child, events, isBox)) << Tail(events);
    EXPECT_EQ(events.back().Text("text"),
              "1 file is damaged or missing:\ndata/with space.txt (missing)\n\n"
              "Repair them now? Only the damaged files are downloaded again.");
    EXPECT_FALSE(fs::exists(install_ / "data/with space.txt")) << "nothing before the answer";
    child->WriteLine("yes");
    ASSERT_TRUE(ReadUntil(*child, events, isBox)) << Tail(events);
    EXPECT_EQ(events.back().Text("text"), "1 file was repaired.");
    child->CloseInput();
    ReadRest(*child, events);
    EXPECT_EQ(child->Wait(60000), kExitSuccess);
    EXPECT_EQ(Differences(), "");
}

// A repair killed at any of its steps leaves an installation that a normal start settles and a
// second repair completes.
TEST_F(RepairTest, AKilledRepairIsSettledByTheNextStart) {
    const auto damage = [this] {
        fs::remove(install_ / "release/data.pkq");
        fs::remove(install_ / "release/sound.pkq");
        fs::remove(install_ / "data/movie.bik");
        fs::remove_all(install_ / "data/maps");
        fs::resize_file(install_ / "release/bin/game.dll", 10);
    };
    const auto isRepairStep = [](const testing_support::JsonEvent& event) {
        const std::string status = event.Text("value");
        return event.Text("ev") == "var" && event.Text("name") == "status" &&
               (status.starts_with("Repairing '") || status.starts_with("Repaired '"));
    };
    const testing_support::TempDir scratch;
    for (int killAt = 1; killAt <= 8; ++killAt) {
        SCOPED_TRACE("killed at repair step " + std::to_string(killAt));
        damage();
        // Its scratch copies stay where a killed process left them: in a folder of the test's.
        auto child = Launch({"--repair"}, {"TMPDIR=" + scratch.Path().string()});
        std::vector<testing_support::JsonEvent> events;
        for (int seen = 0; seen < killAt;) {
            if (!ReadUntil(*child, events, isRepairStep)) break;
            ++seen;
        }
        SCOPED_TRACE("killed after " + (events.empty() ? std::string("no status") : events.back().Text("value")));
        ::kill(child->Pid(), SIGKILL);
        child->Wait(60000);

        int exitCode = -1;
        events_ = RunToEnd({}, "", exitCode);
        EXPECT_EQ(exitCode, kExitSuccess) << Tail(events_);
        EXPECT_EQ(e2e::StagingFiles(install_.Path()), std::vector<std::string>{});
        const std::string text = Run("--repair", exitCode);
        EXPECT_EQ(exitCode, kExitSuccess) << text;
        EXPECT_EQ(Differences(), "");
        EXPECT_EQ(e2e::StagingFiles(install_.Path()), std::vector<std::string>{});
    }
}

}  // namespace
