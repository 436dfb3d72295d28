// Tests of the revision list parser.
#include "update/revision_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "settings/app_globals.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

using update::PatchVolume;
using update::PatchVolumeList;

// Entries as "zip R" or "vol R/V", so a mismatch prints readably; a zip with a volume number
// shows it.
std::vector<std::string> Describe(const PatchVolumeList& list) {
    std::vector<std::string> out;
    for (const PatchVolume& entry : list) {
        const std::string revision = std::to_string(entry.revision);
        const std::string volume = std::to_string(entry.volume);
        if (!entry.isZip) {
            out.push_back("vol " + revision + "/" + volume);
        } else {
            out.push_back("zip " + revision + (entry.volume == 0 ? "" : "/" + volume));
        }
    }
    return out;
}

using Entries = std::vector<std::string>;

struct LineCase {
    const char* name;
    std::uint32_t localRevision;
    std::string line;
    bool accepted;
    Entries entries;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ParseListLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseListLineTest, AcceptsOrRejectsAndAppends) {
    const LineCase& c = GetParam();
    PatchVolumeList list{{true, 1, 0}};  // entries already present stay first
    EXPECT_EQ(update::ParseListLine(c.localRevision, c.line, list), c.accepted);
    Entries expected{"zip 1"};
    expected.insert(expected.end(), c.entries.begin(), c.entries.end());
    EXPECT_EQ(Describe(list), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseListLineTest,
    testing::Values(
        LineCase{"empty_line", 1300, "", true, {}},
        LineCase{"zip_at_local_revision_skipped", 1300, "1300.zip", true, {}},
        LineCase{"zip_above_local_revision", 1299, "1300.zip", true, {"zip 1300"}},
        LineCase{"range", 1299, "1300.z01_04", true,
                 {"vol 1300/1", "vol 1300/2", "vol 1300/3", "vol 1300/4"}},
        LineCase{"range_at_local_revision_skipped", 1300, "1300.z01_04", true, {}},
        LineCase{"reversed_range", 1299, "1300.z04_01", false, {}},
        LineCase{"single_volume_range", 1299, "1300.z01_01", false, {}},
        LineCase{"only_revision_text_taken_off", 0, "5.z05_07", true, {"vol 5/5", "vol 5/6", "vol 5/7"}},
        LineCase{"volume_zero", 0, "5.z00_01", true, {"vol 5/0", "vol 5/1"}},
        LineCase{"capitals_rejected", 1299, "1300.ZIP", false, {}},
        LineCase{"capital_z_range_rejected", 1299, "1300.Z01_02", false, {}},
        LineCase{"no_dot_z", 0, "1300", false, {}},
        LineCase{"text", 0, "hello world", false, {}},
        LineCase{"lone_cr", 0, "\r", false, {}},
        LineCase{"zip_text_anywhere", 0, "1300.z01_02.zip", true, {"zip 1300"}},
        LineCase{"revision_without_digits_is_0_and_skipped", 0, "abc.z01_02", true, {}},
        LineCase{"revision_read_like_atoi", 0, " +1301x.zip", true, {"zip 1301"}},
        LineCase{"revision_before_first_dot", 0, "12.5.zip", true, {"zip 12"}},
        LineCase{"installed_revision_not_checked_further", 1300, "1200.z04_01", true, {}},
        LineCase{"local_revision_compares_unsigned", 0xFFFFFFFFu, "5.zip", true, {}},
        LineCase{"negative_revision_rejected", 1300, "-5.zip", false, {}},
        LineCase{"negative_revision_range_rejected", 0, "-5.z01_02", false, {}},
        LineCase{"separator_runs", 0, "7.zz01__.02.", true, {"vol 7/1", "vol 7/2"}},
        LineCase{"volume_numbers_read_like_atoi", 0, "7.z1x_3y", true,
                 {"vol 7/1", "vol 7/2", "vol 7/3"}},
        LineCase{"one_token", 0, "7.z01", false, {}},
        LineCase{"no_token", 0, "7.z_", false, {}},
        LineCase{"three_tokens", 0, "7.z01_02_03", false, {}},
        LineCase{"token_before_z", 0, "7.a.z01_02", false, {}},
        LineCase{"crlf_not_trimmed_inside_line", 0, "7.z01_02\r", true, {"vol 7/1", "vol 7/2"}},
        // Unbounded server input: an absurd range and a negative volume reject the line.
        LineCase{"huge_range", 0, "1.z0_2000000000", false, {}},
        LineCase{"one_volume_too_many", 0, "1.z01_10001", false, {}},
        LineCase{"range_to_int_max", 0, "1.z2147483646_2147483647", true,
                 {"vol 1/2147483646", "vol 1/2147483647"}},
        LineCase{"clamped_volume_numbers", 0, "1.z99999999999_99999999999", false, {}},
        LineCase{"negative_first_volume", 0, "1.z-1_02", false, {}},
        LineCase{"negative_range", 0, "1.z-3_-1", false, {}}),
    testing_support::CaseName());

TEST(ParseListLineLimitTest, TenThousandVolumesInOneLineAreAccepted) {
    PatchVolumeList list;
    ASSERT_TRUE(update::ParseListLine(0, "9.z01_10000", list));
    ASSERT_EQ(list.size(), 10000u);
    EXPECT_EQ(list.front().volume, 1u);
    EXPECT_EQ(list.back().volume, 10000u);
}

// ---- the bound on a whole list ----
//
// A list holding `before` entries meets one line: a line that would take it past the bound is
// malformed and appends nothing.

struct LineBoundCase {
    const char* name;
    std::size_t before;
    std::string line;
    bool accepted;
    std::size_t after;
};

void PrintTo(const LineBoundCase& c, std::ostream* os) { *os << c.name; }

class ParseListLineBoundTest : public testing::TestWithParam<LineBoundCase> {};

TEST_P(ParseListLineBoundTest, RefusesALineThatWouldPassTheBound) {
    const LineBoundCase& c = GetParam();
    PatchVolumeList list(c.before, PatchVolume{true, 1, 0});
    EXPECT_EQ(update::ParseListLine(0, c.line, list), c.accepted);
    EXPECT_EQ(list.size(), c.after);
}

constexpr std::size_t kListBound = update::kMaxVolumesPerList;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseListLineBoundTest,
    testing::Values(
        LineBoundCase{"zip_filling_the_list", kListBound - 1, "9.zip", true, kListBound},
        LineBoundCase{"zip_past_the_bound", kListBound, "9.zip", false, kListBound},
        LineBoundCase{"range_filling_the_list", kListBound - 3, "9.z01_03", true, kListBound},
        LineBoundCase{"range_one_past_the_bound", kListBound - 3, "9.z01_04", false, kListBound - 3},
        LineBoundCase{"full_line_into_an_empty_list", 0, "9.z01_10000", true, 10000},
        LineBoundCase{"second_full_line_fills_the_list", 10000, "9.z01_10000", true, kListBound},
        LineBoundCase{"third_full_line_refused", kListBound, "9.z01_10000", false, kListBound},
        // An installed revision appends nothing, so it needs no room.
        LineBoundCase{"installed_revision_on_a_full_list", kListBound, "0.z01_10000", true, kListBound},
        LineBoundCase{"list_already_past_the_bound", kListBound + 5, "9.zip", false, kListBound + 5}),
    testing_support::CaseName());

