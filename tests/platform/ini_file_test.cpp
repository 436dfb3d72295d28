// Tests of reading integers from INI files.
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kDefault = -77;

struct IniCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    int expected;
};

void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

class ReadIniIntTest : public testing::TestWithParam<IniCase> {};

TEST_P(ReadIniIntTest, ReadsTheValueOrTheDefault) {
    const testing_support::TempDir dir;
    const std::string path = dir.Write("patch.ini", GetParam().content).string();
    EXPECT_EQ(platform::ReadIniInt(path, GetParam().section, GetParam().key, kDefault),
              GetParam().expected);
}

const std::string kPlain = "[SelfPatch]\nRun=1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIniIntTest,
    testing::Values(
        IniCase{"plain", kPlain, "SelfPatch", "Run", 1},
        IniCase{"section_and_key_ignore_case", "[sELFpATCH]\nrUN=4\n", "SelfPatch", "Run", 4},
        IniCase{"blanks_around_names_and_value", "  [ SelfPatch ]  \n\t Run \t=  7  \n", "SelfPatch", "Run", 7},
        IniCase{"crlf_lines", "[Other]\r\nRun=3\r\n[SelfPatch]\r\nRun=5\r\n", "SelfPatch", "Run", 5},
        IniCase{"no_final_line_end", "[SelfPatch]\nRun=9", "SelfPatch", "Run", 9},
        IniCase{"comment_lines_skipped", "[SelfPatch]\n;Run=8\n  ; Run=6\nRun=2\n", "SelfPatch", "Run", 2},
        IniCase{"missing_section", "[Other]\nRun=1\n", "SelfPatch", "Run", kDefault},
        IniCase{"missing_key", "[SelfPatch]\nRunning=1\nRu=1\n", "SelfPatch", "Run", kDefault},
        IniCase{"key_before_any_section", "Run=1\n[SelfPatch]\n", "SelfPatch", "Run", kDefault},
        IniCase{"key_in_a_later_section", "[SelfPatch]\n[Other]\nRun=1\n", "SelfPatch", "Run", kDefault},
        IniCase{"first_match_wins", "[SelfPatch]\nRun=3\nrun=4\n[SelfPatch]\nRun=5\n", "SelfPatch", "Run", 3},
        IniCase{"repeated_section_still_searched", "[SelfPatch]\nA=1\n[B]\n[selfpatch]\nRun=6\n", "SelfPatch", "Run", 6},
        IniCase{"read_like_atoi", "[SelfPatch]\nRun=12abc\n", "SelfPatch", "Run", 12},
        IniCase{"negative", "[SelfPatch]\nRun=-3\n", "SelfPatch", "Run", -3},
        IniCase{"plus_sign", "[SelfPatch]\nRun=+8\n", "SelfPatch", "Run", 8},
        IniCase{"no_digits_is_zero", "[SelfPatch]\nRun=yes\n", "SelfPatch", "Run", 0},
        IniCase{"empty_value_is_missing", "[SelfPatch]\nRun=\n", "SelfPatch", "Run", kDefault},
        IniCase{"quoted_value", "[SelfPatch]\nRun=\"11\"\n", "SelfPatch", "Run", 11},
        IniCase{"too_large_is_clamped", "[SelfPatch]\nRun=99999999999999999999\n", "SelfPatch", "Run", 2147483647},
        IniCase{"too_small_is_clamped", "[SelfPatch]\nRun=-99999999999999999999\n", "SelfPatch", "Run", -2147483647 - 1},
        IniCase{"utf8_mark_before_the_section", "\xEF\xBB\xBF[SelfPatch]\nRun=1\n", "SelfPatch", "Run", 1},
        IniCase{"unclosed_section_name", "[SelfPatch\nRun=2\n", "SelfPatch", "Run", 2},
        IniCase{"value_with_equals", "[SelfPatch]\nRun=4=5\n", "SelfPatch", "Run", 4},
        IniCase{"nul_bytes_in_other_lines", std::string("\0\0[x]\n[SelfPatch]\nRun=1\0\n", 23), "SelfPatch", "Run", 1},
        IniCase{"binary_garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[\xff\xfe]=\x01", 22), "SelfPatch", "Run", kDefault},
        IniCase{"empty_file", "", "SelfPatch", "Run", kDefault},
        IniCase{"just_under_the_size_limit", "[SelfPatch]\nRun=1\n" + std::string(1024 * 1024 - 18, ';'), "SelfPatch", "Run", 1},
        IniCase{"over_the_size_limit", "[SelfPatch]\nRun=1\n" + std::string(1024 * 1024, ';'), "SelfPatch", "Run", kDefault}),
    testing_support::CaseName());

TEST(ReadIniIntFileTest, WhatIsNotAReadableFileGivesTheDefault) {
    const testing_support::TempDir dir;
    std::filesystem::create_directories(dir / "patch.ini");
    EXPECT_EQ(platform::ReadIniInt((dir / "missing.ini").string(), "SelfPatch", "Run", 5), 5);
    EXPECT_EQ(platform::ReadIniInt((dir / "patch.ini").string(), "SelfPatch", "Run", 6), 6);
    EXPECT_EQ(platform::ReadIniInt("", "SelfPatch", "Run", 7), 7);
    EXPECT_EQ(platform::ReadIniInt("/dev/null", "SelfPatch", "Run", 8), 8);
}

}  // namespace
