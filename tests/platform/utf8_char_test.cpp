// Tests of reading one UTF-8 character, and of the validity check built on it.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string text;
    char32_t codePoint;
    std::size_t length;  // 0: no character at the start
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class FirstUtf8CharTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(FirstUtf8CharTest, ReadsTheFirstCharacterOrNothing) {
    const Utf8Case& c = GetParam();
    const platform::Utf8Char got = platform::FirstUtf8Char(c.text);
    EXPECT_EQ(got.length, c.length);
    if (c.length != 0) {
        EXPECT_EQ(got.codePoint, c.codePoint);
    }
    // A text that is one whole character, or starts with none, is valid exactly when one was read.
    if (c.length == c.text.size() || c.length == 0) {
        EXPECT_EQ(platform::IsValidUtf8(c.text), c.length != 0 || c.text.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstUtf8CharTest,
    testing::Values(Utf8Case{"empty", "", 0, 0},
                    Utf8Case{"ascii_then_more", "Ab", U'A', 1},
                    Utf8Case{"two_bytes", "\xC3\xA9", 0xE9, 2},
                    Utf8Case{"hangul_three_bytes", "\xED\x95\x9C", 0xD55C, 3},
                    Utf8Case{"four_bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
                    Utf8Case{"continuation_byte_first", "\x80" "a", 0, 0},
                    Utf8Case{"truncated", "\xED\x95", 0, 0},
                    Utf8Case{"bad_continuation", "\xED\x41\x9C", 0, 0},
                    Utf8Case{"overlong_slash", "\xC0\xAF", 0, 0},
                    Utf8Case{"surrogate", "\xED\xA0\x80", 0, 0},
                    Utf8Case{"above_u10ffff", "\xF4\x90\x80\x80", 0, 0},
                    Utf8Case{"lead_byte_f8", "\xF8\x88\x80\x80\x80", 0, 0}),
    testing_support::CaseName());

TEST(IsValidUtf8Test, ChecksEveryCharacter) {
    EXPECT_TRUE(platform::IsValidUtf8(""));
    EXPECT_TRUE(platform::IsValidUtf8("d/\xED\x95\x9C\xEA\xB8\x80.txt"));
    EXPECT_FALSE(platform::IsValidUtf8("d/\xED\x95\x9C\xEA\xB8"));
    EXPECT_FALSE(platform::IsValidUtf8("ok\xFF"));
}

}  // namespace
