// The publisher's parts: the revision lists, the updater's path rules, and the plan that compares
// two game trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "tests/e2e/game_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "tools/publish_plan.h"
#include "tools/revision_lists.h"
#include "tools/updater_paths.h"
#include "update/revision_list.h"

namespace {

namespace fs = std::filesystem;
using e2e::GameTree;
using e2e::PackItem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using Names = std::vector<std::string>;

// ---- revision lists ----

struct HighestCase {
    const char* name;
    const char* content;  // nullptr: no file
    std::uint32_t highest;
    const char* failure;  // a text the failure names, or nullptr when there is none
};

std::ostream& operator<<(std::ostream& out, const HighestCase& c) { return out << c.name; }

class HighestListedTest : public testing::TestWithParam<HighestCase> {};

TEST_P(HighestListedTest, ReadsWithTheUpdatersParser) {
    const HighestCase& c = GetParam();
    TempDir dir;
    if (c.content != nullptr) dir.Write("revisions_v2.txt", c.content);
    if (c.failure == nullptr) {
        EXPECT_EQ(HighestListedRevision(dir / "revisions_v2.txt"), c.highest);
        return;
    }
    try {
        HighestListedRevision(dir / "revisions_v2.txt");
        FAIL() << "accepted";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find(c.failure), std::string::npos) << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, HighestListedTest,
    testing::Values(HighestCase{"missing", nullptr, 0, nullptr},
                    HighestCase{"empty", "", 0, nullptr},
                    HighestCase{"zip_and_split", "1201.zip\n1202.z01_03\n1202.zip\n", 1202, nullptr},
                    HighestCase{"unsorted", "1210.zip\n1202.zip\n", 1210, nullptr},
                    HighestCase{"crlf_without_last_line_feed", "1300.zip\r\n1301.zip", 1301, nullptr},
                    HighestCase{"empty_lines", "\n\n1205.zip\n\n", 1205, nullptr},
                    HighestCase{"a_line_the_updater_rejects", "1201.zip\nbogus\n", 0, "line 2 ('bogus')"},
                    HighestCase{"one_volume_range", "1300.z01_01\n", 0, "line 1"}),
    testing_support::CaseName());

struct LinesCase {
    const char* name;
    std::uint32_t revision;
    int files;
    const char* lines;
};

std::ostream& operator<<(std::ostream& out, const LinesCase& c) { return out << c.name; }

class ListLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(ListLinesTest, NameEveryPatchFileForTheUpdater) {
    const LinesCase& c = GetParam();
    const std::string lines = ListLinesFor(c.revision, c.files);
    EXPECT_EQ(lines, c.lines);
    update::PatchVolumeList entries;
    std::size_t start = 0;
    for (std::size_t lf; (lf = lines.find('\n', start)) != std::string::npos; start = lf + 1) {
        ASSERT_TRUE(update::ParseListLine(c.revision - 1, lines.substr(start, lf - start), entries));
    }
    std::stable_sort(entries.begin(), entries.end(), update::PatchVolumeBefore);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.files));
    for (int i = 0; i + 1 < c.files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%u.z%02d", c.revision, i + 1);
        EXPECT_EQ(update::VolumeFileName(entries[static_cast<std::size_t>(i)]), name);
    }
    EXPECT_EQ(update::VolumeFileName(entries.back()), std::to_string(c.revision) + ".zip");
}

INSTANTIATE_TEST_SUITE_P(Lines, ListLinesTest,
                         testing::Values(LinesCase{"whole", 1203, 1, "1203.zip\n"},
                                         LinesCase{"two_volumes", 1203, 3, "1203.z01_02\n1203.zip\n"},
                                         LinesCase{"eleven_volumes", 1203, 12, "1203.z01_11\n1203.zip\n"},
                                         LinesCase{"three_digit_volume", 7, 101, "7.z01_100\n7.zip\n"}),
                         testing_support::CaseName());

