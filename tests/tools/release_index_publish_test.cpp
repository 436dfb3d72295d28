// The release index patchtool publish writes: a base release and the revisions over it, the
// holders carried from one index to the next, the patch records, and the index in the signed
// release manifest.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "rules/release_index.h"
#include "signing/file_digest.h"
#include "signing/release_manifest.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/e2e/game_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/patchtool_run.h"

namespace {

namespace fs = std::filesystem;
using archive_testing::Crc32;
using archive_testing::SampleData;
using e2e::GameTree;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using tool_testing::Quoted;
using tool_testing::RunPatchtool;
using tool_testing::ToolRun;

GameTree BaseGame() {
    GameTree tree;
    tree.files = {{"readme.txt", "1.0"}, {"bin/game.dll", SampleData(20000, 1, false)},
                  {"data/gone.txt", "gone"}, {"data/with space.txt", "spaced"}};
    tree.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/b.txt", "b1"}};
    return tree;
}

// The tree's records, by path: "size sha256 holder" for files, "size crc holder" for entries.
std::map<std::string, std::string> Records(const update::ReleaseIndex& index) {
    std::map<std::string, std::string> records;
    for (const auto& file : index.files) {
        records[file.path] = std::to_string(file.size) + " " + file.sha256 + " " + std::to_string(file.holder);
    }
    for (const auto& pack : index.packs) {
        for (const auto& entry : pack.entries) {
            records[pack.path + ":" + entry.name] =
                std::to_string(entry.size) + " " + std::to_string(entry.crc32) + " " + std::to_string(entry.holder);
        }
    }
    return records;
}

// What the index must say of `tree`, each content held by holders[path] (default `holder`).
std::map<std::string, std::string> Expected(const fs::path& root, const GameTree& tree, std::uint32_t holder,
                                            const std::map<std::string, std::uint32_t>& holders = {}) {
    const auto holderOf = [&](const std::string& key) {
        const auto found = holders.find(key);
        return std::to_string(found == holders.end() ? holder : found->second);
    };
    std::map<std::string, std::string> records;
    for (const auto& [path, data] : tree.files) {
        records[path] = std::to_string(data.size()) + " " + signing::DigestFile((root / path).string()).sha256 + " " +
                        holderOf(path);
    }
    for (const auto& [path, items] : tree.packs) {
        for (const auto& item : items) {
            const std::string key = path + ":" + item.name;
            records[key] = std::to_string(item.data.size()) + " " + std::to_string(Crc32(item.data)) + " " + holderOf(key);
        }
    }
    return records;
}

class ReleaseIndexPublishTest : public testing::Test {
protected:
    fs::path Tree(int revision, const GameTree& tree) {
        const fs::path root = trees_ / std::to_string(revision);
        e2e::WriteTree(root, tree);
        return root;
    }
    ToolRun PublishBase(const fs::path& tree, int revision, const std::string& options = "") {
        return RunPatchtool(work_, "publish --base --new " + Quoted(tree.string()) + " --revision " +
                                       std::to_string(revision) + " --server " + Quoted(server_.Path().string()) + " " +
                                       options);
    }
    ToolRun Publish(const fs::path& oldTree, const fs::path& newTree, int revision, const std::string& options = "") {
        return RunPatchtool(work_, "publish --old " + Quoted(oldTree.string()) + " --new " + Quoted(newTree.string()) +
                                       " --revision " + std::to_string(revision) + " --server " +
                                       Quoted(server_.Path().string()) + " " + options);
    }
    update::ReleaseIndex Index(int revision) const {
        return update::ParseReleaseIndex(ReadFileBytes(server_ / (std::to_string(revision) + ".index")));
    }
    std::uint64_t Size(const std::string& name) const { return fs::file_size(server_ / name); }

    TempDir trees_;
    TempDir server_;
    TempDir work_;
};

TEST_F(ReleaseIndexPublishTest, ABaseHoldsTheWholeTreeAndListsEveryFile) {
    const fs::path base = Tree(1200, BaseGame());
    const ToolRun run = PublishBase(base, 1200);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadFileBytes(server_ / "revisions_v2.txt"), "1200.zip\n");

    const update::ReleaseIndex index = Index(1200);
    EXPECT_EQ(index.revision, 1200u);
    EXPECT_EQ(Records(index), Expected(base, BaseGame(), 1200));
    ASSERT_EQ(index.patchFiles.size(), 1u);
    EXPECT_EQ(index.patchFiles[0].name, "1200.zip");
    EXPECT_EQ(index.patchFiles[0].size, Size("1200.zip"));
    ASSERT_EQ(index.packs.size(), 1u);
    EXPECT_EQ(index.packs[0].size, fs::file_size(base / "release/data.pkq"));

    // Every file and the pack are in the archive, under the base's folder.
    const fs::path listing = work_ / "names.txt";
    ASSERT_EQ(testing_support::RunShell("unzip -Z1 " + Quoted((server_ / "1200.zip").string()) + " > " +
                                        Quoted(listing.string())),
              0);
    const std::string names = ReadFileBytes(listing);
    for (const char* path : {"1200/readme.txt", "1200/bin/game.dll", "1200/data/with space.txt", "1200/release/data.pkq"}) {
        EXPECT_NE(names.find(path), std::string::npos) << path << " in\n" << names;
    }
}

