// The operator's release workflow with the real patchtool: promote, the publish checks that keep
// installations from skipping a revision (the prepared revision not promoted, OLD that is not the
// newest revision's tree), new patch servers, and the lists read back by the updater's parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

#include "rules/patch_volume.h"
#include "settings/app_globals.h"
#include "tests/e2e/game_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/patchtool_run.h"
#include "update/revision_list.h"

namespace {

namespace fs = std::filesystem;
using e2e::GameTree;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using tool_testing::Quoted;
using tool_testing::RunPatchtool;
using tool_testing::ToolRun;

// The game at revision: each revision changes a file and a pack entry and adds a file. Revision
// 0 is an empty tree; 900 is a tree no revision has.
GameTree GameAt(int revision) {
    GameTree tree;
    if (revision == 0) return tree;
    tree.files = {{"readme.txt", "revision " + std::to_string(revision)}, {"bin/game.dll", std::string(3000, 'g')}};
    for (int earlier = 103; earlier <= revision && revision != 900; ++earlier) {
        tree.files["added/" + std::to_string(earlier) + ".txt"] = "came with " + std::to_string(earlier);
    }
    tree.packs["release/data.pkq"] = {{"maps/a.txt", "a" + std::to_string(revision)}, {"maps/b.txt", "b"}};
    return tree;
}

// Every file in the server directory and its bytes: what a refused command must leave as it was.
std::map<std::string, std::string> ServerFiles(const fs::path& server) {
    std::map<std::string, std::string> files;
    if (!fs::exists(server)) return files;
    for (const auto& item : fs::recursive_directory_iterator(server)) {
        if (item.is_regular_file()) files[item.path().lexically_relative(server).string()] = ReadFileBytes(item.path());
    }
    return files;
}

// A patch file's name for each entry the updater takes from the list `name` at localRevision.
std::vector<std::string> ParsedByTheUpdater(const fs::path& server, const char* name, int localRevision) {
    TempDir installation;
    installation.Write("updater.revision.txt", std::to_string(localRevision));
    fs::copy_file(server / name, installation / name);
    const std::string savedModuleDir = ModuleDir;
    ModuleDir = installation.Path().string() + "/";
    update::PatchVolumeList list;
    update::StopFlag stop;
    const bool parsed = update::ParseList(name, list, stop);
    ModuleDir = savedModuleDir;
    EXPECT_TRUE(parsed) << name;
    std::vector<std::string> files;
    for (const update::PatchVolume& volume : list) files.push_back(update::VolumeFileName(volume));
    return files;
}

class ReleaseWorkflowTest : public testing::Test {
protected:
    fs::path Tree(int revision) {
        const fs::path path = trees_ / std::to_string(revision);
        if (!fs::exists(path)) {
            e2e::WriteTree(path, GameAt(revision));
            fs::create_directories(path);
        }
        return path;
    }
    ToolRun Publish(int oldRevision, int revision, const std::string& options = "") {
        return RunPatchtool(work_, "publish --old " + Quoted(Tree(oldRevision).string()) + " --new " +
                                       Quoted(Tree(revision).string()) + " --revision " + std::to_string(revision) +
                                       " --server " + Quoted(server_.string()) + " " + options);
    }
    ToolRun Promote(int revision, const std::string& options = "") {
        return RunPatchtool(work_, "promote --server " + Quoted(server_.string()) + " --revision " +
                                       std::to_string(revision) + " " + options);
    }
    void Published(int oldRevision, int revision, const std::string& options = "") {
        const ToolRun run = Publish(oldRevision, revision, options);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
    }
    std::string List(const char* name) const { return ReadFileBytes(server_ / name); }

