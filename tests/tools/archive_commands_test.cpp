// patchtool's archive commands as an operator runs them: a pack is read as one by its .pkq name,
// a volume given for its split archive's .zip gets that hint, pack create stores what deflating
// does not shrink, and the summaries count in the right number.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "tests/archive/archive_fixtures.h"
#include "tests/pack/pack_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/patchtool_run.h"

namespace {

namespace fs = std::filesystem;
using archive_testing::SampleData;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using tool_testing::Quoted;
using tool_testing::RunPatchtool;
using tool_testing::ToolRun;

class ArchiveCommandsTest : public testing::Test {
protected:
    ToolRun Run(const std::string& command, const std::string& archive, const std::string& options = "") {
        const std::string extra = command == "extract" ? " " + Quoted((work_ / "out").string()) : "";
        return RunPatchtool(work_, command + " " + Quoted((files_ / archive).string()) + extra + " " + options);
    }

    TempDir files_;
    TempDir work_;
};

// ---- packs by name ----

struct PackNameCase {
    const char* name;
    const char* command;
    const char* file;
    const char* options;
    bool deciphered;  // the names are shown (or extracted) deciphered
};

std::ostream& operator<<(std::ostream& out, const PackNameCase& c) { return out << c.name; }

class PackByNameTest : public ArchiveCommandsTest, public testing::WithParamInterface<PackNameCase> {};

TEST_P(PackByNameTest, ReadsAPackAsOneWithoutPack) {
    const PackNameCase& c = GetParam();
    files_.Write("src/maps/first.txt", "one");
    files_.Write("src/sounds/second.wav", SampleData(5000, 2, true));
    ASSERT_EQ(RunPatchtool(work_, "pack create " + Quoted((files_ / c.file).string()) + " " + Quoted((files_ / "src").string()))
                  .exitCode,
              0);
    const ToolRun run = Run(c.command, c.file, c.options);
    if (std::string(c.command) == "extract") {
        EXPECT_EQ(run.exitCode, c.deciphered ? 0 : 1) << run.errors;
        EXPECT_EQ(ReadFileBytes(work_ / "out/maps/first.txt"), c.deciphered ? "one" : "");
        return;
    }
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output.find("maps/first.txt") != std::string::npos, c.deciphered) << run.output;
    EXPECT_EQ(run.output.find("sounds/second.wav") != std::string::npos, c.deciphered) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PackByNameTest,
    testing::Values(PackNameCase{"list", "list", "data.pkq", "", true},
                    PackNameCase{"test", "test", "data.pkq", "", true},
                    PackNameCase{"extract", "extract", "data.pkq", "", true},
                    PackNameCase{"upper_case_name", "list", "DATA.PKQ", "", true},
                    PackNameCase{"a_packs_backup", "list", "data.pkq.backup", "", true},
                    PackNameCase{"pack_given_too", "list", "data.pkq", "--pack", true},
                    PackNameCase{"another_name_needs_pack", "list", "data.bin", "", false},
                    PackNameCase{"another_name_with_pack", "list", "data.bin", "--pack", true}),
    testing_support::CaseName());

TEST_F(ArchiveCommandsTest, APasswordFileKeepsAPkqAPlainArchive) {
    const fs::path password = files_.Write("password", "secret");
    ASSERT_EQ(archive_testing::RunIn(files_.Path(), "printf plain >notes.txt && zip -q -P secret plain.pkq notes.txt"), 0);
    const ToolRun run = Run("test", "plain.pkq", "--password-file " + Quoted(password.string()));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("OK notes.txt"), std::string::npos) << run.output;
}

// ---- volumes given for the archive ----

struct VolumeCase {
    const char* name;
    const char* command;
    const char* file;
    const char* hint;  // nullptr: no hint
};

std::ostream& operator<<(std::ostream& out, const VolumeCase& c) { return out << c.name; }

