// updater --verify against nginx: an installation of a published revision checked against its
// release index, for a table of damage each reported by name, and the exit code without an index.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <ostream>
#include <sstream>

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

// The one published revision, 1201: five plain files plus the pack, which the verify box counts as
// six files. The same tree is written both to the tree that is published and to the installation.
GameTree Game() {
    GameTree tree;
    tree.files = {{"release/readme.txt", "1.1"}, {"release/bin/game.dll", SampleData(1500000, 1, false)},
                  {"data/with space.txt", "spaced"}, {"data/maps/m1.map", SampleData(30000, 2, true)},
                  {"data/maps/m2.map", "second"}};
    // maps/b.txt, stored as it is, fills most of the pack.
    tree.packs["release/data.pkq"] = {{"maps/a.txt", "a2"}, {"maps/b.txt", SampleData(5000, 3, false)}};
    return tree;
}

// One row of the damage table: name labels the case, damage changes the installation rooted at the
// given path, and reported lists the expected box lines in the order the index holds them.
struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::vector<std::string> reported;  // "path (reason)", in index order
};

// Lets gtest print a parameter as its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.name; }

class VerifyTest : public e2e::UpdateSessionTest {
protected:
    // Publishes 1201 as a base, then installs the same tree and records revision 1201, so a fresh
    // installation matches 1201.index exactly.
    void SetUp() override {
        e2e::UpdateSessionTest::SetUp();
        // The patch folder is both the publish target and what nginx serves under patch/.
        fs::create_directories(site_ / "patch");
        StartServer();
        const fs::path tree = trees_.Path() / "1201";
        e2e::WriteTree(tree, Game());
        const auto run = tool_testing::RunPatchtool(trees_, "publish --base --new " + Quoted(tree.string()) +
                                                                " --revision 1201 --server " +
                                                                Quoted((site_ / "patch").string()));
        // An ASSERT in SetUp stops the test before any check runs when publishing fails, and
        // prints the tool's errors.
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        // The installation as the base installs it.
        e2e::WriteTree(install_.Path(), Game());
        // The trailing slash matters: index names such as 1201.index are appended straight to this
        // URL.
        testing_support::TestConfig().Set("Revisions", server_->BaseUrl() + "patch/").WriteTo(install_.Path());
        // The recorded revision picks the index that verify fetches; WithoutAnIndexTheCodeSaysSo
        // rewrites it to an unpublished revision.
        install_.Write("updater.revision.txt", "1201");
    }

    // Runs updater --verify; the box's text.
    std::string Verify(int& exitCode) {
        events_ = RunToEnd({"--verify"}, "", exitCode);
        const auto boxes = e2e::EventsOf(events_, "box");
        // With no box at all, the returned text carries the run's tail, so a failed comparison
        // shows what the updater did.
        return boxes.empty() ? "<no box>\n" + Tail(events_) : boxes.back().Text("text");
    }

    // Kept after Verify so tests can inspect the status values of the last run.
    std::vector<testing_support::JsonEvent> events_;

    testing_support::TempDir trees_;
    testing_support::TempDir outside_;
};

TEST_F(VerifyTest, AnIntactInstallationIsClean) {
    int exitCode = -1;
    EXPECT_EQ(Verify(exitCode), "All 6 files of the installation are intact.");
    EXPECT_EQ(exitCode, kExitSuccess);
    // Progress on the run's display: files and megabytes on the status line, the bars at 100.
    const auto statuses = e2e::VarValues(events_, "status");
    // The status line must at some point show every file counted and the megabyte total.
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Verifying '6 of 6 files, 1 of 1 MB'"), statuses.end())
        << Tail(events_);
}

