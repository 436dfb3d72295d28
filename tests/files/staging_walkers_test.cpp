// The staging walkers over a temporary installation: which files they select, the names they
// derive, what they leave, and how a failing file operation ends the process.
#include "files/staging_walkers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "settings/app_globals.h"
#include "platform/collation.h"
#include "tests/files/file_tree.h"
#include "tests/files/walk_failure.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

class StagingWalkerTest : public testing::Test {
protected:
    StagingWalkerTest() : start_(fs::current_path()) { ModuleDir = install_.Path().string() + "/"; }
    ~StagingWalkerTest() override { fs::current_path(start_); }

    // Every walker leaves ModuleDir current, whatever directory was current before.
    void ExpectBackInModuleDir() const { EXPECT_EQ(fs::current_path(), install_.Path()); }
    Tree Installed() const { return files_testing::ListTree(install_.Path()); }

    fs::path start_;
    testing_support::TempDir install_;
};

// ---- FindStaged and CountStaged ----

struct SelectCase {
    const char* name;
    Tree tree;
    const char* pattern;
    std::uint32_t count;
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class StagedSelectionTest : public StagingWalkerTest, public testing::WithParamInterface<SelectCase> {};

TEST_P(StagedSelectionTest, FindAndCountAgree) {
    const SelectCase& c = GetParam();
    files_testing::WriteTree(install_, c.tree);
    fs::create_directories(install_ / "release" / "dir.backup");  // a directory never belongs
    fs::current_path(start_);
    EXPECT_EQ(files::CountStaged(c.pattern), c.count);
    ExpectBackInModuleDir();
    fs::current_path(start_);
    EXPECT_EQ(files::FindStaged(c.pattern), c.count > 0);
    ExpectBackInModuleDir();
}

const Tree kMixedTree = {{"release/data.pkq.backup", ""}, {"release/data.pkq", ""}, {"patch.BACKUP.txt", ""},
                         {"release/x/y/deep.Backup", ""},  {"a.backupx", ""},       {".svn/z.backup", ""},
                         {"release/.SVN/w.backup", ""},   {"notes.backu", ""},     {"release/s.source", ""}};

INSTANTIATE_TEST_SUITE_P(
    Cases, StagedSelectionTest,
    testing::Values(SelectCase{"nothing_staged", {{"release/data.pkq", ""}, {"updater.revision.txt", ""}}, ".backup", 0},
                    // Anywhere in the name, any letter case, any depth; never inside ".svn".
                    SelectCase{"backups", kMixedTree, ".backup", 4},
                    SelectCase{"pattern_in_capitals", kMixedTree, ".SOURCE", 1},
                    SelectCase{"only_under_svn", {{".svn/a.arrange", ""}, {"r/.svn/b.arrange", ""}}, ".arrange", 0},
                    // The finder stops each directory at its first match but visits the others.
                    SelectCase{"several_per_directory", {{"a.copying", ""}, {"b.copying", ""}, {"c/d.copying", ""}},
                               ".copying", 3}),
    testing_support::CaseName());

// ---- DeleteStaged ----

TEST_F(StagingWalkerTest, DeleteStagedRemovesOnlyItsFilesReadOnlyOnesToo) {
    files_testing::WriteTree(install_, {{"release/data.pkq.source", "s"}, {"release/data.pkq", "p"},
                                        {"r/o/ro.SOURCE", "s"}, {".svn/x.source", "kept"}, {"other.backup", "b"}});
    ASSERT_EQ(::chmod((install_ / "r/o/ro.SOURCE").c_str(), 0444), 0);
    files::DeleteStaged(".source");
    ExpectBackInModuleDir();
    EXPECT_EQ(Installed(), (Tree{{"release/data.pkq", "p"}, {".svn/x.source", "kept"}, {"other.backup", "b"}}));
}

// ---- RenameBackupsForDiscard ----

TEST_F(StagingWalkerTest, RenamerGivesEveryBackupItsArrangeName) {
    files_testing::WriteTree(install_, {{"release/data.pkq.backup", "1"},
                                        {"patch.backup.txt", "2"},
                                        {"x.backup.backup", "3"},
                                        {"deep/a/UP.BACKUP", "4"},
                                        {"mixed.Backup.backup", "5"},
                                        // a leftover discarded copy: replaced, it was going anyway
                                        {"old.arrange", "leftover"},
                                        {"old.backup", "6"},
                                        {"release/data.pkq", "live"},
                                        {".svn/s.backup", "7"}});
    files::RenameBackupsForDiscard();
    ExpectBackInModuleDir();
    EXPECT_EQ(Installed(), (Tree{{"release/data.pkq.arrange", "1"},
                                 {"patch.arrange.txt", "2"},
                                 {"x.arrange.arrange", "3"},
                                 {"deep/a/UP.arrange", "4"},
                                 {"mixed.arrange.arrange", "5"},
                                 {"old.arrange", "6"},
                                 {"release/data.pkq", "live"},
                                 {".svn/s.backup", "7"}}));
}

// ---- RestoreBackups ----

struct RestoreCase {
    const char* name;
    Tree before;
    Tree after;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class RestoreBackupsTest : public StagingWalkerTest, public testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreBackupsTest, BackupsReplaceTheirLiveFiles) {
    const RestoreCase& c = GetParam();
    files_testing::WriteTree(install_, c.before);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reports;
    files::RestoreBackups([&](std::uint32_t done, std::uint32_t total) { reports.emplace_back(done, total); });
    ExpectBackInModuleDir();
    EXPECT_EQ(Installed(), c.after);
    std::uint32_t backups = 0;
    for (const auto& [name, content] : c.before) {
        const std::string folded = platform::LowerAscii(name);
        if (folded.find(".svn") == std::string::npos && folded.find(".backup") != std::string::npos) ++backups;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    for (std::uint32_t done = 1; done <= backups; ++done) expected.emplace_back(done, backups);
    EXPECT_EQ(reports, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreBackupsTest,
    testing::Values(
        RestoreCase{"none", {{"release/data.pkq", "p"}}, {{"release/data.pkq", "p"}}},
        RestoreCase{"over_the_live_file",
                    {{"release/data.pkq", "new"}, {"release/data.pkq.backup", "old"}, {"a/b/c.dat.backup", "c"}},
                    {{"release/data.pkq", "old"}, {"a/b/c.dat", "c"}}},
        RestoreCase{"live_file_missing", {{"vy.exe.backup", "old"}}, {{"vy.exe", "old"}}},
        RestoreCase{"suffix_inside_the_name", {{"patch.backup.txt", "old"}, {"patch.txt", "new"}},
                    {{"patch.txt", "old"}}},
        RestoreCase{"suffix_twice", {{"x.backup.backup", "old"}, {"x", "new"}}, {{"x", "old"}}},
        // The live file keeps the spelling it has on disk instead of gaining a twin.
        RestoreCase{"live_file_in_other_letter_case", {{"Release/Data.pkq", "new"}, {"Release/data.pkq.backup", "old"}},
                    {{"Release/Data.pkq", "old"}}},
        RestoreCase{"suffix_in_capitals", {{"UP.BACKUP", "old"}, {"UP", "new"}}, {{"UP", "old"}}},
        RestoreCase{"svn_untouched", {{".svn/x.backup", "s"}, {".svn/x", "t"}}, {{".svn/x.backup", "s"}, {".svn/x", "t"}}}),
    testing_support::CaseName());

TEST_F(StagingWalkerTest, ReadOnlyFilesAreRestoredAndTheRestoredFileIsWritable) {
    files_testing::WriteTree(install_, {{"data.pkq", "new"}, {"data.pkq.backup", "old"}});
    ASSERT_EQ(::chmod((install_ / "data.pkq").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((install_ / "data.pkq.backup").c_str(), 0444), 0);
    files::RestoreBackups([](std::uint32_t, std::uint32_t) {});
    EXPECT_EQ(Installed(), (Tree{{"data.pkq", "old"}}));
    struct stat info {};
    ASSERT_EQ(::stat((install_ / "data.pkq").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// ---- failing file operations ----

struct FailureCase {
    const char* name;
    const char* file;  // in a directory the walking user may read but not change
    void (*walk)();
    const char* operation;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class StagingFailureTest : public StagingWalkerTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(StagingFailureTest, StopsWithTheWalkersOperation) {
    const FailureCase& c = GetParam();
    const std::string file = std::string("locked/") + c.file;
    files_testing::WriteTree(install_, {{file, "old"}});
    testing_support::GiveToUnprivilegedUser(install_.Path());
    ::chmod(install_.Path().c_str(), 0755);
    ASSERT_EQ(::chmod((install_ / "locked").c_str(), 0555), 0);

    const auto outcome = files_testing::RunUnprivilegedWalk(c.walk);
    EXPECT_EQ(outcome.errorOutput, files_testing::FailedOutput(c.operation, EACCES));
    EXPECT_EQ(Installed(), (Tree{{file, "old"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StagingFailureTest,
    testing::Values(FailureCase{"delete", "a.source", [] { files::DeleteStaged(".source"); }, "CDeleter::OnFindFile()"},
                    FailureCase{"rename", "a.backup", [] { files::RenameBackupsForDiscard(); },
                                "CRenamer::OnFindFile()"},
                    FailureCase{"restore", "a.backup",
                                [] { files::RestoreBackups([](std::uint32_t, std::uint32_t) {}); },
                                "CRepairer::OnFindFile()"}),
    testing_support::CaseName());

}  // namespace