    TempDir trees_;
    TempDir work_;
    TempDir root_;
    const fs::path server_ = root_ / "patch";
};

// ---- the revision that was skipped ----

// A client at 103 must not end at 105 without 104's changes: 104 published with --prepare and
// 105 over 104 without promoting 104 is refused; promoting 104 and then publishing 105 works,
// and the updater reads 104 and 105 from the lists, in order.
TEST_F(ReleaseWorkflowTest, ASkippedPreparedRevisionIsRefusedAndPromotionThenPublishWorks) {
    Published(0, 103);
    Published(103, 104, "--prepare");
    const auto before = ServerFiles(server_);

    ToolRun run = Publish(104, 105);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("revision 104 is only prepared"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("patchtool promote --server " + server_.string() + " --revision 104"), std::string::npos)
        << run.errors;
    EXPECT_EQ(ServerFiles(server_), before);

    run = Promote(104);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("revision 104 promoted"), std::string::npos) << run.output;
    EXPECT_EQ(List("revisions_v2.txt"), "103.zip\n104.zip\n");
    EXPECT_EQ(List("prepare_revision_v2.txt"), "");

    // Over 103's tree, 105 would leave out what 104 brought.
    run = Publish(103, 105);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("OLD is the tree of revision 103, not of revision 104"), std::string::npos) << run.errors;

    Published(104, 105);
    EXPECT_EQ(ParsedByTheUpdater(server_, "revisions_v2.txt", 103), (std::vector<std::string>{"104.zip", "105.zip"}));
    EXPECT_EQ(ParsedByTheUpdater(server_, "prepare_revision_v2.txt", 103), std::vector<std::string>{});
}

TEST_F(ReleaseWorkflowTest, PreparedRevisionsArePromotedInOrder) {
    Published(0, 103);
    Published(103, 104, "--prepare");
    // Prepared over prepared: both wait, in order.
    Published(104, 105, "--prepare");
    EXPECT_EQ(List("prepare_revision_v2.txt"), "104.zip\n105.zip\n");

    ToolRun run = Promote(105);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("revision 104 is prepared below 105: promote it first"), std::string::npos) << run.errors;

    ASSERT_EQ(Promote(104).exitCode, 0);
    EXPECT_EQ(ParsedByTheUpdater(server_, "prepare_revision_v2.txt", 104), std::vector<std::string>{"105.zip"});
    ASSERT_EQ(Promote(105).exitCode, 0);
    EXPECT_EQ(ParsedByTheUpdater(server_, "revisions_v2.txt", 102),
              (std::vector<std::string>{"103.zip", "104.zip", "105.zip"}));
    EXPECT_EQ(List("prepare_revision_v2.txt"), "");
}

// ---- publish refusals ----

struct Step {
    int oldRevision;
    int revision;
    std::string options;
};

struct OrderCase {
    const char* name;
    std::vector<Step> published;                     // publishes that set the server up
    std::map<std::string, std::string> handWritten;  // files written into the server after them
    Step refused;
    std::vector<std::string> texts;
    bool forceAllows;                                // --force publishes it all the same
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c) { return out << c.name; }

class PublishOrderTest : public ReleaseWorkflowTest, public testing::WithParamInterface<OrderCase> {
protected:
    void SetUpServer() {
        for (const Step& step : GetParam().published) Published(step.oldRevision, step.revision, step.options);
        for (const auto& [name, bytes] : GetParam().handWritten) root_.Write("patch/" + name, bytes);
    }
};

TEST_P(PublishOrderTest, IsRefusedAndChangesNothing) {
    const OrderCase& c = GetParam();
    SetUpServer();
    const auto before = ServerFiles(server_);
    const ToolRun run = Publish(c.refused.oldRevision, c.refused.revision, c.refused.options);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const std::string& text : c.texts) EXPECT_NE(run.errors.find(text), std::string::npos) << run.errors;
    EXPECT_EQ(ServerFiles(server_), before);
}

TEST_P(PublishOrderTest, ForceOverridesOnlyTheTreeCheck) {
    const OrderCase& c = GetParam();
    SetUpServer();
    const auto before = ServerFiles(server_);
    const ToolRun run = Publish(c.refused.oldRevision, c.refused.revision, c.refused.options + " --force");
    EXPECT_EQ(run.exitCode, c.forceAllows ? 0 : 1) << run.errors;
    if (!c.forceAllows) {
        EXPECT_EQ(ServerFiles(server_), before);
        return;
    }
    // The forced revision's tree is recorded: the next publish over it needs no --force.
    const ToolRun next = Publish(c.refused.revision, 106, c.refused.options);
    EXPECT_EQ(next.exitCode, 0) << next.errors;
}

const std::string kOnePrepared = "revision 104 is only prepared";

