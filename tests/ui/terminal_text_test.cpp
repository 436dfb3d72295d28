// Tests of texts on a terminal: printable, measured, clipped and wrapped by display columns.
#include "ui/front/console/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/case_name.h"

namespace {

using ui::console::ClipToColumns;
using ui::console::Columns;
using ui::console::PrintableText;
using ui::console::ShortenInMiddle;
using ui::console::WrapToColumns;

// U+FFFD in UTF-8, which PrintableText puts in place of each byte or character a terminal would
// act on.
const std::string kReplacement = "\xEF\xBF\xBD";
const std::string kUpdate = "\xEC\x97\x85\xEB\x8D\xB0\xEC\x9D\xB4\xED\x8A\xB8";  // 업데이트, 4 wide
// A combining mark: it takes no column and belongs to the letter before it.
const std::string kCombiningAcute = "\xCC\x81";

struct PrintableCase {
    const char* name;
    std::string bytes;
    std::string printable;
};

void PrintTo(const PrintableCase& c, std::ostream* os) { *os << c.name; }

class PrintableTextTest : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTextTest, KeepsCharactersAndReplacesWhatATerminalWouldObey) {
    EXPECT_EQ(PrintableText(GetParam().bytes), GetParam().printable);
}

// A CR and an LF each become one blank, as does a tab. ESC, DEL, BEL and the C1 introducer each
// become one replacement, and whatever follows them stays as text. Each invalid byte, including
// each byte of a cut-off sequence, becomes its own replacement.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableTextTest,
    testing::Values(PrintableCase{"ascii", "Downloading '1201.zip'", "Downloading '1201.zip'"},
                    PrintableCase{"hangul", kUpdate, kUpdate},
                    PrintableCase{"escape_sequence", "a\x1b[2Jb", "a" + kReplacement + "[2Jb"},
                    PrintableCase{"line_breaks_and_tabs", "a\r\nb\tc", "a  b c"},
                    PrintableCase{"invalid_bytes", "a\xFF\xED\x95", "a" + kReplacement + kReplacement + kReplacement},
                    PrintableCase{"c1_control_sequence_introducer", "a\xC2\x9B" "2J", "a" + kReplacement + "2J"},
                    PrintableCase{"delete_and_bell", "a\x7F\x07", "a" + kReplacement + kReplacement}),
    testing_support::CaseName());

struct ColumnsCase {
    const char* name;
    std::string text;
    int columns;
};

void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.name; }

class ColumnsTest : public testing::TestWithParam<ColumnsCase> {};

// Hangul, fullwidth letters and ideographs count two columns, a combining mark none and the
// replacement character one; "mixed" is 9 + 8 = 17.
TEST_P(ColumnsTest, CountsDisplayColumns) { EXPECT_EQ(Columns(GetParam().text), GetParam().columns); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnsTest,
    testing::Values(ColumnsCase{"empty", "", 0}, ColumnsCase{"ascii", "1.536KB/1048.576KB", 18},
                    ColumnsCase{"hangul_is_double_width", kUpdate, 8},
                    ColumnsCase{"mixed", "1201.zip " + kUpdate, 17},
                    ColumnsCase{"combining_mark_takes_none", "e" + kCombiningAcute, 1},
                    ColumnsCase{"fullwidth_letter", "\xEF\xBC\xA1", 2},
                    ColumnsCase{"cjk_ideograph", "\xE4\xB8\xAD", 2},
                    ColumnsCase{"replacement_character", kReplacement, 1}),
    testing_support::CaseName());

struct ClipCase {
    const char* name;
    std::string text;
    int columns;
    std::string clipped;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipToColumnsTest : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipToColumnsTest, KeepsWholeCharactersThatFit) {
    const ClipCase& c = GetParam();
    // Only whole characters are kept, so the result may be narrower than asked and stays valid
    // UTF-8. A combining mark stays with its letter although it adds no column.
    const std::string clipped = ClipToColumns(c.text, c.columns);
    EXPECT_EQ(clipped, c.clipped);
    EXPECT_LE(Columns(clipped), c.columns);
    EXPECT_TRUE(platform::IsValidUtf8(clipped));
}

// At 6 columns three double-width characters, nine bytes, fit exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipToColumnsTest,
    testing::Values(ClipCase{"ascii", "abcdef", 3, "abc"}, ClipCase{"fits_whole", "abc", 3, "abc"},
                    ClipCase{"nothing", "abc", 0, ""},
                    // 업데 takes four columns; 이 would take the fifth and a sixth.
                    ClipCase{"wide_character_not_split", kUpdate, 5, kUpdate.substr(0, 6)},
                    ClipCase{"wide_characters_exactly", kUpdate, 6, kUpdate.substr(0, 9)},
                    ClipCase{"combining_mark_stays_with_its_letter", "e" + kCombiningAcute + "x", 1,
                             "e" + kCombiningAcute}),
    testing_support::CaseName());

