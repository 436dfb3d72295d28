// The staging passes over a temporary installation: what each state on disk turns into, what the
// window is told, and which unresolvable states end the process with which site.
#include "settings/exit_codes.h"
#include "update/staging_passes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "settings/app_globals.h"
#include "settings/updater_config.h"
#include "tests/files/file_tree.h"
#include "tests/support/case_name.h"
#include "tests/support/forked_child.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "ui/progress_senders.h"
#include "update/run_state.h"
#include "update/update_run.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

constexpr const char* kRepairing = "Repairing";
constexpr const char* kPrefixError = "The installation needs repair.";

class StagingPassTest : public testing::Test {
protected:
    StagingPassTest() : start_(fs::current_path()) {
        ::setenv("UPDATER_NO_PAUSES", "1", 1);
        ModuleDir = install_.Path().string() + "/";
        UpdaterConfig = {};
        UpdaterConfig.Repairing = kRepairing;
        UpdaterConfig.PrefixError = kPrefixError;
    }
    ~StagingPassTest() override { fs::current_path(start_); }

    Tree Installed() const { return files_testing::ListTree(install_.Path()); }
    std::vector<std::uint64_t> FilePercents() const {
        std::vector<std::uint64_t> values;
        for (const auto& m : window_.Messages(ui::MsgFilePercent)) values.push_back(m.wParam);
        return values;
    }

    fs::path start_;
    testing_support::TempDir install_;
    testing_support::RecordingWindow window_;
    ui::ProgressSenders senders_{window_};
    update::RunState run_{senders_};
};

const Tree kLive = {{"release/data.pkq", "merged"}, {"release/vy.exe", "new exe"}, {"notes.txt", "n"}};

// tree with the files of more added or replaced.
Tree With(Tree tree, const Tree& more) {
    for (const auto& [name, content] : more) tree.insert_or_assign(name, content);
    return tree;
}

// ---- RecoverStaging ----

struct RecoverCase {
    const char* name;
    Tree before;
    Tree after;
    std::vector<std::uint64_t> filePercents;
    std::vector<std::string> statusLines;
};

void PrintTo(const RecoverCase& c, std::ostream* os) { *os << c.name; }

class RecoverStagingTest : public StagingPassTest, public testing::WithParamInterface<RecoverCase> {};

TEST_P(RecoverStagingTest, LeavesAnInstallationWithoutStagingFiles) {
    const RecoverCase& c = GetParam();
    files_testing::WriteTree(install_, c.before);
    update::RecoverStaging(run_);
    EXPECT_EQ(Installed(), c.after);
    EXPECT_EQ(FilePercents(), c.filePercents);
    EXPECT_EQ(window_.StatusLines(), c.statusLines);
    EXPECT_EQ(fs::current_path(), install_.Path());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverStagingTest,
    testing::Values(
        RecoverCase{"nothing_staged", kLive, kLive, {100}, {}},
        // An interrupted application is rolled back; staged pack contents are dropped.
        RecoverCase{"backups_are_restored",
                    With(kLive, {{"release/data.pkq.backup", "old pack"}, {"release/vy.exe.backup", "old exe"},
                                 {"release/data.pkq.source", "staged"}}),
                    With(kLive, {{"release/data.pkq", "old pack"}, {"release/vy.exe", "old exe"}}),
                    {0, 50, 100},
                    {kRepairing}},
        // An interrupted discard is finished, and the backups left join it: commit wins.
        RecoverCase{"discard_is_finished",
                    With(kLive, {{"release/data.pkq.arrange", "old pack"}, {"release/vy.exe.backup", "old exe"},
                                 {"release/data.pkq.source", "staged"}}),
                    kLive,
                    {100},
                    {}},
        // Unfinished copies go first, then the backups are restored.
        RecoverCase{"copies_deleted_then_backups_restored",
                    With(kLive, {{"release/vy.exe.copying", "half"}, {"release/vy.exe.backup", "old exe"}}),
                    With(kLive, {{"release/vy.exe", "old exe"}}),
                    {0, 100},
                    {kRepairing}},
        RecoverCase{"copies_alone", With(kLive, {{"a/b/c.dat.copying", "half"}, {"x.source", "s"}}), kLive, {100}, {}},
        RecoverCase{"svn_is_left_alone", With(kLive, {{".svn/data.pkq.backup", "s"}, {".svn/t.copying", "t"}}),
                    With(kLive, {{".svn/data.pkq.backup", "s"}, {".svn/t.copying", "t"}}), {100}, {}}),
    testing_support::CaseName());

// ---- RepairStaging and ArrangeStaging ----