INSTANTIATE_TEST_SUITE_P(
    Refusals, PublishOrderTest,
    testing::Values(
        OrderCase{"live_over_a_prepared_revision", {{0, 103, ""}, {103, 104, "--prepare"}}, {}, {104, 105, ""},
                  {kOnePrepared, "or publish 105 with --prepare too"}, false},
        OrderCase{"live_over_an_older_tree_than_a_prepared_revision", {{0, 103, ""}, {103, 104, "--prepare"}}, {},
                  {103, 105, ""}, {kOnePrepared}, false},
        OrderCase{"prepared_over_an_older_tree_than_a_prepared_revision", {{0, 103, ""}, {103, 104, "--prepare"}}, {},
                  {103, 105, "--prepare"}, {"OLD is the tree of revision 103, not of revision 104"}, true},
        OrderCase{"over_the_tree_of_an_earlier_revision", {{0, 103, ""}, {103, 104, ""}}, {}, {103, 105, ""},
                  {"OLD is the tree of revision 103, not of revision 104", "Give revision 104's tree as --old"}, true},
        OrderCase{"over_a_tree_no_revision_has", {{0, 103, ""}, {103, 104, ""}}, {}, {900, 105, ""},
                  {"OLD is not the tree of revision 104", "--force"}, true},
        OrderCase{"lists_without_a_record", {}, {{"revisions_v2.txt", "103.zip\n"}, {"prepare_revision_v2.txt", ""}, {"103.zip", "x"}},
                  {103, 104, ""}, {"names revision 103", "records no tree", "publish again with --force"}, true},
        OrderCase{"a_record_without_the_newest_revision", {{0, 103, ""}}, {{"revisions_v2.txt", "103.zip\n104.zip\n"}, {"104.zip", "x"}},
                  {103, 105, ""}, {"names revision 104", "records no tree"}, true},
        OrderCase{"a_damaged_record", {{0, 103, ""}}, {{"published_trees.txt", "103 not-a-digest\n"}}, {103, 104, ""},
                  {"published_trees.txt line 1 ('103 not-a-digest')"}, false}),
    testing_support::CaseName());

// ---- new patch servers ----

struct NewServerCase {
    const char* name;
    bool exists;
    std::map<std::string, std::string> files;  // in the directory before
    std::string options;
    int exitCode;
    std::vector<std::string> texts;            // on stderr
};

std::ostream& operator<<(std::ostream& out, const NewServerCase& c) { return out << c.name; }

class NewServerTest : public ReleaseWorkflowTest, public testing::WithParamInterface<NewServerCase> {};

TEST_P(NewServerTest, IsNamedOrRefused) {
    const NewServerCase& c = GetParam();
    if (c.exists) fs::create_directories(server_);
    for (const auto& [name, bytes] : c.files) root_.Write("patch/" + name, bytes);
    const auto before = ServerFiles(server_);
    const ToolRun run = Publish(103, 104, c.options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    for (const std::string& text : c.texts) EXPECT_NE(run.errors.find(text), std::string::npos) << run.errors;
    if (c.exitCode != 0) {
        EXPECT_EQ(ServerFiles(server_), before);
        return;
    }
    EXPECT_TRUE(List("revisions_v2.txt").ends_with("104.zip\n"));
    EXPECT_TRUE(ReadFileBytes(server_ / "104.zip").starts_with("PK"));  // a stale one was replaced
}

const std::string kCreates = "holds no revision lists: publishing creates a new patch server there";
const std::string kRecord103 = "103 " + std::string(64, 'e') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Servers, NewServerTest,
    testing::Values(
        NewServerCase{"missing_directory", false, {}, "", 0, {kCreates}},
        NewServerCase{"empty_directory", true, {}, "", 0, {kCreates}},
        NewServerCase{"what_an_interrupted_first_publish_leaves", true,
                      {{"104.zip", "stale"}, {".104.publishing/whole/104.zip", "stale"}, {"published_trees.txt", kRecord103},
                       {"revisions_v2.txt.4242.0.tmp", "104.zip\n"}, {"104.index", "stale"},
                       {"104.index.4242.1.tmp", "stale"}},
                      "", 0, {kCreates}},
        NewServerCase{"other_files", true, {{"notes.txt", "mine"}, {"game/readme.txt", "mine"}, {"104.zip", "x"}}, "", 1,
                      {"holds no revision lists but holds other files (game, notes.txt)", "--new-server"}},
        NewServerCase{"other_files_with_new_server", true, {{"notes.txt", "mine"}}, "--new-server", 0, {kCreates}},
        NewServerCase{"empty_lists", true, {{"revisions_v2.txt", ""}, {"prepare_revision_v2.txt", ""}, {"notes.txt", "mine"}},
                      "", 0, {}}),
    testing_support::CaseName());

