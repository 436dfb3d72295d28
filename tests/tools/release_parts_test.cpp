// The release workflow's parts: the digest of a game tree, the record of published trees, the
// names of patch files in a server directory, and counts in messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "tests/archive/archive_fixtures.h"
#include "tests/e2e/game_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "rules/counted.h"
#include "tools/published_trees.h"
#include "tools/tree_digest.h"

namespace {

namespace fs = std::filesystem;
using e2e::GameTree;
using e2e::PackItem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

// ---- the digest of a tree ----

GameTree DigestBase() {
    GameTree tree;
    tree.files = {{"readme.txt", "1.0"},
                  {"Data/Maps/m1.map", archive_testing::SampleData(20000, 3, true)},
                  {"notes.pkq.txt", "not a pack, though its name holds .pkq"}};
    tree.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/B.txt", "b1"}, {"sounds/", "", true}};
    return tree;
}

struct DigestCase {
    const char* name;
    std::function<void(GameTree&)> change;
    bool same;  // the publisher finds the trees the same
};

std::ostream& operator<<(std::ostream& out, const DigestCase& c) { return out << c.name; }

class TreeDigestTest : public testing::TestWithParam<DigestCase> {};

TEST_P(TreeDigestTest, AgreesExactlyWhenThePublisherFindsTheTreesTheSame) {
    const DigestCase& c = GetParam();
    TempDir trees;
    GameTree changed = DigestBase();
    c.change(changed);
    e2e::WriteTree(trees / "base", DigestBase());
    e2e::WriteTree(trees / "changed", changed);
    ProgressLine quiet(false);
    const std::string base = TreeDigest(trees / "base", "base", quiet);
    const std::string other = TreeDigest(trees / "changed", "changed", quiet);
    EXPECT_EQ(base.size(), 64u);
    EXPECT_EQ(base == other, c.same) << base << " " << other;
}

void RenameKey(std::map<std::string, std::string>& files, const std::string& from, const std::string& to) {
    auto node = files.extract(from);
    node.key() = to;
    files.insert(std::move(node));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, TreeDigestTest,
    testing::Values(
        DigestCase{"identical", [](GameTree&) {}, true},
        DigestCase{"path_in_other_letter_case", [](GameTree& game) { RenameKey(game.files, "Data/Maps/m1.map", "data/maps/M1.MAP"); }, true},
        DigestCase{"pack_entries_reordered_and_stored",
                   [](GameTree& game) {
                       game.packs["release/data.pkq"] = {{"maps/B.txt", "b1", false, 0}, {"maps/a.txt", "a1", false, 0}};
                   },
                   true},
        DigestCase{"pack_entry_in_other_letter_case",
                   [](GameTree& game) { game.packs["release/data.pkq"][0].name = "MAPS/A.TXT"; }, true},
        DigestCase{"pack_entry_given_twice_the_last_counting",
                   [](GameTree& game) { game.packs["release/data.pkq"].insert(game.packs["release/data.pkq"].begin(), {"maps/a.txt", "older"}); },
                   true},
        DigestCase{"file_changed", [](GameTree& game) { game.files["readme.txt"] = "1.1"; }, false},
        DigestCase{"file_added", [](GameTree& game) { game.files["new.txt"] = ""; }, false},
        DigestCase{"file_removed", [](GameTree& game) { game.files.erase("readme.txt"); }, false},
        DigestCase{"file_moved", [](GameTree& game) { RenameKey(game.files, "readme.txt", "doc/readme.txt"); }, false},
        DigestCase{"non_pack_holding_pkq_changed", [](GameTree& game) { game.files["notes.pkq.txt"] += "!"; }, false},
        DigestCase{"pack_entry_changed", [](GameTree& game) { game.packs["release/data.pkq"][1].data = "b2"; }, false},
        DigestCase{"pack_entry_added", [](GameTree& game) { game.packs["release/data.pkq"].push_back({"maps/c.txt", ""}); }, false},
        DigestCase{"pack_entry_renamed", [](GameTree& game) { game.packs["release/data.pkq"][0].name = "maps/a2.txt"; }, false},
        DigestCase{"pack_entry_moved_to_a_file",
                   [](GameTree& game) {
                       game.packs["release/data.pkq"].erase(game.packs["release/data.pkq"].begin());
                       game.files["release/data.pkq.a"] = "a1";
                   },
                   false}),
    testing_support::CaseName());

TEST(TreeDigest, AnEmptyFolderTakesNoPart) {
    TempDir trees;
    e2e::WriteTree(trees / "a", DigestBase());
    e2e::WriteTree(trees / "b", DigestBase());
    fs::create_directories(trees / "b/saves/slots");
    ProgressLine quiet(false);
    EXPECT_EQ(TreeDigest(trees / "a", "a", quiet), TreeDigest(trees / "b", "b", quiet));
}

// ---- the record of published trees ----

const std::string kDigestA(64, 'a');
const std::string kDigestB = std::string(63, '0') + "f";

struct RecordCase {
    const char* name;
    std::string content;
    PublishedTrees trees;  // when it reads
    const char* failure;   // a text of the failure, or nullptr
};

std::ostream& operator<<(std::ostream& out, const RecordCase& c) { return out << c.name; }

class PublishedTreesReadTest : public testing::TestWithParam<RecordCase> {};

TEST_P(PublishedTreesReadTest, ReadsOurLinesAndNamesAnyOther) {
    const RecordCase& c = GetParam();
    TempDir server;
    server.Write(kPublishedTreesName, c.content);
    if (c.failure == nullptr) {
        EXPECT_EQ(ReadPublishedTrees(server.Path()), c.trees);
        return;
    }
    try {
        ReadPublishedTrees(server.Path());
        FAIL() << "accepted";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find(c.failure), std::string::npos) << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, PublishedTreesReadTest,
    testing::Values(RecordCase{"empty", "", {}, nullptr},
                    RecordCase{"two_revisions", "103 " + kDigestA + "\n104 " + kDigestB + "\n", {{103, kDigestA}, {104, kDigestB}}, nullptr},
                    RecordCase{"crlf_and_no_last_line_feed", "103 " + kDigestA + "\r\n104 " + kDigestB, {{103, kDigestA}, {104, kDigestB}}, nullptr},
                    RecordCase{"the_later_line_wins", "103 " + kDigestA + "\n103 " + kDigestB + "\n", {{103, kDigestB}}, nullptr},
                    RecordCase{"upper_case_digest", "103 " + std::string(64, 'A') + "\n", {}, "line 1"},
                    RecordCase{"short_digest", "103 " + kDigestA.substr(1) + "\n", {}, "line 1"},
                    RecordCase{"revision_zero", "0 " + kDigestA + "\n", {}, "line 1"},
                    RecordCase{"leading_zero", "0103 " + kDigestA + "\n", {}, "line 1"},
                    RecordCase{"no_revision", " " + kDigestA + "\n", {}, "line 1"},
                    RecordCase{"two_blanks", "103  " + kDigestA + "\n", {}, "line 1"},
                    RecordCase{"empty_line", "103 " + kDigestA + "\n\n", {}, "line 2 ('')"},
                    RecordCase{"revision_past_32_bits", "4294967296 " + kDigestA + "\n", {}, "line 1"}),
    testing_support::CaseName());

TEST(PublishedTrees, AMissingRecordIsEmpty) {
    TempDir server;
    EXPECT_TRUE(ReadPublishedTrees(server.Path()).empty());
}

TEST(PublishedTrees, ARecordPast16MiBIsRefusedUnread) {
    TempDir server;
    fs::resize_file(server.Write(kPublishedTreesName, ""), (16u << 20) + 1);
    EXPECT_THROW(ReadPublishedTrees(server.Path()), std::exception);
}

TEST(PublishedTrees, RecordingReplacesTheRevisionsLineAndKeepsTheOthers) {
    TempDir server;
    RecordPublishedTree(server.Path(), 104, kDigestA);
    RecordPublishedTree(server.Path(), 103, kDigestA);
    RecordPublishedTree(server.Path(), 104, kDigestB);
    EXPECT_EQ(ReadFileBytes(server / kPublishedTreesName), "103 " + kDigestA + "\n104 " + kDigestB + "\n");
    int files = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(server.Path())) ++files;
    EXPECT_EQ(files, 1);  // no temporary file left
}

// ---- counts ----

struct CountCase {
    const char* name;
    std::uint64_t count;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const CountCase& c) { return out << c.name; }

class CountedTest : public testing::TestWithParam<CountCase> {};

TEST_P(CountedTest, TakesThePluralExceptForOne) { EXPECT_EQ(Counted(GetParam().count, "entry", "entries"), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Counts, CountedTest,
                         testing::Values(CountCase{"none", 0, "0 entries"}, CountCase{"one", 1, "1 entry"},
                                         CountCase{"two", 2, "2 entries"}, CountCase{"eleven", 11, "11 entries"},
                                         CountCase{"past_32_bits", 4294967297ull, "4294967297 entries"}),
                         testing_support::CaseName());

}  // namespace