// Each test gets its own installation directory as ModuleDir.
class ParseListTest : public testing::Test {
protected:
    ParseListTest() { ModuleDir = dir_.Path().string() + "/"; }
    ~ParseListTest() override { ModuleDir = savedModuleDir_; }

    bool Parse(const std::string& localRevision, const std::string& content, PatchVolumeList& list) {
        dir_.Write("updater.revision.txt", localRevision);
        dir_.Write("revisions_v2.txt", content);
        return update::ParseList("revisions_v2.txt", list, stop_);
    }

    std::string savedModuleDir_ = ModuleDir;
    testing_support::TempDir dir_;
    update::StopFlag stop_;
};

struct ListCase {
    const char* name;
    std::string localRevision;  // content of updater.revision.txt
    std::string content;
    bool accepted;
    Entries entries;  // checked only when accepted
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ParseListFileTest : public ParseListTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ParseListFileTest, ParsesAndSorts) {
    const ListCase& c = GetParam();
    PatchVolumeList list;
    EXPECT_EQ(Parse(c.localRevision, c.content, list), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(Describe(list), c.entries);
    }
}

const Entries kExampleFrom1200{"zip 1201", "vol 1202/1", "vol 1202/2", "vol 1202/3", "zip 1202"};
const Entries kVolumesThenZip{"vol 1300/1", "vol 1300/2", "zip 1300"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseListFileTest,
    testing::Values(
        ListCase{"empty_file", "1200", "", true, {}},
        ListCase{"only_empty_lines", "1200", "\n\r\n\n", true, {}},
        ListCase{"example_from_1200", "1200", "1201.zip\n1202.z01_03\n1202.zip\n", true, kExampleFrom1200},
        ListCase{"example_from_1201", "1201", "1201.zip\n1202.z01_03\n1202.zip\n", true,
                 {"vol 1202/1", "vol 1202/2", "vol 1202/3", "zip 1202"}},
        ListCase{"crlf_line_ends", "1200", "1201.zip\r\n1202.z01_03\r\n1202.zip\r\n", true,
                 kExampleFrom1200},
        ListCase{"final_line_without_lf", "1200", "1201.zip\n1202.z01_03\n1202.zip", true,
                 kExampleFrom1200},
        ListCase{"zip_line_first", "1299", "1300.zip\n1300.z01_02\n", true, kVolumesThenZip},
        ListCase{"range_line_first", "1299", "1300.z01_02\n1300.zip\n", true, kVolumesThenZip},
        ListCase{"revisions_sorted", "0", "1302.zip\n1301.z02_03\n1301.zip\n\n1300.z01_02\n", true,
                 {"vol 1300/1", "vol 1300/2", "vol 1301/2", "vol 1301/3", "zip 1301", "zip 1302"}},
        ListCase{"duplicates_kept", "0", "1300.zip\n1300.z01_02\n1300.zip\n1300.z02_03\n", true,
                 {"vol 1300/1", "vol 1300/2", "vol 1300/2", "vol 1300/3", "zip 1300", "zip 1300"}},
        ListCase{"everything_installed", "1302", "1301.zip\n1302.z01_03\n1302.zip\n", true, {}},
        ListCase{"revision_file_read_like_atoi", " 1201 and more\nsecond line", "1201.zip\n1202.zip\n",
                 true, {"zip 1202"}},
        ListCase{"negative_local_revision_compares_unsigned", "-1", "1300.zip\n", true, {}},
        ListCase{"malformed_line_rejects_list", "0", "1300.zip\nbogus\n1301.zip\n", false, {}},
        ListCase{"malformed_final_line_rejects_list", "0", "1300.zip\n1301.z02_01", false, {}},
        ListCase{"only_one_cr_dropped", "0", "1300.zip\n\r\r\n", false, {}},
        ListCase{"capitals_reject_list", "0", "1300.ZIP\n", false, {}},
        ListCase{"huge_range_rejects_list", "0", "1.z0_2000000000\n", false, {}},
        ListCase{"binary_line_rejects_list", "0", std::string("\0\xFF\n", 3), false, {}},
        ListCase{"nul_ends_revision_number", "0", std::string("13\0" "00.zip\n", 10), true, {"zip 13"}}),
    testing_support::CaseName());