struct WrapCase {
    const char* name;
    std::string text;
    int columns;
    std::vector<std::string> lines;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class WrapToColumnsTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapToColumnsTest, BreaksAtLineFeedsAndBlanks) {
    const WrapCase& c = GetParam();
    // Lines break at line feeds, then at the last blank that fits, and blanks at a break are
    // dropped. A word wider than the line is cut by columns. A character wider than a one-column
    // line still gets a line of its own rather than being lost.
    const auto lines = WrapToColumns(c.text, c.columns);
    EXPECT_EQ(lines, c.lines);
    for (const std::string& line : lines) EXPECT_TRUE(platform::IsValidUtf8(line)) << line;
}

// 팩 파일을 병합하는 중에는: words of 2, 6, 8 and 6 columns.
const std::string kMergingWords = "\xED\x8C\xA9 \xED\x8C\x8C\xEC\x9D\xBC\xEC\x9D\x84 "
                                  "\xEB\xB3\x91\xED\x95\xA9\xED\x95\x98\xEB\x8A\x94 "
                                  "\xEC\xA4\x91\xEC\x97\x90\xEB\x8A\x94";

// At 10 columns the first two words take 2 + 1 + 6 = 9 columns, bytes 0 to 12. The blank at byte
// 13 goes, and the 8-column word takes bytes 14 to 25. Adding the last word would need 15 columns,
// so it follows the blank at byte 26.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapToColumnsTest,
    testing::Values(WrapCase{"fits", "Cancel the update?", 40, {"Cancel the update?"}},
                    WrapCase{"at_the_last_blank", "Cancel the update?", 10, {"Cancel the", "update?"}},
                    WrapCase{"blanks_at_a_break_go", "one   two", 4, {"one", "two"}},
                    WrapCase{"line_feeds_and_an_empty_line", "A patch failed.\n\n1202.z02 (798)", 40,
                             {"A patch failed.", "", "1202.z02 (798)"}},
                    WrapCase{"long_word_cut", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
                    WrapCase{"hangul_by_columns", kMergingWords, 10,
                             {kMergingWords.substr(0, 13), kMergingWords.substr(14, 12), kMergingWords.substr(27)}},
                    WrapCase{"wide_character_on_a_one_column_line", kUpdate.substr(0, 6), 1,
                             {kUpdate.substr(0, 3), kUpdate.substr(3, 3)}},
                    WrapCase{"escape_made_harmless", "a\x1b" "b", 10, {"a" + kReplacement + "b"}}),
    testing_support::CaseName());

struct MiddleCase {
    const char* name;
    std::string text;
    int columns;
    std::string shortened;
};

void PrintTo(const MiddleCase& c, std::ostream* os) { *os << c.name; }

class ShortenInMiddleTest : public testing::TestWithParam<MiddleCase> {};

TEST_P(ShortenInMiddleTest, KeepsTheFirstWordAndTheFileName) {
    const MiddleCase& c = GetParam();
    // One ellipsis replaces a middle part. With a path, the last separator and the file name after
    // it are kept. When even those do not fit, the first word is kept and the end of the name
    // fills the rest.
    const std::string shortened = ShortenInMiddle(c.text, c.columns);
    EXPECT_EQ(shortened, c.shortened);
    // A negative width is treated as no room.
    EXPECT_LE(Columns(shortened), std::max(c.columns, 0));
    EXPECT_TRUE(platform::IsValidUtf8(shortened)) << shortened;
}

// Counts as one column in every case below.
const std::string kEllipsis = "\xE2\x80\xA6";

// Worked widths: 19 + 1 + 20 = 40, 13 + 1 + 11 = 25, 11 + 1 + 18 = 30 and 5 + 1 + 5 = 11. With
// double-width characters it is 4 + 1 + 4 = 9 of 10, since one more column on either side would
// split a character. At 1 column only the ellipsis is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenInMiddleTest,
    testing::Values(
        MiddleCase{"fits_unchanged", "Downloading '1201.zip'", 22, "Downloading '1201.zip'"},
        MiddleCase{"path_keeps_its_file_name", "Downloading 'data/maps/far_north/textures/very_long_name.pak'", 40,
                   "Downloading 'data/m" + kEllipsis + "/very_long_name.pak'"},
        MiddleCase{"backslash_path", "Updating 'release\\data\\music.pkq'", 25,
                   "Updating 'rel" + kEllipsis + "\\music.pkq'"},
        MiddleCase{"file_name_longer_than_the_room_keeps_the_first_word",
                   "Extracting 'a/an_extremely_long_file_name_that_goes_on.pak'", 30,
                   "Extracting " + kEllipsis + "_that_goes_on.pak'"},
        MiddleCase{"no_path_cut_in_the_middle", "abcdefghijklmnopqrstuvwxyz", 11, "abcde" + kEllipsis + "vwxyz"},
        MiddleCase{"wide_characters_never_split", kUpdate + kUpdate + kUpdate, 10,
                   kUpdate.substr(0, 6) + kEllipsis + kUpdate.substr(6)},
        MiddleCase{"mark_without_its_letter_left_out", "aaaaaaaae" + kCombiningAcute + "zz", 5,
                   "aa" + kEllipsis + "zz"},
        MiddleCase{"one_column", "abc", 1, kEllipsis},
        MiddleCase{"no_room", "abc", 0, ""}),
    testing_support::CaseName());

}  // namespace