TEST(ListLines, OneVolumeBeforeTheZipCannotBeListed) { EXPECT_THROW(ListLinesFor(1203, 2), std::invalid_argument); }

TEST(AppendToList, KeepsEveryByteOfTheOldLinesAndEndsTheLastOne) {
    TempDir dir;
    dir.Write("crlf.txt", "1201.zip\r\n1202.zip");
    AppendToList(dir / "crlf.txt", "1203.zip\n");
    EXPECT_EQ(ReadFileBytes(dir / "crlf.txt"), "1201.zip\r\n1202.zip\n1203.zip\n");

    AppendToList(dir / "new.txt", "1203.z01_02\n1203.zip\n");
    EXPECT_EQ(ReadFileBytes(dir / "new.txt"), "1203.z01_02\n1203.zip\n");

    dir.Write("kept.txt", "1201.zip\n");
    EnsureListExists(dir / "kept.txt");
    EnsureListExists(dir / "made.txt");
    EXPECT_EQ(ReadFileBytes(dir / "kept.txt"), "1201.zip\n");
    EXPECT_TRUE(fs::exists(dir / "made.txt"));
    EXPECT_EQ(fs::file_size(dir / "made.txt"), 0u);
    // Only the lists are left: no temporary file of the atomic replacement.
    int files = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 4);
}

// ---- the updater's path rules ----

struct PathCase {
    const char* name;
    std::string path;
    bool directory;
    const char* problem;  // a text of the reason, nullptr when the path installs as it is
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.name; }

class UpdaterPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(UpdaterPathTest, PredictsWhereTheUpdaterInstalls) {
    const PathCase& c = GetParam();
    const std::string problem = UpdaterPathProblem(c.path, c.directory, 1203);
    if (c.problem == nullptr) {
        EXPECT_EQ(problem, "");
    } else {
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UpdaterPathTest,
    testing::Values(PathCase{"plain", "release/readme.txt", false, nullptr},
                    PathCase{"utf8", "donn\xC3\xA9" "es/\xE7\xA9\xBA/\xC3\xBC.txt", false, nullptr},
                    PathCase{"revision_inside_a_name", "maps/x1203/1203.txt", false, nullptr},
                    PathCase{"no_extension", "release/bin/game", false, nullptr},
                    PathCase{"folder_with_a_dot", "v1.2/notes", false, nullptr},
                    PathCase{"empty_folder", "saves/slot 1", true, nullptr},
                    PathCase{"blanks_and_capitals", "Data/My Maps/Big Map.MAP", false, nullptr},
                    PathCase{"folder_named_like_the_revision", "maps/1203/m.txt", false, "archive folder"},
                    // "1203/1203/m.txt" loses its last "1203": the right one.
                    PathCase{"top_folder_named_like_the_revision", "1203/m.txt", false, nullptr},
                    PathCase{"file_named_like_the_revision", "data/1203", false, "archive folder"},
                    PathCase{"empty_folder_named_like_the_revision", "saves/1203", true, "archive folder"},
                    PathCase{"backslash", "data\\x.txt", false, "backslash"},
                    PathCase{"not_utf8", "\xFF\xFE.txt", false, "not UTF-8"},
                    PathCase{"staging_backup", "save/game.backup", false, "staging"},
                    PathCase{"staging_any_case", "x.SOURCE.txt", false, "\".source\""},
                    PathCase{"staging_copying", "a.copying", false, "staging"},
                    PathCase{"drive_letter", "C:x.txt", false, "refuses"}),
    testing_support::CaseName());

TEST(MergedAsPack, AnyPathHoldingPkqInAnyLetterCase) {
    EXPECT_TRUE(MergedAsPack("release/data.pkq"));
    EXPECT_TRUE(MergedAsPack("RELEASE/DATA.PKQ"));
    EXPECT_TRUE(MergedAsPack("release/data.pkq.bak"));
    EXPECT_TRUE(MergedAsPack("old.pkq/readme.txt"));
    EXPECT_FALSE(MergedAsPack("release/readme.txt"));
    EXPECT_FALSE(MergedAsPack("release/pkq.txt"));
}

// ---- the plan ----

class PublishPlanTest : public testing::Test {
protected:
    PublishPlan Plan(const GameTree& oldTree, const GameTree& newTree) {
        e2e::WriteTree(old_.Path(), oldTree);
        e2e::WriteTree(new_.Path(), newTree);
        ProgressLine silent(false);
        return PlanRevision(old_.Path(), new_.Path(), 1203, silent);
    }
    // The failure of planning, or "" when it succeeds.
    std::string PlanFailure(const GameTree& oldTree, const GameTree& newTree) {
        try {
            Plan(oldTree, newTree);
            return "";
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }

    TempDir old_;
    TempDir new_;
};

GameTree RichOld() {
    GameTree tree;
    tree.files = {{"readme.txt", "1.0"}, {"bin/game.dll", "old code"}, {"data/same.bin", "same"},
                  {"data/gone.txt", "gone"}, {"data/\xED\x95\x9C.txt", "hangul 1"}};
    tree.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/b.txt", "b1"}, {"maps/c.txt", "c1"},
                                      {"maps/old.txt", "old"}};
    tree.packs["release/same.pkq"] = {{"x.txt", "x"}};
    return tree;
}

TEST_F(PublishPlanTest, SortsEveryPathIntoWhatShipsAndWhatInstallationsKeep) {
    GameTree newTree = RichOld();
    newTree.files.erase("data/gone.txt");
    newTree.files["bin/game.dll"] = "new code";
    newTree.files["data/\xED\x95\x9C.txt"] = "hangul 2";
    newTree.files["data/new/deep/added.txt"] = "added";
    newTree.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/b.txt", "b2"}, {"maps/d.txt", "d"},
                                         {"maps/c.txt", "c1"}};
    newTree.packs["release/new.pkq"] = {{"n.txt", "n"}};
    fs::create_directories(new_ / "saves/slot 1");
    const PublishPlan plan = Plan(RichOld(), newTree);

