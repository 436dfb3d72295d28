// Published revisions bring installations to the new tree: for random game trees (nested folders,
// UTF-8 names, two packs whose entries are added, changed, kept and removed, new packs, archives
// split into volumes), patchtool publish writes a chain of revisions into a directory served by
// nginx, and the headless updater brings an installation of the first tree to the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tests/archive/archive_fixtures.h"
#include "tests/e2e/update_session.h"
#include "tests/tools/patchtool_run.h"

namespace {

namespace fs = std::filesystem;
using e2e::GameTree;
using e2e::PackItem;
using testing_support::ReadFileBytes;
using tool_testing::Quoted;

constexpr int kFirstRevision = 1201;

// Name stems: ASCII in both letter cases, blanks, dots, and UTF-8 of several scripts.
const std::vector<std::string> kStems = {
    "map",           "Texture",           "donn\xC3\xA9" "es",        "\xED\x95\x9C\xEA\xB8\x80",
    "\xE6\x97\xA5\xE6\x9C\xAC", "\xC3\x9Cn\xC3\xAF" "code", "with space", "v1.2",
    "Sound FX",      "stra\xC3\x9F" "e", "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC", "save"};
const std::vector<std::string> kExtensions = {".txt", ".bin", ".dat", ".MAP", ""};

// Draws random trees and their next versions. Every name carries a number of its own, so no two
// names ever differ only in letter case and none is a bare revision number.
class TreeDrawer {
public:
    explicit TreeDrawer(unsigned seed) : rng_(seed) {}

    GameTree FirstTree() {
        GameTree tree;
        const int files = Between(40, 70);
        for (int i = 0; i < files; ++i) tree.files[NewFilePath()] = Content();
        tree.packs["release/data.pkq"] = PackItems(Between(10, 25));
        tree.packs[Folder() + "sound_" + std::to_string(++counter_) + ".pkq"] = PackItems(Between(8, 20));
        return tree;
    }

    GameTree Next(const GameTree& previous) {
        GameTree next;
        for (const auto& [path, bytes] : previous.files) {
            const int roll = Between(0, 99);
            if (roll < 10) continue;                       // removed
            next.files[path] = roll < 25 ? Content() : bytes;  // changed or kept
        }
        const int added = Between(5, 12);
        for (int i = 0; i < added; ++i) next.files[NewFilePath()] = Content();
        // Enough new data that a revision outgrows a 64 KiB volume.
        next.files[NewFilePath()] = archive_testing::SampleData(static_cast<std::size_t>(Between(70, 150)) << 10, Seed(), false);
        for (const auto& [path, items] : previous.packs) next.packs[path] = NextPackItems(items);
        if (Between(0, 2) == 0) next.packs[Folder() + "extra_" + std::to_string(++counter_) + ".pkq"] = PackItems(Between(2, 6));
        return next;
    }

private:
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    unsigned Seed() { return static_cast<unsigned>(rng_()); }
    template <typename T>
    const T& Pick(const std::vector<T>& from) { return from[static_cast<std::size_t>(Between(0, static_cast<int>(from.size()) - 1))]; }

    std::string Name(const std::string& extension) { return Pick(kStems) + "_" + std::to_string(++counter_) + extension; }

    // An existing folder, or a new one below one (at most four deep); "" is the root.
    std::string Folder() {
        if (folders_.empty() || Between(0, 3) == 0) {
            const std::string parent = folders_.empty() ? "" : Pick(folders_);
            if (std::count(parent.begin(), parent.end(), '/') < 4) {
                folders_.push_back(parent + Name("") + "/");
                return folders_.back();
            }
        }
        return Between(0, 5) == 0 ? "" : Pick(folders_);
    }

    std::string NewFilePath() { return Folder() + Name(Pick(kExtensions)); }

    std::string Content() {
        const int kind = Between(0, 9);
        if (kind == 0) return "";
        if (kind < 6) return archive_testing::SampleData(static_cast<std::size_t>(Between(1, 3000)), Seed(), true);
        return archive_testing::SampleData(static_cast<std::size_t>(Between(1, 20)) << 10, Seed(), false);
    }

    PackItem NewPackItem() {
        const std::string folder = Between(0, 1) == 0 ? "" : Pick(kStems) + "/";
        return {folder + Name(Pick(kExtensions)), Content(), false, Between(0, 4) == 0 ? 0 : -1};
    }

    std::vector<PackItem> PackItems(int count) {
        std::vector<PackItem> items;
        for (int i = 0; i < count; ++i) items.push_back(NewPackItem());
        return items;
    }

    std::vector<PackItem> NextPackItems(const std::vector<PackItem>& previous) {
        std::vector<PackItem> items;
        for (PackItem item : previous) {
            const int roll = Between(0, 99);
            if (roll < 15) continue;  // removed
            if (roll < 35) item.data = Content() + "changed";
            items.push_back(item);
        }
        const int added = Between(1, 5);
        for (int i = 0; i < added; ++i) items.push_back(NewPackItem());
        return items;
    }