TEST_F(StagingPassTest, RepairReachesOneHundredPercentWithTheLastBackup) {
    files_testing::WriteTree(install_, With(kLive, {{"release/data.pkq.backup", "1"}, {"release/vy.exe.backup", "2"},
                                                    {"notes.txt.backup", "3"}}));
    std::vector<std::size_t> backupsLeftAtPercent;
    window_.OnPost([&](unsigned message) {
        if (message != ui::MsgFilePercent) return;
        std::size_t left = 0;
        for (const auto& [name, content] : Installed()) left += name.find(".backup") != std::string::npos;
        backupsLeftAtPercent.push_back(left);
    });
    update::RepairStaging(run_);
    EXPECT_EQ(FilePercents(), (std::vector<std::uint64_t>{0, 33, 66, 100}));
    EXPECT_EQ(backupsLeftAtPercent, (std::vector<std::size_t>{3, 2, 1, 0}));
    EXPECT_EQ(Installed(), With(kLive, {{"release/data.pkq", "1"}, {"release/vy.exe", "2"}, {"notes.txt", "3"}}));
}

TEST_F(StagingPassTest, ArrangeDiscardsBackupsAndStagedContents) {
    files_testing::WriteTree(install_, With(kLive, {{"release/data.pkq.arrange", "old"}, {"notes.txt.BACKUP", "old"},
                                                    {"release/data.pkq.source", "staged"}}));
    update::ArrangeStaging(run_);
    EXPECT_EQ(Installed(), kLive);
    EXPECT_TRUE(window_.Messages().empty());
}

// ---- states no pass can resolve ----

struct UnresolvableCase {
    const char* name;
    Tree before;
    void (*pass)(update::RunState&);
    int site;
};

void PrintTo(const UnresolvableCase& c, std::ostream* os) { *os << c.name; }

class UnresolvableStateTest : public StagingPassTest, public testing::WithParamInterface<UnresolvableCase> {};

TEST_P(UnresolvableStateTest, EndsTheProcessWithThePrefixErrorAndLeavesTheFiles) {
    const UnresolvableCase& c = GetParam();
    files_testing::WriteTree(install_, c.before);
    const auto outcome = testing_support::RunInForkedChild([this, &c] {
        testing_support::RecordingBoxHost host;
        c.pass(run_);
    });
    EXPECT_EQ(outcome.exitCode, kExitFatalBox) << outcome.errorOutput;
    const std::string box = "BOX 327728 staging_passes_test: " + std::string(kPrefixError) + " (" +
                            std::to_string(c.site) + ")\nEXIT 200\n";
    EXPECT_NE(outcome.errorOutput.find(box), std::string::npos) << outcome.errorOutput;
    EXPECT_EQ(Installed(), c.before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnresolvableStateTest,
    testing::Values(
        UnresolvableCase{"repair_without_backups", kLive, update::RepairStaging, 262},
        UnresolvableCase{"repair_while_discarding", With(kLive, {{"a.backup", "b"}, {"c.arrange", "a"}}),
                         update::RepairStaging, 265},
        UnresolvableCase{"arrange_without_discarded_backups", With(kLive, {{"a.backup", "b"}}), update::ArrangeStaging,
                         282},
        // Unfinished copies beside a discard: nobody can tell which step was interrupted.
        UnresolvableCase{"copies_while_discarding", With(kLive, {{"a.copying", "c"}, {"b.arrange", "a"}}),
                         update::RecoverStaging, 548}),
    testing_support::CaseName());

// A walk of the installation that fails ends the run with the system error box and the error as
// exit code: the walkers report the failure, the run shows it.
TEST_F(StagingPassTest, RunEndsWithTheSystemErrorOfAFailedWalk) {
    files_testing::WriteTree(install_, {{"locked/a.source", "staged"}});
    testing_support::GiveToUnprivilegedUser(install_.Path());
    testing_support::GiveToUnprivilegedUser(install_ / "locked");
    ASSERT_EQ(::chmod((install_ / "locked").c_str(), 0555), 0);
    const auto outcome = testing_support::RunInForkedChild([this] {
        testing_support::DropPrivileges();
        testing_support::RecordingBoxHost host;
        update::RunUpdate(run_);
    });
    EXPECT_EQ(outcome.exitCode, EACCES) << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find("BOX 0 Error: CDeleter::OnFindFile() failed with error 13: " +
                                       std::string(std::strerror(EACCES)) + "\nEXIT 13\n"),
              std::string::npos)
        << outcome.errorOutput;
    EXPECT_EQ(Installed(), (Tree{{"locked/a.source", "staged"}}));
}

}  // namespace