    EXPECT_EQ(plan.addedFiles, (Names{"data/new/deep/added.txt", "release/new.pkq"}));
    EXPECT_EQ(plan.changedFiles, (Names{"bin/game.dll", "data/\xED\x95\x9C.txt"}));
    EXPECT_EQ(plan.addedDirectories, Names{"saves/slot 1"});
    EXPECT_EQ(plan.removedFiles, Names{"data/gone.txt"});
    EXPECT_EQ(plan.unchangedFiles, 3u);  // readme.txt, data/same.bin, release/same.pkq
    ASSERT_EQ(plan.changedPacks.size(), 1u);
    const PackDifference& pack = plan.changedPacks[0].difference;
    EXPECT_EQ(plan.changedPacks[0].path, "release/data.pkq");
    EXPECT_EQ(pack.entries, (std::vector<int>{1, 2}));  // b changed, d new, in NEW's order
    EXPECT_EQ(pack.added, 1);
    EXPECT_EQ(pack.changed, 1);
    EXPECT_EQ(pack.unchanged, 2);
    EXPECT_EQ(pack.removed, Names{"maps/old.txt"});
    ASSERT_EQ(plan.packsWithRemovals.size(), 1u);
    EXPECT_TRUE(plan.respelled.empty());
    EXPECT_FALSE(plan.ShipsNothing());
}

TEST_F(PublishPlanTest, PacksAreComparedByEntriesNotByTheirBytes) {
    GameTree oldTree;
    oldTree.packs["data.pkq"] = {{"a.txt", "a"}, {"b.txt", "b"}, {"gone.txt", "g"}};
    GameTree newTree;
    // Other order and other compression: other bytes, the same entries but one.
    newTree.packs["data.pkq"] = {{"b.txt", "b", false, 0}, {"a.txt", "a"}};
    const PublishPlan plan = Plan(oldTree, newTree);
    EXPECT_TRUE(plan.ShipsNothing());
    EXPECT_EQ(plan.unchangedFiles, 1u);
    ASSERT_EQ(plan.packsWithRemovals.size(), 1u);
    EXPECT_EQ(plan.packsWithRemovals[0].difference.removed, Names{"gone.txt"});
}

