// Tests of JSON string quoting.
#include "ui/front/json_text.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tests/support/json_line.h"

namespace {

struct QuoteCase {
    const char* name;
    std::string bytes;
    std::string quoted;
    std::string decoded;  // what a JSON reader gets back
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class JsonQuotedTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(JsonQuotedTest, QuotesAndReadsBack) {
    const std::string quoted = ui::JsonQuoted(GetParam().bytes);
    EXPECT_EQ(quoted, GetParam().quoted);
    // ParseJsonEvent reads whole event objects, so the quoted string is wrapped as the value of
    // key "t".
    const auto event = testing_support::ParseJsonEvent("{\"t\":" + quoted + "}");
    ASSERT_TRUE(event) << quoted;
    EXPECT_EQ(event->Text("t"), GetParam().decoded);
}

// The control case builds its string with an explicit length of 3 so the trailing zero byte is
// kept. Examples of the byte-per-replacement rule: a surrogate's three bytes give three
// replacements, and a lone continuation byte before "z" gives one.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonQuotedTest,
    testing::Values(
        QuoteCase{"empty", "", "\"\"", ""},
        QuoteCase{"plain", "Done (76)", "\"Done (76)\"", "Done (76)"},
        QuoteCase{"quote_and_backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
        QuoteCase{"line_ends_and_tab", "a\r\n\tb", "\"a\\r\\n\\tb\"", "a\r\n\tb"},
        QuoteCase{"other_controls", std::string("\x01\x1F\0", 3), "\"\\u0001\\u001f\\u0000\"",
                  std::string("\x01\x1F\0", 3)},
        QuoteCase{"korean_utf8", "수동으로 갱신합니다", "\"수동으로 갱신합니다\"", "수동으로 갱신합니다"},
        QuoteCase{"four_byte_utf8", "\xF0\x9F\x8E\xAE", "\"\xF0\x9F\x8E\xAE\"", "\xF0\x9F\x8E\xAE"},
        QuoteCase{"cp949_bytes_become_replacements", "\xBC\xF6", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"",
                  "\xEF\xBF\xBD\xEF\xBF\xBD"},
        QuoteCase{"truncated_sequence_at_end", "ok\xE2\x82", "\"ok\xEF\xBF\xBD\xEF\xBF\xBD\"",
                  "ok\xEF\xBF\xBD\xEF\xBF\xBD"},
        QuoteCase{"overlong_slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"",
                  "\xEF\xBF\xBD\xEF\xBF\xBD"},
        QuoteCase{"surrogate_half", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
                  "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        QuoteCase{"above_unicode", "\xF4\x90\x80\x80",
                  "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
                  "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        QuoteCase{"lone_continuation_then_ascii", "\x80z", "\"\xEF\xBF\xBDz\"", "\xEF\xBF\xBDz"}),
    testing_support::CaseName());

TEST(JsonQuotedTest, EveryByteValueGivesValidJson) {
    std::string all;
    // A single string holds every byte value from 0 to 255: controls, ASCII, and each stray lead
    // or continuation byte. Any of them breaking the output fails the parse.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    EXPECT_TRUE(testing_support::ParseJsonEvent("{\"t\":" + ui::JsonQuoted(all) + "}"));
}

}  // namespace
