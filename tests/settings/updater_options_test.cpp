// Tests of LoadOptions and SaveOptions.
#include "settings/updater_options.h"

#include "settings/exit_codes.h"

#include <gtest/gtest.h>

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

const std::string kBothOff = "\r\r\n<Option DirectlyRun=\"0\" WindowMode=\"0\" ></Option>";

class OptionsTest : public app_testing::InstallationTest {
protected:
    OptionsTest() {
        UpdaterConfig.UpdaterOptionXMLError = TestConfig::DefaultValue("UpdaterOptionXMLError");
        UpdaterConfig.CannotOpenUpdaterOptionXML = TestConfig::DefaultValue("CannotOpenUpdaterOptionXML");
    }
    std::filesystem::path OptionFile() const { return install_ / "zaduvav.option.xml"; }
    int FileCount() const { return testing_support::EntryCount(install_.Path()); }
};

TEST_F(OptionsTest, MissingFileIsCreatedWithBothOff) {
    LoadOptions();
    EXPECT_EQ(UpdaterOptions.WindowMode, 0);
    EXPECT_EQ(UpdaterOptions.DirectlyRun, 0);
    EXPECT_EQ(testing_support::ReadFileBytes(OptionFile()), kBothOff);
    EXPECT_EQ(FileCount(), 1);
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(OptionsTest, FileWrittenByTheProgramReadsBack) {
    UpdaterOptions = {1, 1};
    SaveOptions();
    UpdaterOptions = {};
    LoadOptions();
    EXPECT_EQ(UpdaterOptions.WindowMode, 1);
    EXPECT_EQ(UpdaterOptions.DirectlyRun, 1);
}

struct SaveCase {
    const char* name;
    std::uint8_t windowMode;
    std::uint8_t directlyRun;
    std::string bytes;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveOptionsTest : public OptionsTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveOptionsTest, ReplacesTheFileWithExactlyTheseBytes) {
    install_.Write("zaduvav.option.xml", "<Option DirectlyRun=\"1\" WindowMode=\"1\" ></Option> old and longer");
    UpdaterOptions.WindowMode = GetParam().windowMode;
    UpdaterOptions.DirectlyRun = GetParam().directlyRun;
    SaveOptions();
    EXPECT_EQ(testing_support::ReadFileBytes(OptionFile()), GetParam().bytes);
    EXPECT_EQ(FileCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveOptionsTest,
    testing::Values(
        SaveCase{"both_off", 0, 0, kBothOff},
        SaveCase{"window_mode_on", 1, 0, "\r\r\n<Option DirectlyRun=\"0\" WindowMode=\"1\" ></Option>"},
        SaveCase{"directly_run_on", 0, 1, "\r\r\n<Option DirectlyRun=\"1\" WindowMode=\"0\" ></Option>"},
        SaveCase{"both_on", 1, 1, "\r\r\n<Option DirectlyRun=\"1\" WindowMode=\"1\" ></Option>"}),
    testing_support::CaseName());

struct LoadCase {
    const char* name;
    std::string content;
    std::uint8_t windowMode;
    std::uint8_t directlyRun;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadOptionsTest : public OptionsTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadOptionsTest, ReadsBothChoicesAndLeavesTheFileAlone) {
    install_.Write("zaduvav.option.xml", GetParam().content);
    UpdaterOptions = {1, 1};
    LoadOptions();
    EXPECT_EQ(UpdaterOptions.WindowMode, GetParam().windowMode);
    EXPECT_EQ(UpdaterOptions.DirectlyRun, GetParam().directlyRun);
    EXPECT_EQ(testing_support::ReadFileBytes(OptionFile()), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadOptionsTest,
    testing::Values(
        LoadCase{"as_written", kBothOff, 0, 0},
        LoadCase{"other_root_and_order", "<Settings WindowMode=\"1\" DirectlyRun=\"0\"/>", 1, 0},
        LoadCase{"zero_one", "<Option DirectlyRun=\"01\" WindowMode=\"0\"/>", 0, 1},
        LoadCase{"one_then_blank", "<Option DirectlyRun=\"1 \" WindowMode=\"1 \"/>", 1, 1},
        LoadCase{"ten_counts_as_on", "<Option DirectlyRun=\"10\" WindowMode=\"0\"/>", 0, 1},
        LoadCase{"two_counts_as_off", "<Option DirectlyRun=\"2\" WindowMode=\"2\"/>", 0, 0},
        LoadCase{"yes_counts_as_off", "<Option DirectlyRun=\"yes\" WindowMode=\"true\"/>", 0, 0},
        LoadCase{"empty_values", "<Option DirectlyRun=\"\" WindowMode=\"\"/>", 0, 0},
        LoadCase{"unquoted_values", "<Option DirectlyRun=1 WindowMode=1></Option>", 1, 1},
        LoadCase{"other_attributes_and_children",
                 "<Option Volume=\"1\" DirectlyRun=\"0\" WindowMode=\"1\"><x DirectlyRun=\"1\"/>text</Option>",
                 1, 0},
        LoadCase{"lines_joined", "<Option \r\nDirectlyRun=\"1\" \r\nWindowMode=\"0\"></Option>\r\n", 0, 1},
        LoadCase{"invalid_utf8_values", "<Option DirectlyRun=\"\xFF" "1\" WindowMode=\"\xC3\"/>", 0, 1}),
    testing_support::CaseName());

[[noreturn]] void LoadOptionsInChild() {
    LoadOptions();
    std::exit(100);
}

const std::string kNoDirectlyRun = "no DirectlyRun attribute";

struct BrokenCase {
    const char* name;
    std::string content;
    int site;
    std::string cause;  // below the text, after the option file's path and ": "
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenOptionsTest : public OptionsTest, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenOptionsTest, EndsAtTheSite) {
    install_.Write("zaduvav.option.xml", GetParam().content);
    EXPECT_EXIT(LoadOptionsInChild(), testing::ExitedWithCode(kExitFatalBox),
                FatalPattern(GetParam().site, TestConfig::DefaultValue("UpdaterOptionXMLError") + "\n" +
                                                  OptionFile().string() + ": " + GetParam().cause));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenOptionsTest,
    testing::Values(
        BrokenCase{"empty_file", "", 37, kNoDirectlyRun},
        BrokenCase{"not_xml", "DirectlyRun=1 WindowMode=1", 37, kNoDirectlyRun},
        BrokenCase{"binary", std::string("\0\x01\x02<Option", 10), 37, kNoDirectlyRun},
        BrokenCase{"mismatched_end_tag", "<Option DirectlyRun=\"0\" WindowMode=\"0\"></Opt>", 34,
                   "line 1, column 46: '<Option> ... </Opt>' is not wel-formed."},
        BrokenCase{"unclosed_empty_tag", "<Option DirectlyRun=\"0\" WindowMode=\"0\" / >", 34,
                   "line 1, column 41: Element must be closed."},
        BrokenCase{"attribute_name_to_the_end", "<Option DirectlyRun", 34,
                   "line 1, column 9: <Option> attribute has error "},
        // Joined without separators, the tag name runs into the first attribute.
        BrokenCase{"line_break_right_after_the_name", "<Option\r\nDirectlyRun=\"1\" WindowMode=\"0\"></Option>", 34,
                   "line 2, column 41: '<OptionDirectlyRun=\"1\"> ... </Option>' is not wel-formed."},
        BrokenCase{"no_directly_run", "<Option WindowMode=\"0\"/>", 37, kNoDirectlyRun},
        BrokenCase{"no_window_mode", "<Option DirectlyRun=\"0\"/>", 42, "no WindowMode attribute"},
        BrokenCase{"names_are_case_sensitive", "<Option directlyrun=\"0\" windowmode=\"0\"/>", 37, kNoDirectlyRun},
        BrokenCase{"attributes_of_a_child_do_not_count",
                   "<Root><Option DirectlyRun=\"0\" WindowMode=\"0\"/></Root>", 37, kNoDirectlyRun}),
    testing_support::CaseName());

// Kept out of the table: a case value lives in every test process of the suite.
TEST_F(OptionsTest, FiftyMegabytesOfTextEndAtSite37) {
    install_.Write("zaduvav.option.xml", std::string(50u << 20, 'z'));
    EXPECT_EXIT(LoadOptionsInChild(), testing::ExitedWithCode(kExitFatalBox),
                FatalPattern(37, TestConfig::DefaultValue("UpdaterOptionXMLError") + "\n" + OptionFile().string() +
                                     ": " + kNoDirectlyRun));
}

[[noreturn]] void SaveOptionsAsUnprivilegedUser() {
    testing_support::DropPrivileges();
    UpdaterOptions.WindowMode = 1;
    SaveOptions();
    std::exit(100);
}

TEST_F(OptionsTest, ReadOnlyFileLoadsButTheFirstChangeEndsAtSite65) {
    testing_support::GiveToUnprivilegedUser(install_.Path());
    const auto path = install_.Write("zaduvav.option.xml", kBothOff);
    testing_support::GiveToUnprivilegedUser(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    LoadOptions();
    EXPECT_EQ(UpdaterOptions.WindowMode, 0);
    EXPECT_EXIT(SaveOptionsAsUnprivilegedUser(), testing::ExitedWithCode(kExitFatalBox),
                FatalPattern(65, TestConfig::DefaultValue("CannotOpenUpdaterOptionXML") + "\n" + path.string() +
                                     ": Permission denied"));
    EXPECT_EQ(testing_support::ReadFileBytes(path), kBothOff);
}

TEST_F(OptionsTest, MissingDirectoryEndsAtSite65) {
    ModuleDir = (install_ / "missing").string() + "/";
    EXPECT_EXIT(LoadOptionsInChild(), testing::ExitedWithCode(kExitFatalBox),
                FatalPattern(65, TestConfig::DefaultValue("CannotOpenUpdaterOptionXML") + "\n" + ModuleDir +
                                     "zaduvav.option.xml: No such file or directory"));
}

TEST_F(OptionsTest, WriteErrorShowsTheFileErrorBoxKeepsTheOldFileAndGoesOn) {
    const auto path = install_.Write("zaduvav.option.xml", kBothOff);
    const auto outcome = testing_support::RunInForkedChild([] {
        testing_support::FailEveryFileGrowth();
        UpdaterOptions.WindowMode = 1;
        SaveOptions();
        std::fputs("CONTINUED\n", stderr);
    });
    EXPECT_EQ(outcome.exitCode, 100);
    EXPECT_EQ(outcome.errorOutput, "BOX 48 " + std::string(app_testing::kCaption) +
                                       ": A file error occurred on " + path.string() +
                                       ": File too large.\nCONTINUED\n");
    EXPECT_EQ(testing_support::ReadFileBytes(path), kBothOff);
    EXPECT_EQ(FileCount(), 1);
}

// ---- what stands at the option file's path ----
//
// Only a missing file is created. Whatever else stands there is never followed, blocked on or
// removed: loading reports it with the file-error box and goes on with both choices off, and
// saving replaces it where that loses nothing (a FIFO, a link) and reports it where it cannot (a
// directory). A file the player may not read or write is never replaced with choices that were
// not read from it. Each operation runs in a child as the unprivileged user.

const std::string kDirectlyRunOn = "\r\r\n<Option DirectlyRun=\"1\" WindowMode=\"0\" ></Option>";
const std::string kWindowModeOn = "\r\r\n<Option DirectlyRun=\"0\" WindowMode=\"1\" ></Option>";
// What a link leads to: choices that must not be read through it.
const std::string kOutsideChoices = "<Option DirectlyRun=\"1\" WindowMode=\"1\"/>";

struct OptionEntryCase {
    const char* name;
    app_testing::SettingsEntry entry;
    const char* fileError;  // the system's text in the file-error box; null: no such box
    int site;               // the FatalExit site; 0: the run goes on
    std::string chosen;     // the two choices afterwards, "window direct", when the run goes on
    std::string left;       // DescribeSettingsEntry of the path afterwards
};

void PrintTo(const OptionEntryCase& c, std::ostream* os) { *os << c.name; }

class OptionEntryTest : public OptionsTest, public testing::WithParamInterface<OptionEntryCase> {
protected:
    void SetUp() override {
        app_testing::PlaceSettingsEntry(GetParam().entry, install_, "zaduvav.option.xml", kDirectlyRunOn,
                                        outside_, kOutsideChoices);
        outsideBefore_ = app_testing::DescribeSettingsEntry(outside_ / "target");
    }

    // Runs `body` as the unprivileged user and checks the boxes it showed, how it ended, and what
    // it left at the path and outside.
    void RunAndCheck(const std::function<void()>& body) {
        const auto outcome = testing_support::RunInForkedChild([&body] {
            testing_support::DropPrivileges();
            body();
        });
        const OptionEntryCase& c = GetParam();
        std::string expected;
        if (c.fileError != nullptr) {
            expected += "BOX 48 " + app_testing::kCaption + ": A file error occurred on " + OptionFile().string() +
                        ": " + c.fileError + ".\n";
        }
        if (c.site != 0) {
            // Only an option file that cannot be opened for writing ends the run: the system says why.
            expected += "BOX 327728 " + app_testing::kCaption + ": " +
                        TestConfig::DefaultValue("CannotOpenUpdaterOptionXML") + "\n" + OptionFile().string() +
                        ": Permission denied (" + std::to_string(c.site) + ")\nEXIT 200\n";
        } else {
            expected += "CHOSEN " + c.chosen + "\n";
        }
        EXPECT_EQ(outcome.errorOutput, expected);
        EXPECT_EQ(outcome.exitCode, c.site != 0 ? kExitFatalBox : 100);
        EXPECT_EQ(app_testing::DescribeSettingsEntry(OptionFile()), c.left);
        EXPECT_EQ(FileCount(), 1);  // no temporary file stays
        EXPECT_EQ(app_testing::DescribeSettingsEntry(outside_ / "target"), outsideBefore_);
    }

    testing_support::TempDir outside_;
    std::string outsideBefore_;
};

void PrintChoices() {
    std::fprintf(stderr, "CHOSEN %d %d\n", UpdaterOptions.WindowMode.load(), UpdaterOptions.DirectlyRun.load());
}

class LoadOptionEntryTest : public OptionEntryTest {};

TEST_P(LoadOptionEntryTest, ShowsTheseBoxesAndLeavesTheEntry) {
    RunAndCheck([] {
        UpdaterOptions = {1, 1};
        LoadOptions();
        PrintChoices();
    });
}

using app_testing::SettingsEntry;

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadOptionEntryTest,
    testing::Values(
        OptionEntryCase{"regular_file", SettingsEntry::RegularFile, nullptr, 0, "0 1", "file " + kDirectlyRunOn},
        OptionEntryCase{"missing", SettingsEntry::Missing, nullptr, 0, "0 0", "file " + kBothOff},
        OptionEntryCase{"directory", SettingsEntry::Directory, "Is a directory", 0, "0 0", "directory [kept]"},
        OptionEntryCase{"fifo", SettingsEntry::Fifo, "Invalid argument", 0, "0 0", "fifo"},
        OptionEntryCase{"dangling_link", SettingsEntry::DanglingLink, "Too many levels of symbolic links", 0,
                        "0 0", "link"},
        OptionEntryCase{"link_to_a_file_outside", SettingsEntry::LinkOutside, "Too many levels of symbolic links",
                        0, "0 0", "link"},
        OptionEntryCase{"unreadable_file", SettingsEntry::Unreadable, "Permission denied", 0, "0 0",
                        "file " + kDirectlyRunOn}),
    testing_support::CaseName());

class SaveOptionEntryTest : public OptionEntryTest {};

TEST_P(SaveOptionEntryTest, ShowsTheseBoxesAndLeavesTheEntry) {
    RunAndCheck([] {
        UpdaterOptions = {1, 0};
        SaveOptions();
        PrintChoices();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveOptionEntryTest,
    testing::Values(
        OptionEntryCase{"regular_file", SettingsEntry::RegularFile, nullptr, 0, "1 0", "file " + kWindowModeOn},
        OptionEntryCase{"missing", SettingsEntry::Missing, nullptr, 0, "1 0", "file " + kWindowModeOn},
        OptionEntryCase{"directory", SettingsEntry::Directory, "Is a directory", 0, "1 0", "directory [kept]"},
        OptionEntryCase{"fifo", SettingsEntry::Fifo, nullptr, 0, "1 0", "file " + kWindowModeOn},
        OptionEntryCase{"dangling_link", SettingsEntry::DanglingLink, nullptr, 0, "1 0", "file " + kWindowModeOn},
        OptionEntryCase{"link_to_a_file_outside", SettingsEntry::LinkOutside, nullptr, 0, "1 0",
                        "file " + kWindowModeOn},
        OptionEntryCase{"unreadable_file", SettingsEntry::Unreadable, nullptr, 65, "", "file " + kDirectlyRunOn}),
    testing_support::CaseName());

}  // namespace