TEST_F(ReleaseIndexPublishTest, ARevisionOverTheBaseCarriesTheHoldersOfWhatItKeeps) {
    const fs::path base = Tree(1200, BaseGame());
    ASSERT_EQ(PublishBase(base, 1200).exitCode, 0);
    GameTree next = BaseGame();
    next.files.erase("data/gone.txt");
    next.files["readme.txt"] = "1.1";
    next.files["new/added.txt"] = "added";
    next.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/b.txt", "b2"}, {"maps/c.txt", "c"}};
    next.packs["release/extra.pkq"] = {{"x.txt", "x"}};
    const fs::path tree1201 = Tree(1201, next);
    const ToolRun run = Publish(base, tree1201, 1201, "--volume-size 64k");
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const update::ReleaseIndex index = Index(1201);
    // What 1201 ships it holds; the rest stays with the base; data/gone.txt is not listed.
    EXPECT_EQ(Records(index), Expected(tree1201, next, 1201,
                                       {{"bin/game.dll", 1200}, {"data/with space.txt", 1200},
                                        {"release/data.pkq:maps/a.txt", 1200}}));
    std::vector<std::string> names;
    for (const auto& patch : index.patchFiles) {
        names.push_back(patch.name);
        EXPECT_EQ(patch.size, Size(patch.name)) << patch.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1200.zip", "1201.zip"}));

    // A third revision carries the holders on again, the one it changes back to itself.
    GameTree third = next;
    third.files["bin/game.dll"] = "patched";
    const fs::path tree1202 = Tree(1202, third);
    ASSERT_EQ(Publish(tree1201, tree1202, 1202).exitCode, 0);
    EXPECT_EQ(Records(Index(1202)), Expected(tree1202, third, 1201,
                                             {{"bin/game.dll", 1202}, {"data/with space.txt", 1200},
                                              {"release/data.pkq:maps/a.txt", 1200}}));
}

TEST_F(ReleaseIndexPublishTest, WithoutAnEarlierIndexWhatARevisionKeepsIsHeldByNone) {
    // The first revision of a server published over an installed tree, not over a base.
    const fs::path installed = Tree(1200, BaseGame());
    GameTree next = BaseGame();
    next.files["readme.txt"] = "1.1";
    const fs::path tree1201 = Tree(1201, next);
    ASSERT_EQ(Publish(installed, tree1201, 1201).exitCode, 0);
    EXPECT_EQ(Records(Index(1201)), Expected(tree1201, next, 0, {{"readme.txt", 1201}}));
}

TEST_F(ReleaseIndexPublishTest, ABaseIsRefusedOverListedRevisionsAndWithOld) {
    const fs::path base = Tree(1200, BaseGame());
    ASSERT_EQ(PublishBase(base, 1200).exitCode, 0);
    const fs::path again = Tree(1201, GameTree{{{"other.txt", "x"}}, {}});
    const ToolRun refused = PublishBase(again, 1201, "--force");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errors.find("lists revision 1200 already"), std::string::npos) << refused.errors;
    EXPECT_FALSE(fs::exists(server_ / "1201.zip"));
    EXPECT_FALSE(fs::exists(server_ / "1201.index"));

    const ToolRun usage = RunPatchtool(work_, "publish --base --old o --new n --revision 1 --server s");
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.errors.find("--base takes no --old"), std::string::npos) << usage.errors;
}

TEST_F(ReleaseIndexPublishTest, ASignedReleaseCoversEveryIndex) {
    const ToolRun keys = RunPatchtool(work_, "keygen --public-key " + Quoted((work_ / "k.pub").string()) +
                                                 " --secret-key " + Quoted((work_ / "k.sec").string()));
    ASSERT_EQ(keys.exitCode, 0) << keys.errors;
    const fs::path base = Tree(1200, BaseGame());
    const std::string sign = "--sign " + Quoted((work_ / "k.sec").string());
    ASSERT_EQ(PublishBase(base, 1200, sign).exitCode, 0);
    GameTree next = BaseGame();
    next.files["readme.txt"] = "1.1";
    ASSERT_EQ(Publish(base, Tree(1201, next), 1201, sign + " --prepare").exitCode, 0);

    const signing::ReleaseManifest manifest =
        signing::ParseReleaseManifest(ReadFileBytes(server_ / "release.manifest"));
    for (const char* name : {"1200.index", "1201.index"}) {
        const signing::ManifestFile* record = manifest.Find(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->sha256, signing::DigestFile((server_ / name).string()).sha256);
    }
    const ToolRun verify = RunPatchtool(work_, "verify --server " + Quoted(server_.Path().string()) +
                                                   " --public-key " + Quoted((work_ / "k.pub").string()));
    EXPECT_EQ(verify.exitCode, 0) << verify.output << verify.errors;
}

}  // namespace