TEST_F(ReleaseWorkflowTest, AServerWithListsIsNotCalledNew) {
    Published(0, 103);
    const ToolRun run = Publish(103, 104);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("new patch server"), std::string::npos) << run.errors;
}

// ---- promote ----

struct PromoteRefusalCase {
    const char* name;
    const char* live;      // nullptr: no file
    const char* prepared;  // nullptr: no file
    std::vector<std::string> patchFiles;
    int revision;
    std::vector<std::string> texts;
};

std::ostream& operator<<(std::ostream& out, const PromoteRefusalCase& c) { return out << c.name; }

class PromoteRefusalTest : public ReleaseWorkflowTest, public testing::WithParamInterface<PromoteRefusalCase> {};

TEST_P(PromoteRefusalTest, ExplainsAndChangesNothing) {
    const PromoteRefusalCase& c = GetParam();
    fs::create_directories(server_);
    if (c.live != nullptr) root_.Write("patch/revisions_v2.txt", c.live);
    if (c.prepared != nullptr) root_.Write("patch/prepare_revision_v2.txt", c.prepared);
    for (const std::string& file : c.patchFiles) root_.Write("patch/" + file, "data");
    const auto before = ServerFiles(server_);
    const ToolRun run = Promote(c.revision);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const std::string& text : c.texts) EXPECT_NE(run.errors.find(text), std::string::npos) << run.errors;
    EXPECT_EQ(ServerFiles(server_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PromoteRefusalTest,
    testing::Values(
        PromoteRefusalCase{"not_prepared", "103.zip\n", "104.zip\n106.zip\n", {"103.zip", "104.zip", "106.zip"}, 105,
                           {"revision 105 is not prepared", "names 104, 106"}},
        PromoteRefusalCase{"nothing_prepared", "103.zip\n", "", {"103.zip"}, 104, {"names none"}},
        PromoteRefusalCase{"live_already", "103.zip\n", "104.zip\n", {"103.zip", "104.zip"}, 103,
                           {"revision 103 is live already"}},
        PromoteRefusalCase{"a_lower_revision_prepared", "103.zip\n", "104.zip\n105.zip\n", {"103.zip", "104.zip", "105.zip"},
                           105, {"revision 104 is prepared below 105"}},
        PromoteRefusalCase{"live_list_ahead", "103.zip\n106.zip\n", "105.zip\n", {"103.zip", "105.zip", "106.zip"}, 105,
                           {"revision 105 is not above revision 106"}},
        PromoteRefusalCase{"patch_file_missing", "103.zip\n", "104.z01_02\n104.zip\n", {"103.zip", "104.z01", "104.zip"},
                           104, {"patch files 104.z02 are missing", "publish the revision again"}},
        PromoteRefusalCase{"no_lists", nullptr, nullptr, {}, 104, {"holds no revision lists: it is not a patch server"}},
        PromoteRefusalCase{"a_line_the_updater_rejects", "103.zip\n", "104.zip\nbogus\n", {"104.zip"}, 104,
                           {"line 2 ('bogus')"}}),
    testing_support::CaseName());

struct PromoteUsageCase {
    const char* name;
    std::string arguments;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const PromoteUsageCase& c) { return out << c.name; }

class PromoteUsageTest : public ReleaseWorkflowTest, public testing::WithParamInterface<PromoteUsageCase> {};

TEST_P(PromoteUsageTest, IsAUsageError) {
    const ToolRun run = RunPatchtool(work_, "promote " + GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find(GetParam().text), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Usage, PromoteUsageTest,
    testing::Values(PromoteUsageCase{"no_revision", "--server s", "promote needs --server and --revision"},
                    PromoteUsageCase{"no_server", "--revision 104", "promote needs --server and --revision"},
                    PromoteUsageCase{"revision_zero", "--server s --revision 0", "--revision takes a whole number"},
                    PromoteUsageCase{"revision_with_letters", "--server s --revision 10a", "--revision takes"},
                    PromoteUsageCase{"expires_without_sign", "--server s --revision 104 --expires 3",
                                     "--expires goes with --sign"},
                    PromoteUsageCase{"prepare_is_publishs", "--server s --revision 104 --prepare", "unknown option '--prepare'"}),
    testing_support::CaseName());

TEST_F(ReleaseWorkflowTest, PromoteMovesTheLinesAsTheyStand) {
    fs::create_directories(server_);
    root_.Write("patch/revisions_v2.txt", "103.zip");  // no line feed after the last line
    root_.Write("patch/prepare_revision_v2.txt", "104.z01_02\r\n104.zip\r\n106.zip\n");
    for (const char* file : {"103.zip", "104.z01", "104.z02", "104.zip", "106.zip"}) root_.Write(std::string("patch/") + file, "data");
    const ToolRun run = Promote(104);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(List("revisions_v2.txt"), "103.zip\n104.z01_02\r\n104.zip\r\n");
    EXPECT_EQ(List("prepare_revision_v2.txt"), "106.zip\n");
    EXPECT_NE(run.output.find("prepare_revision_v2.txt -= 104.z01_02 104.zip; revisions_v2.txt += the same"),
              std::string::npos) << run.output;
    EXPECT_EQ(ParsedByTheUpdater(server_, "revisions_v2.txt", 103),
              (std::vector<std::string>{"104.z01", "104.z02", "104.zip"}));
    // Only the lists changed: no temporary file of their replacement is left.
    EXPECT_EQ(ServerFiles(server_).size(), 7u);
}

// Promote writes the revision list first: interrupted before the prepare list, the revision is
// in both lists; promoting again completes the move.
TEST_F(ReleaseWorkflowTest, PromoteCompletesAnInterruptedPromotion) {
    fs::create_directories(server_);
    root_.Write("patch/revisions_v2.txt", "103.zip\n104.zip\n");
    root_.Write("patch/prepare_revision_v2.txt", "104.zip\n");
    root_.Write("patch/103.zip", "data");
    root_.Write("patch/104.zip", "data");
    const ToolRun run = Promote(104);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("completing an interrupted promotion"), std::string::npos) << run.output;
    EXPECT_EQ(List("revisions_v2.txt"), "103.zip\n104.zip\n");
    EXPECT_EQ(List("prepare_revision_v2.txt"), "");
}

TEST_F(ReleaseWorkflowTest, PromoteOfASignedServerSaysItNeedsSigningOrSigns) {
    const std::string pub = Quoted((work_ / "k.pub").string());
    const std::string key = Quoted((work_ / "k.key").string());
    ASSERT_EQ(RunPatchtool(work_, "keygen --public-key " + pub + " --secret-key " + key).exitCode, 0);
    const auto verify = [&] { return RunPatchtool(work_, "verify --server " + Quoted(server_.string()) + " --public-key " + pub); };
    Published(0, 103, "--sign " + key);
    Published(103, 104, "--prepare --sign " + key);
    Published(104, 105, "--prepare --sign " + key);
    ASSERT_EQ(verify().exitCode, 0);

    ToolRun run = Promote(104);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("is signed, and its signature no longer covers the lists"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("patchtool sign --server " + server_.string()), std::string::npos) << run.errors;
    EXPECT_EQ(verify().exitCode, 1);

    // A key that cannot be opened changes nothing.
    const auto before = ServerFiles(server_);
    run = Promote(105, "--sign " + Quoted((work_ / "missing.key").string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ServerFiles(server_), before);

    run = Promote(105, "--sign " + key + " --expires 3");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("release signed in"), std::string::npos) << run.output;
    EXPECT_EQ(run.errors.find("warning"), std::string::npos) << run.errors;
    const ToolRun verified = verify();
    EXPECT_EQ(verified.exitCode, 0) << verified.errors;
}

}  // namespace