class VerifyDamageTest : public VerifyTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(VerifyDamageTest, NamesExactlyWhatIsDamaged) {
    GetParam().damage(install_.Path());
    // The heading agrees in number: one line gives "1 file is", two give "2 files are".
    std::string expected = std::to_string(GetParam().reported.size()) +
                           (GetParam().reported.size() == 1 ? " file is" : " files are") + " damaged or missing:";
    for (const std::string& line : GetParam().reported) expected += "\n" + line;
    int exitCode = -1;
    EXPECT_EQ(Verify(exitCode), expected);
    EXPECT_EQ(exitCode, kExitDamaged);
    // Each on the status line too.
    const auto statuses = e2e::VarValues(events_, "status");
    for (const std::string& line : GetParam().reported) {
        // The line splits at its first " (", so a path with a plain space still parses. Example:
        // "data/with space.txt (missing)" gives the path "data/with space.txt" and the reason
        // "missing", which drops the " (" and the closing ")". The status becomes "Damaged
        // 'data/with space.txt: missing'".
        const auto open = line.find(" (");
        const std::string status =
            "Damaged '" + line.substr(0, open) + ": " + line.substr(open + 2, line.size() - open - 3) + "'";
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end()) << status << "\n" << Tail(events_);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, VerifyDamageTest,
    testing::Values(
        DamageCase{"truncated", [](const fs::path& i) { fs::resize_file(i / "release/bin/game.dll", 1000); },
                   {"release/bin/game.dll (damaged: 1000 bytes where it has 1500000)"}},
        DamageCase{"byte_flipped", [](const fs::path& i) { e2e::FlipByte(i / "release/bin/game.dll", 1048577); },
                   {"release/bin/game.dll (damaged: its content differs)"}},
        DamageCase{"deleted", [](const fs::path& i) { fs::remove(i / "data/with space.txt"); },
                   {"data/with space.txt (missing)"}},
        DamageCase{"folder_deleted", [](const fs::path& i) { fs::remove_all(i / "data/maps"); },
                   {"data/maps/m1.map (missing)", "data/maps/m2.map (missing)"}},
        DamageCase{"pack_entry_corrupted",
                   [](const fs::path& i) {
                       GameTree pack;
                       // "a9" has the same length as the published "a2", while maps/b.txt is
                       // copied unchanged from Game(). Only maps/a.txt is named, from its entry's
                       // size or CRC.
                       pack.packs["release/data.pkq"] = {{"maps/a.txt", "a9"}, Game().packs["release/data.pkq"][1]};
                       fs::remove(i / "release/data.pkq");
                       e2e::WriteTree(i, pack);
                   },
                   {"release/data.pkq: maps/a.txt (damaged: not the published entry (size or CRC differs))"}},
        DamageCase{"pack_entry_bytes_flipped",
                   [](const fs::path& i) {
                       const fs::path pack = i / "release/data.pkq";
                       // maps/b.txt fills most of the pack, so the middle byte lands in its stored
                       // data. The entry's header still matches the index, but the data fails its
                       // CRC.
                       e2e::FlipByte(pack, static_cast<std::streamoff>(fs::file_size(pack) / 2));
                   },
                   {"release/data.pkq: maps/b.txt (damaged: its data does not read back with its CRC)"}},
        DamageCase{"pack_deleted", [](const fs::path& i) { fs::remove(i / "release/data.pkq"); },
                   {"release/data.pkq (missing)"}},
        DamageCase{"file_replaced_by_a_folder",
                   [](const fs::path& i) {
                       fs::remove(i / "release/readme.txt");
                       // The folder holds a subfolder, so it is not empty.
                       fs::create_directories(i / "release/readme.txt/inside");
                   },
                   {"release/readme.txt (damaged: a folder stands where the file belongs)"}},
        DamageCase{"file_replaced_by_a_link_out",
                   [](const fs::path& i) {
                       // The same bytes, planted outside: a link is never followed out.
                       fs::copy_file(i / "data/maps/m2.map", i.parent_path() / "m2.copy", fs::copy_options::overwrite_existing);
                       fs::remove(i / "data/maps/m2.map");
                       // The link's target has the published bytes, so only the link itself makes
                       // this damage.
                       fs::create_symlink(i.parent_path() / "m2.copy", i / "data/maps/m2.map");
                   },
                   {"data/maps/m2.map (damaged: a link stands where the file belongs)"}}),
    testing_support::CaseName());

// The updater finds paths without letter case, as it installs them.
TEST_F(VerifyTest, AFolderInOtherLetterCaseIsNoDamage) {
    // Only the letter case of the folder changes. The files are still found, and the verify
    // reports nothing.
    fs::rename(install_ / "data/maps", install_ / "data/MAPS");
    int exitCode = -1;
    EXPECT_EQ(Verify(exitCode), "All 6 files of the installation are intact.");
    EXPECT_EQ(exitCode, kExitSuccess);
}

// With a release key, the index must be the signed release's.
TEST_F(VerifyTest, ASignedReleaseVouchesForTheIndex) {
    // Makes a key pair in the trees folder, outside the served site.
    const auto keys = tool_testing::RunPatchtool(trees_, "keygen --public-key " + Quoted((trees_ / "k.pub").string()) +
                                                            " --secret-key " + Quoted((trees_ / "k.sec").string()));
    ASSERT_EQ(keys.exitCode, 0) << keys.errors;
    const std::string sign = "sign --server " + Quoted((site_ / "patch").string()) + " --secret-key " +
                             Quoted((trees_ / "k.sec").string());
    // Signs the published index on the server with the secret key.
    ASSERT_EQ(tool_testing::RunPatchtool(trees_, sign).exitCode, 0);
    // The one-line key is the second line of the .pub file.
    std::istringstream pub(testing_support::ReadFileBytes(trees_ / "k.pub"));
    std::string key;
    std::getline(pub, key);
    // The second getline overwrites the first, so key holds the second line.
    std::getline(pub, key);
    // Rewrites the installation's config with the same Revisions URL plus the public key, so
    // verify checks the index against the signature.
    testing_support::TestConfig()
        .Set("Revisions", server_->BaseUrl() + "patch/")
        .Append("String", "ReleaseKey", key)
        .WriteTo(install_.Path());
    int exitCode = -1;
    EXPECT_EQ(Verify(exitCode), "All 6 files of the installation are intact.");
    EXPECT_EQ(exitCode, kExitSuccess);

    // The index changed on the server after signing is refused, and nothing is checked.
    std::string index = testing_support::ReadFileBytes(site_ / "patch/1201.index");
    // Overwrites the six characters from the first "file " with "file 9", which changes the
    // character after it. The index now differs from what was signed.
    index.replace(index.find("file "), 6, "file 9");
    site_.Write("patch/1201.index", index);
    const std::string text = Verify(exitCode);
    // Refused before any file is checked: the status line never shows "Verifying '".
    EXPECT_EQ(exitCode, kExitNoIndex);
    EXPECT_NE(text.find("1201.index"), std::string::npos) << text;
    const auto statuses = e2e::VarValues(events_, "status");
    EXPECT_TRUE(std::none_of(statuses.begin(), statuses.end(),
                             [](const std::string& status) { return status.starts_with("Verifying '"); }))
        << Tail(events_);
}

TEST_F(VerifyTest, WithoutAnIndexTheCodeSaysSo) {
    // No 1200.index was ever published, so the fetch fails and verify exits with the no-index
    // code.
    install_.Write("updater.revision.txt", "1200");
    int exitCode = -1;
    const std::string text = Verify(exitCode);
    EXPECT_EQ(exitCode, kExitNoIndex);
    EXPECT_NE(text.find("the server gives no 1200.index"), std::string::npos) << text;
}

}  // namespace