TEST_F(PublishPlanTest, APathInOtherLetterCaseLandsOnTheInstalledFile) {
    GameTree oldTree;
    oldTree.files = {{"Data/Map.txt", "1"}};
    GameTree newTree;
    newTree.files = {{"data/map.txt", "2"}, {"data/new.txt", "3"}};
    const PublishPlan plan = Plan(oldTree, newTree);
    EXPECT_EQ(plan.changedFiles, Names{"data/map.txt"});
    EXPECT_EQ(plan.addedFiles, Names{"data/new.txt"});
    EXPECT_EQ(plan.respelled, (Names{"data/map.txt (installed as Data/Map.txt)", "data/new.txt (installed as Data/new.txt)"}));
    EXPECT_TRUE(plan.removedFiles.empty());
}

struct ProblemCase {
    const char* name;
    GameTree oldTree;
    GameTree newTree;
    std::vector<std::string> texts;  // each must appear in the failure
};

std::ostream& operator<<(std::ostream& out, const ProblemCase& c) { return out << c.name; }

class PublishProblemTest : public PublishPlanTest, public testing::WithParamInterface<ProblemCase> {};

TEST_P(PublishProblemTest, RefusesWithEveryPathAndItsReason) {
    const std::string failure = PlanFailure(GetParam().oldTree, GetParam().newTree);
    ASSERT_NE(failure, "");
    for (const std::string& text : GetParam().texts) EXPECT_NE(failure.find(text), std::string::npos) << failure;
}

GameTree Files(std::map<std::string, std::string> files) {
    GameTree tree;
    tree.files = std::move(files);
    return tree;
}

GameTree Pack(const std::string& path, std::vector<PackItem> items) {
    GameTree tree;
    tree.packs[path] = std::move(items);
    return tree;
}

INSTANTIATE_TEST_SUITE_P(
    Problems, PublishProblemTest,
    testing::Values(
        ProblemCase{"file_over_a_folder", Files({{"a/b.txt", "1"}}), Files({{"a/b.txt", "1"}, {"A", "file"}}),
                    {"A: is a folder in OLD"}},
        ProblemCase{"folder_over_a_file", Files({{"a", "file"}}), Files({{"a/b.txt", "1"}}),
                    {"a/b.txt: needs the folder a, which is a file in OLD"}},
        ProblemCase{"two_names_one_file", Files({}), Files({{"Read.me", "1"}, {"read.me", "2"}}),
                    {"Read.me and read.me", "letter case"}},
        ProblemCase{"every_problem_at_once", Files({}),
                    Files({{"maps/1203/m.txt", "1"}, {"x.backup", "2"}, {"fine.txt", "3"}}),
                    {"NEW holds 2 paths the updater cannot install as they are", "maps/1203/m.txt: a folder named 1203", "x.backup: its name holds \".backup\""}},
        ProblemCase{"pack_names_in_two_letter_cases", Pack("data.pkq", {{"map.txt", "1"}}),
                    Pack("data.pkq", {{"Map.txt", "2"}, {"map.txt", "1"}}), {"data.pkq: the pack holds", "letter case"}}),
    testing_support::CaseName());

TEST_F(PublishPlanTest, AChangedPkqThatIsNoPackIsRefused) {
    // The updater would merge it as a pack and fail on the players' machines.
    const std::string failure = PlanFailure(Files({{"notes.pkq.txt", "1"}}), Files({{"notes.pkq.txt", "2"}}));
    EXPECT_NE(failure.find("notes.pkq.txt"), std::string::npos) << failure;
    EXPECT_NE(failure.find("cannot be compared as a pack"), std::string::npos) << failure;
}

}  // namespace