class VolumeGivenTest : public ArchiveCommandsTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeGivenTest, IsAnsweredWithTheZipToGive) {
    const VolumeCase& c = GetParam();
    files_.Write("big.bin", SampleData(200000, 4, false));
    ASSERT_EQ(archive_testing::RunIn(files_.Path(), "zip -q -s 64k split.zip big.bin && cp split.z01 copy.z1"), 0);
    const ToolRun run = Run(c.command, c.file);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    if (c.hint == nullptr) {
        EXPECT_EQ(run.errors.find("is a volume"), std::string::npos) << run.errors;
    } else {
        EXPECT_NE(run.errors.find(c.hint), std::string::npos) << run.errors;
    }
    // Through its .zip the split archive reads.
    EXPECT_EQ(Run("test", "split.zip").exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, VolumeGivenTest,
    testing::Values(VolumeCase{"list_first", "list", "split.z01", "split.z01 is a volume of a split archive; give its split.zip"},
                    VolumeCase{"test_second", "test", "split.z02", "split.z02 is a volume of a split archive; give its split.zip"},
                    VolumeCase{"extract_third", "extract", "split.z03", "give its split.zip"},
                    VolumeCase{"one_digit_is_no_volume_name", "list", "copy.z1", nullptr}),
    testing_support::CaseName());

// ---- pack create stores what does not shrink ----

TEST_F(ArchiveCommandsTest, PackCreateStoresWhatDeflatingDoesNotShrink) {
    files_.Write("src/noise.bin", SampleData(30000, 7, false));
    files_.Write("src/text.txt", SampleData(30000, 8, true));
    files_.Write("src/empty.txt", "");
    files_.Write("src/short.txt", "ab");
    const ToolRun made = RunPatchtool(work_, "pack create " + Quoted((files_ / "made.pkq").string()) + " " +
                                                Quoted((files_ / "src").string()));
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_NE(made.output.find("made.pkq: 4 files packed"), std::string::npos) << made.output;
    std::map<std::string, std::uint16_t> methods;
    for (const auto& entry : pack_testing::ReadPack(files_ / "made.pkq")) methods[entry.name] = entry.method;
    EXPECT_EQ(methods, (std::map<std::string, std::uint16_t>{{"empty.txt", 0}, {"noise.bin", 0}, {"short.txt", 0},
                                                              {"text.txt", 8}}));
    // unzip reads the records (names stay enciphered) and agrees on the methods.
    const fs::path listing = work_ / "unzip-v.txt";
    ASSERT_EQ(testing_support::RunShell("unzip -v " + Quoted((files_ / "made.pkq").string()) + " >" + Quoted(listing.string())), 0);
    const std::string text = ReadFileBytes(listing);
    int stored = 0;
    for (auto at = text.find(" Stored "); at != std::string::npos; at = text.find(" Stored ", at + 1)) ++stored;
    EXPECT_EQ(stored, 3) << text;
    EXPECT_NE(text.find(" Defl:N "), std::string::npos) << text;
    const ToolRun tested = Run("test", "made.pkq");
    EXPECT_EQ(tested.exitCode, 0) << tested.errors;
}

// ---- counts ----

struct CountCase {
    const char* name;
    int entries;
    const char* summary;
};

std::ostream& operator<<(std::ostream& out, const CountCase& c) { return out << c.name; }

class TestSummaryTest : public ArchiveCommandsTest, public testing::WithParamInterface<CountCase> {};

TEST_P(TestSummaryTest, CountsInTheRightNumber) {
    std::vector<pack_testing::PackFile> files;
    for (int i = 0; i < GetParam().entries; ++i) files.push_back({"f" + std::to_string(i), "x"});
    pack_testing::MakePack(files_ / "p.pkq", files);
    const ToolRun run = Run("test", "p.pkq");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find(std::string("p.pkq: ") + GetParam().summary + "\n"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Counts, TestSummaryTest,
                         testing::Values(CountCase{"none", 0, "0 entries OK"}, CountCase{"one", 1, "1 entry OK"},
                                         CountCase{"two", 2, "2 entries OK"}),
                         testing_support::CaseName());

}  // namespace