    std::mt19937 rng_;
    int counter_ = 0;
    std::vector<std::string> folders_;
};

// The installation after an update from previous to next: next's files written, next's packs
// merged into the installed ones (entries of the same name replaced, others appended), and what
// previous had and next lacks kept, since the updater deletes nothing.
void ApplyUpdate(GameTree& installed, const GameTree& next) {
    for (const auto& [path, bytes] : next.files) installed.files[path] = bytes;
    for (const auto& [path, items] : next.packs) {
        auto& packed = installed.packs[path];
        for (const PackItem& item : items) {
            std::erase_if(packed, [&](const PackItem& old) { return old.name == item.name; });
            packed.push_back(item);
        }
    }
}

// What previous has and next lacks: files, and pack entries as "pack: entry".
std::vector<std::string> Removals(const GameTree& previous, const GameTree& next) {
    std::vector<std::string> removed;
    for (const auto& [path, bytes] : previous.files) {
        if (!next.files.contains(path)) removed.push_back(path);
    }
    for (const auto& [path, items] : previous.packs) {
        for (const PackItem& item : items) {
            const auto& now = next.packs.at(path);
            if (std::none_of(now.begin(), now.end(), [&](const PackItem& kept) { return kept.name == item.name; })) {
                removed.push_back(item.name);
            }
        }
    }
    return removed;
}

class PublishPropertyTest : public e2e::UpdateSessionTest, public testing::WithParamInterface<unsigned> {
protected:
    // Publishes previous -> next as `revision` into the served patch folder; returns how many
    // patch files it wrote.
    int Publish(const GameTree& previous, const GameTree& next, int revision, const std::string& options) {
        const fs::path oldTree = trees_ / ("old" + std::to_string(revision));
        const fs::path newTree = trees_ / ("new" + std::to_string(revision));
        e2e::WriteTree(oldTree, previous);
        e2e::WriteTree(newTree, next);
        const auto run = tool_testing::RunPatchtool(
            treesDir_, "publish --old " + Quoted(oldTree.string()) + " --new " + Quoted(newTree.string()) + " --revision " +
                        std::to_string(revision) + " --server " + Quoted((site_ / "patch").string()) + " " + options);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        // Every file and pack entry the updater will keep is named in the warning.
        for (const std::string& name : Removals(previous, next)) {
            EXPECT_NE(run.errors.find("  " + name + "\n"), std::string::npos) << name << " is not in:\n" << run.errors;
        }
        int files = 1;
        while (fs::exists(site_ / "patch" / (std::to_string(revision) + ".z" + (files < 10 ? "0" : "") + std::to_string(files)))) {
            ++files;
        }
        if (files > 1) {
            EXPECT_EQ(archive_testing::RunIn(site_ / "patch", "7z t " + std::to_string(revision) + ".zip"), 0);
        }
        return files;
    }

    // Runs the updater to its end; the installation must then be `expected` with the revision
    // and the server's lists.
    void UpdateAndCompare(GameTree expected, int revision) {
        int exitCode = -1;
        const auto events = RunToEnd({}, "", exitCode);
        EXPECT_EQ(exitCode, 0) << Tail(events);
        EXPECT_TRUE(e2e::EventsOf(events, "box").empty()) << Tail(events);
        expected.files["updater.revision.txt"] = std::to_string(revision);
        for (const char* list : {"revisions_v2.txt", "prepare_revision_v2.txt"}) {
            expected.files[list] = ReadFileBytes(site_ / "patch" / list);
        }
        EXPECT_EQ(e2e::TreeDifferences(e2e::SortedPacks(expected), e2e::SortedPacks(e2e::ReadTree(install_.Path()))), "");
        EXPECT_EQ(e2e::StagingFiles(install_.Path()), std::vector<std::string>{});
    }

    testing_support::TempDir treesDir_;
    const fs::path& trees_ = treesDir_.Path();
};

TEST_P(PublishPropertyTest, UpdatedInstallationEqualsTheNewTree) {
    TreeDrawer draw(GetParam());
    std::vector<GameTree> trees = {draw.FirstTree()};
    for (int i = 0; i < 3; ++i) trees.push_back(draw.Next(trees.back()));
    fs::create_directories(site_ / "patch");
    StartServer();
    Install(trees[0]);
    GameTree expected = installed_;

    // One revision, split, applied alone.
    const int split = Publish(trees[0], trees[1], kFirstRevision, "--volume-size 64k");
    EXPECT_GE(split, 3);
    ApplyUpdate(expected, trees[1]);
    UpdateAndCompare(expected, kFirstRevision);

    // Two more, one whole and one split, applied in one run.
    EXPECT_EQ(Publish(trees[1], trees[2], kFirstRevision + 1, ""), 1);
    EXPECT_GE(Publish(trees[2], trees[3], kFirstRevision + 2, "--volume-size 64k"), 3);
    ApplyUpdate(expected, trees[2]);
    ApplyUpdate(expected, trees[3]);
    UpdateAndCompare(expected, kFirstRevision + 2);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PublishPropertyTest, testing::Range(1u, 9u),
                         [](const testing::TestParamInfo<unsigned>& row) { return "seed_" + std::to_string(row.param); });

}  // namespace