// Lists whose lines each pass the per-line bound but name too many volumes together: refused like
// a malformed line, before the entries could take hundreds of megabytes.

std::string RepeatedLines(const std::string& line, std::size_t count) {
    std::string content;
    for (std::size_t i = 0; i < count; ++i) content += line + "\n";
    return content;
}

// `count` lines "R.z01_10000", R counting up from 1.
std::string FullRangeLines(std::size_t count) {
    std::string content;
    for (std::size_t i = 1; i <= count; ++i) content += std::to_string(i) + ".z01_10000\n";
    return content;
}

struct ListBoundCase {
    const char* name;
    std::string localRevision;
    std::string content;
    bool accepted;
    std::size_t entries;  // checked only when accepted
};

void PrintTo(const ListBoundCase& c, std::ostream* os) { *os << c.name; }

class ParseListBoundTest : public ParseListTest, public testing::WithParamInterface<ListBoundCase> {};

TEST_P(ParseListBoundTest, AcceptsUpToTheBound) {
    const ListBoundCase& c = GetParam();
    PatchVolumeList list;
    EXPECT_EQ(Parse(c.localRevision, c.content, list), c.accepted);
    EXPECT_LE(list.size(), kListBound);
    if (c.accepted) {
        EXPECT_EQ(list.size(), c.entries);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseListBoundTest,
    testing::Values(
        ListBoundCase{"two_thousand_lines_of_ten_thousand_volumes", "0", RepeatedLines("7.z01_10000", 2000), false, 0},
        ListBoundCase{"seven_thousand_lines_of_ten_thousand_volumes", "0", RepeatedLines("7.z01_10000", 7000), false,
                      0},
        ListBoundCase{"two_full_lines", "0", FullRangeLines(2), true, kListBound},
        ListBoundCase{"two_full_lines_and_a_zip", "0", FullRangeLines(2) + "3.zip\n", false, 0},
        ListBoundCase{"as_many_zips_as_the_bound", "0", RepeatedLines("7.zip", kListBound), true, kListBound},
        ListBoundCase{"one_zip_more_than_the_bound", "0", RepeatedLines("7.zip", kListBound + 1), false, 0},
        // Lines of installed revisions hold nothing, so only the newer ones count.
        ListBoundCase{"installed_lines_do_not_count", "3", FullRangeLines(5), true, kListBound}),
    testing_support::CaseName());

TEST_F(ParseListTest, MalformedLineLeavesEarlierEntriesUnsorted) {
    PatchVolumeList list;
    EXPECT_FALSE(Parse("0", "1301.zip\n1300.zip\n1300.Z01_02\n", list));
    EXPECT_EQ(Describe(list), (Entries{"zip 1301", "zip 1300"}));
}

TEST_F(ParseListTest, MissingFileFails) {
    dir_.Write("updater.revision.txt", "0");
    PatchVolumeList list;
    EXPECT_FALSE(update::ParseList("revisions_v2.txt", list, stop_));
    EXPECT_TRUE(list.empty());
}

TEST_F(ParseListTest, DirectoryInPlaceOfTheFileFails) {
    dir_.Write("updater.revision.txt", "0");
    std::filesystem::create_directory(dir_ / "revisions_v2.txt");
    PatchVolumeList list;
    EXPECT_FALSE(update::ParseList("revisions_v2.txt", list, stop_));
}

TEST_F(ParseListTest, StopRequestedFailsBeforeAnyLine) {
    stop_ = true;
    PatchVolumeList list;
    EXPECT_FALSE(Parse("0", "1300.zip\n", list));
    EXPECT_TRUE(list.empty());
}

TEST_F(ParseListTest, StopRequestedFailsAnEmptyFileToo) {
    stop_ = true;
    PatchVolumeList list;
    EXPECT_FALSE(Parse("0", "", list));
}

TEST_F(ParseListTest, AppendsToEntriesAlreadyInTheListAndSortsThemAll) {
    PatchVolumeList list{{true, 1302, 0}};
    EXPECT_TRUE(Parse("1200", "1301.zip\n", list));
    EXPECT_EQ(Describe(list), (Entries{"zip 1301", "zip 1302"}));
}

}  // namespace
