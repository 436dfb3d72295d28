// Tests of the local revision file.
#include "settings/local_revision.h"

#include "settings/exit_codes.h"

#include "rules/revision_number.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tests/settings/installation_fixture.h"
#include "tests/settings/settings_file_entry.h"
#include "tests/support/case_name.h"
#include "tests/support/entry_count.h"
#include "tests/support/forked_child.h"
#include "tests/support/test_config.h"
#include "tests/support/unprivileged.h"

namespace {

using testing_support::TestConfig;

class RevisionTest : public app_testing::InstallationTest {
protected:
    RevisionTest() {
        UpdaterConfig.UpdaterRevisionTxtNotExist = TestConfig::DefaultValue("UpdaterRevisionTxtNotExist");
    }
    std::filesystem::path RevisionFile() const { return install_ / "updater.revision.txt"; }
    // The box of `site`, with the revision file's path and the system's `error` text below.
    std::string Pattern(int site, const std::string& path, const std::string& error) const {
        return FatalPattern(site, TestConfig::DefaultValue("UpdaterRevisionTxtNotExist") + "\n" + path + ": " + error);
    }
};

struct AtoiCase {
    const char* name;
    std::string line;
    int value;
};

void PrintTo(const AtoiCase& c, std::ostream* os) { *os << c.name; }

class RevisionFromLineTest : public testing::TestWithParam<AtoiCase> {};

TEST_P(RevisionFromLineTest, ReadsLikeAtoi) {
    EXPECT_EQ(RevisionFromLine(GetParam().line.c_str()), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RevisionFromLineTest,
    testing::Values(AtoiCase{"digits", "1234", 1234}, AtoiCase{"empty", "", 0},
                    AtoiCase{"leading_blanks", " \t 56abc", 56}, AtoiCase{"letters", "abc", 0},
                    AtoiCase{"plus", "+7", 7}, AtoiCase{"minus", "-12", -12},
                    AtoiCase{"sign_alone", "-", 0}, AtoiCase{"two_signs", "+-3", 0},
                    AtoiCase{"blank_after_sign", "- 3", 0}, AtoiCase{"leading_zeros", "007", 7},
                    AtoiCase{"stops_at_dot", "12.9", 12},
                    AtoiCase{"largest", "2147483647", INT_MAX},
                    AtoiCase{"smallest", "-2147483648", INT_MIN},
                    AtoiCase{"too_large_is_clamped", "99999999999999999999", INT_MAX},
                    AtoiCase{"too_small_is_clamped", "-99999999999999999999", INT_MIN}),
    testing_support::CaseName());

struct ReadCase {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    int value;
    std::string after;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadLocalRevisionTest : public RevisionTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadLocalRevisionTest, ReturnsTheRevisionAndLeavesTheFile) {
    if (GetParam().before) install_.Write("updater.revision.txt", *GetParam().before);
    EXPECT_EQ(ReadLocalRevision(), GetParam().value);
    EXPECT_EQ(testing_support::ReadFileBytes(RevisionFile()), GetParam().after);
    EXPECT_TRUE(boxes_.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLocalRevisionTest,
    testing::Values(ReadCase{"missing_file_is_created_with_0", std::nullopt, 0, "0"},
                    ReadCase{"empty_file_gets_0", "", 0, "0"},
                    ReadCase{"number_and_more_lines", "1234\r\nmore text", 1234, "1234\r\nmore text"},
                    ReadCase{"blank_digits_letters", " 56abc", 56, " 56abc"},
                    ReadCase{"only_letters_is_0_and_unchanged", "garbage", 0, "garbage"},
                    ReadCase{"empty_first_line_is_0", "\n77", 0, "\n77"},
                    ReadCase{"binary", std::string("\0\xFF\x12", 3), 0, std::string("\0\xFF\x12", 3)},
                    ReadCase{"as_written", "7", 7, "7"}),
    testing_support::CaseName());

[[noreturn]] void ReadRevisionInChild() {
    ReadLocalRevision();
    std::exit(100);
}

[[noreturn]] void ReadRevisionAsUnprivilegedUser() {
    testing_support::DropPrivileges();
    ReadRevisionInChild();
}

TEST_F(RevisionTest, ReadOnlyFileEndsAtSite14) {
    testing_support::GiveToUnprivilegedUser(install_.Path());
    const auto path = install_.Write("updater.revision.txt", "5");
    testing_support::GiveToUnprivilegedUser(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_EXIT(ReadRevisionAsUnprivilegedUser(), testing::ExitedWithCode(kExitFatalBox),
                Pattern(14, path.string(), "Permission denied"));
}

std::string FileErrorLine(const std::filesystem::path& path) {
    return "BOX 48 " + std::string(app_testing::kCaption) + ": A file error occurred on " +
           path.string() + ": File too large.\n";
}

// The failure box of `site`; `cause`, when given, on a line below the text.
std::string FatalLine(int site, const std::string& cause = "") {
    return "BOX 327728 " + std::string(app_testing::kCaption) + ": " +
           TestConfig::DefaultValue("UpdaterRevisionTxtNotExist") + (cause.empty() ? "" : "\n" + cause) + " (" +
           std::to_string(site) + ")\n";
}

TEST_F(RevisionTest, WriteErrorWhileGivingAnEmptyFileItsZeroEndsAtSite23) {
    const auto path = install_.Write("updater.revision.txt", "");
    const auto outcome = testing_support::RunInForkedChild([] {
        testing_support::FailEveryFileGrowth();
        ReadLocalRevision();
    });
    EXPECT_EQ(outcome.exitCode, kExitFatalBox);
    EXPECT_EQ(outcome.errorOutput, FileErrorLine(path) + FatalLine(23) + "EXIT 200\n");
}

struct WriteCase {
    const char* name;
    int revision;
    std::string bytes;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteLocalRevisionTest : public RevisionTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(WriteLocalRevisionTest, LeavesExactlyTheNumber) {
    install_.Write("updater.revision.txt", "123456789\r\nold");
    WriteLocalRevision(GetParam().revision);
    EXPECT_EQ(testing_support::ReadFileBytes(RevisionFile()), GetParam().bytes);
    EXPECT_EQ(ReadLocalRevision(), GetParam().revision);
    EXPECT_EQ(testing_support::EntryCount(install_.Path()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteLocalRevisionTest,
    testing::Values(WriteCase{"seven", 7, "7"}, WriteCase{"zero", 0, "0"},
                    WriteCase{"negative", -3, "-3"}, WriteCase{"largest", INT_MAX, "2147483647"}),
    testing_support::CaseName());

TEST_F(RevisionTest, WriteCreatesAMissingFile) {
    WriteLocalRevision(42);
    EXPECT_EQ(testing_support::ReadFileBytes(RevisionFile()), "42");
}

[[noreturn]] void WriteRevisionAsUnprivilegedUser() {
    testing_support::DropPrivileges();
    WriteLocalRevision(8);
    std::exit(100);
}

TEST_F(RevisionTest, ReadOnlyFileCannotBeWrittenAndEndsAtSite33) {
    testing_support::GiveToUnprivilegedUser(install_.Path());
    const auto path = install_.Write("updater.revision.txt", "5");
    testing_support::GiveToUnprivilegedUser(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_EXIT(WriteRevisionAsUnprivilegedUser(), testing::ExitedWithCode(kExitFatalBox),
                Pattern(33, path.string(), "Permission denied"));
    EXPECT_EQ(testing_support::ReadFileBytes(path), "5");
}

[[noreturn]] void WriteRevisionInChild() {
    WriteLocalRevision(1);
    std::exit(100);
}

TEST_F(RevisionTest, MissingDirectoryEndsAtSite33) {
    ModuleDir = (install_ / "missing").string() + "/";
    EXPECT_EXIT(WriteRevisionInChild(), testing::ExitedWithCode(kExitFatalBox),
                Pattern(33, ModuleDir + "updater.revision.txt", "No such file or directory"));
}

TEST_F(RevisionTest, WriteErrorEndsAtSite41AndKeepsTheOldRevision) {
    const auto path = install_.Write("updater.revision.txt", "5");
    const auto outcome = testing_support::RunInForkedChild([] {
        testing_support::FailEveryFileGrowth();
        WriteLocalRevision(6);
    });
    EXPECT_EQ(outcome.exitCode, kExitFatalBox);
    EXPECT_EQ(outcome.errorOutput, FileErrorLine(path) + FatalLine(41) + "EXIT 200\n");
    EXPECT_EQ(testing_support::ReadFileBytes(path), "5");
    EXPECT_EQ(testing_support::EntryCount(install_.Path()), 1);
}

// ---- what stands at the revision file's path ----
//
// Reading creates only a missing file; whatever else stands there is reported with the file-error
// box and left alone, and the run ends, since the installed revision cannot be known. Writing
// replaces what holds no revision (a FIFO, a link, never followed) and reports a directory. A
// file that may not be opened ends at the sites for that. Each operation runs in a child as the
// unprivileged user.

struct RevisionEntryCase {
    const char* name;
    app_testing::SettingsEntry entry;
    const char* fileError;  // the system's text in the file-error box; null: no such box
    int site;               // the FatalExit site; 0: the operation returns
    std::string left;       // DescribeSettingsEntry of the path afterwards
    const char* openError = nullptr;  // the system's text below the box when the file could not be opened
};

void PrintTo(const RevisionEntryCase& c, std::ostream* os) { *os << c.name; }

class RevisionEntryTest : public RevisionTest, public testing::WithParamInterface<RevisionEntryCase> {
protected:
    void SetUp() override {
        // An empty file outside: reading through a link would write "0" into it.
        app_testing::PlaceSettingsEntry(GetParam().entry, install_, "updater.revision.txt", "1234", outside_, "");
        outsideBefore_ = app_testing::DescribeSettingsEntry(outside_ / "target");
    }

    // Runs `body` as the unprivileged user and checks the boxes it showed, how it ended (its own
    // line `returned` when it returns), and what it left at the path and outside.
    void RunAndCheck(const std::function<void()>& body, const std::string& returned) {
        const auto outcome = testing_support::RunInForkedChild([&body] {
            testing_support::DropPrivileges();
            body();
        });
        const RevisionEntryCase& c = GetParam();
        std::string expected;
        if (c.fileError != nullptr) {
            expected += "BOX 48 " + app_testing::kCaption + ": A file error occurred on " + RevisionFile().string() +
                        ": " + c.fileError + ".\n";
        }
        const std::string cause = c.openError != nullptr ? RevisionFile().string() + ": " + c.openError : "";
        expected += c.site != 0 ? FatalLine(c.site, cause) + "EXIT 200\n" : returned;
        EXPECT_EQ(outcome.errorOutput, expected);
        EXPECT_EQ(outcome.exitCode, c.site != 0 ? kExitFatalBox : 100);
        EXPECT_EQ(app_testing::DescribeSettingsEntry(RevisionFile()), c.left);
        EXPECT_EQ(testing_support::EntryCount(install_.Path()), 1);  // no temporary file stays
        EXPECT_EQ(app_testing::DescribeSettingsEntry(outside_ / "target"), outsideBefore_);
    }

    testing_support::TempDir outside_;
    std::string outsideBefore_;
};

using app_testing::SettingsEntry;

class ReadRevisionEntryTest : public RevisionEntryTest {};

TEST_P(ReadRevisionEntryTest, ShowsTheseBoxesAndLeavesTheEntry) {
    const int expected = GetParam().entry == SettingsEntry::RegularFile ? 1234 : 0;
    RunAndCheck([] { std::fprintf(stderr, "REVISION %d\n", ReadLocalRevision()); },
                "REVISION " + std::to_string(expected) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRevisionEntryTest,
    testing::Values(RevisionEntryCase{"regular_file", SettingsEntry::RegularFile, nullptr, 0, "file 1234"},
                    RevisionEntryCase{"missing", SettingsEntry::Missing, nullptr, 0, "file 0"},
                    RevisionEntryCase{"directory", SettingsEntry::Directory, "Is a directory", 23,
                                      "directory [kept]"},
                    RevisionEntryCase{"fifo_without_waiting", SettingsEntry::Fifo, "Invalid argument", 23, "fifo"},
                    RevisionEntryCase{"dangling_link", SettingsEntry::DanglingLink,
                                      "Too many levels of symbolic links", 23, "link"},
                    RevisionEntryCase{"link_to_an_empty_file_outside", SettingsEntry::LinkOutside,
                                      "Too many levels of symbolic links", 23, "link"},
                    RevisionEntryCase{"unreadable_file", SettingsEntry::Unreadable, nullptr, 14, "file 1234",
                                      "Permission denied"}),
    testing_support::CaseName());

class WriteRevisionEntryTest : public RevisionEntryTest {};

TEST_P(WriteRevisionEntryTest, ShowsTheseBoxesAndLeavesTheEntry) {
    RunAndCheck([] { WriteLocalRevision(1235); }, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteRevisionEntryTest,
    testing::Values(RevisionEntryCase{"regular_file", SettingsEntry::RegularFile, nullptr, 0, "file 1235"},
                    RevisionEntryCase{"missing", SettingsEntry::Missing, nullptr, 0, "file 1235"},
                    RevisionEntryCase{"directory", SettingsEntry::Directory, "Is a directory", 41,
                                      "directory [kept]"},
                    RevisionEntryCase{"fifo", SettingsEntry::Fifo, nullptr, 0, "file 1235"},
                    RevisionEntryCase{"dangling_link", SettingsEntry::DanglingLink, nullptr, 0, "file 1235"},
                    RevisionEntryCase{"link_to_an_empty_file_outside", SettingsEntry::LinkOutside, nullptr, 0,
                                      "file 1235"},
                    RevisionEntryCase{"unreadable_file", SettingsEntry::Unreadable, nullptr, 33, "file 1234",
                                      "Permission denied"}),
    testing_support::CaseName());

}  // namespace
