// Tests of the terminal screen's layout: rows, bars, boxes, and how it fits smaller terminals.
#include "ui/front/console/screen_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/case_name.h"
#include "ui/front/console/terminal_text.h"

namespace {

using ui::console::BoxPrompt;
using ui::console::LayOutScreen;
using ui::console::ProgressBar;
using ui::console::ScreenLine;
using ui::console::ScreenState;

// Builds runs of fill, blank or border characters, so the expected rows below give their widths as
// counts instead of long literals.
std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

// The screen in the middle of a download, as the dialog sets it up.
ScreenState Downloading() {
    ScreenState state;
    state.title = "Tesmarel";
    state.variables = {{"status", "Downloading '1201.zip'"},
                       {"p1", "45%"},
                       {"p2", "300.000KB/600.000KB"},
                       {"Btn_Up_Text", "Cancel"},
                       {"Btn_Over_Text", "Cancel"},
                       {"windowModeText", "Window mode"},
                       {"directlyRunText", "Start directly"},
                       {"OptionText_Up", "Options"},
                       {"CloseText_Up", "Close"},
                       {"HomeURL_UP", "http://127.0.0.1:9/"}};
    // pm1 and pm2 set the fill of the Total and File bars. At 80 columns 45 and 50 give 19 and 21
    // of 43 cells. windowmode 1 shows as "[x]" and startdirect 0 as "[ ]".
    state.frames = {{"pm1", 45}, {"pm2", 50}, {"windowmode", 1}, {"startdirect", 0}};
    return state;
}

// Keeps only each row's text so whole screens compare as lists; the bold flag is checked on its
// own where it matters.
std::vector<std::string> Texts(const std::vector<ScreenLine>& lines) {
    std::vector<std::string> texts;
    for (const ScreenLine& line : lines) texts.push_back(line.text);
    return texts;
}

// The transfer's texts fill the row under the bars, lined up with them; the known ones only.
TEST(ScreenLayoutTest, TransferTextsUnderTheBars) {
    // An empty text is left out together with its separator. A row with only the amount ends right
    // after it, and a row with none of the three is empty.
    struct Case {
        const char* amount;
        const char* speed;
        const char* timeLeft;
        std::string row;
    };
    // Rows start with seven blanks, which puts the first text under the "[" of " Total [" and "
    // File  [". The texts are parted by three blanks.
    const Case cases[] = {
        {"12.4 MB of 230.0 MB", "3.2 MB/s", "1 min 5 s left", "       12.4 MB of 230.0 MB   3.2 MB/s   1 min 5 s left"},
        {"12.4 MB of 230.0 MB", "", "", "       12.4 MB of 230.0 MB"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        ScreenState state = Downloading();
        state.variables["amount"] = c.amount;
        state.variables["speed"] = c.speed;
        state.variables["timeleft"] = c.timeLeft;
        // At 80 by 24 nothing is dropped, so row 6 is the blank one below the two bars and row 7
        // is the button. The ASSERT keeps both indexes in range.
        const auto lines = LayOutScreen(state, {80, 24});
        ASSERT_GT(lines.size(), 7u);
        EXPECT_EQ(lines[6].text, c.row) << c.amount;
        EXPECT_EQ(lines[7].text, " [ Enter: Cancel ]") << c.amount;
    }
}

TEST(ScreenLayoutTest, EightyByTwentyFourShowsEveryPart) {
    const auto lines = LayOutScreen(Downloading(), {80, 24});
    // 43 columns of bar: 45% fills 19 of them, 50% 21.
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{
                                " Tesmarel",
                                "",
                                " Downloading '1201.zip'",
                                "",
                                " Total [" + Repeat('#', 19) + Repeat('-', 24) + "] 45%",
                                " File  [" + Repeat('#', 21) + Repeat('-', 22) + "] 300.000KB/600.000KB",
                                "",
                                " [ Enter: Cancel ]",
                                "",
                                " [x] w: Window mode",
                                " [ ] d: Start directly",
                                "",
                                " o: Options   c: Close   v: Verify   h: http://127.0.0.1:9/",
                            }));
    // The thirteen rows are title, status, the two bars, button, the two check boxes and the key
    // line, with blank rows between the groups. Only the title and the button row are bold.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_TRUE(lines[0].bold);
    EXPECT_TRUE(lines[7].bold);
    EXPECT_FALSE(lines[2].bold);
}

TEST(ScreenLayoutTest, QuestionBoxIsFramedBelowWithItsKeys) {
    ScreenState state = Downloading();
    // The prompt takes a caption and a text, then true for a yes/no question or false for one that
    // only asks for Enter, then the button labels. Empty labels give "Yes", "No" and "OK".
    state.box = BoxPrompt{"updater", "Cancel the update?", true, {}};
    const auto texts = Texts(LayOutScreen(state, {80, 24}));
    // The box adds six rows after the screen's thirteen: a blank row, the top border carrying the
    // caption, the text, a blank row, the keys and the bottom border.
    ASSERT_EQ(texts.size(), 13u + 6u);
    const std::vector<std::string> box(texts.begin() + 13, texts.end());
    // Each framed row is 79 columns, one less than the terminal. The top is " +- updater " (12)
    // plus 66 dashes plus "+". The others are " | " plus 74 inner columns plus " |".
    EXPECT_EQ(box, (std::vector<std::string>{
                       "",
                       " +- updater " + Repeat('-', 66) + "+",
                       " | Cancel the update?" + Repeat(' ', 56) + " |",
                       " | " + Repeat(' ', 74) + " |",
                       " | y: Yes   n: No" + Repeat(' ', 60) + " |",
                       " +" + Repeat('-', 76) + "+",
                   }));
    // Row 0 is the blank separator, so it is skipped; Columns measures display columns, not bytes.
    for (std::size_t row = 1; row < box.size(); ++row) EXPECT_EQ(ui::console::Columns(box[row]), 79) << row;
}

TEST(ScreenLayoutTest, OkBoxWrapsItsTextAndAsksForEnter) {
    ScreenState state = Downloading();
    state.box = BoxPrompt{"updater", "The revision list cannot be downloaded.\n\nrevisions_v2.txt (626)", false, {}};
    // The text wraps at the 24 inner columns. "The revision list cannot" fills them exactly, so
    // "be" starts the next line. The empty line between the two line feeds stays as an empty
    // framed row.
    const auto texts = Texts(LayOutScreen(state, {30, 24}));
    // 29 usable columns, 24 inside the frame.
    const std::vector<std::string> inside(texts.end() - 7, texts.end() - 1);
    // Ending one row before the end leaves out the bottom border. A box that takes no yes/no
    // answer shows "Enter: OK" under a blank row.
    EXPECT_EQ(inside, (std::vector<std::string>{
                          " | The revision list cannot |",
                          " | be downloaded.           |",
                          " |                          |",
                          " | revisions_v2.txt (626)   |",
                          " |                          |",
                          " | Enter: OK                |",
                      }));
}

TEST(ScreenLayoutTest, BoxKeysNameTheButtonsInTheConfiguredLanguage) {
    ScreenState state = Downloading();
    // The three labels are used for y, n and Enter, in that order.
    const platform::BoxButtonLabels korean{"\xEC\x98\x88", "\xEC\x95\x84\xEB\x8B\x88\xEC\x9A\x94",
                                           "\xED\x99\x95\xEC\x9D\xB8"};  // 예, 아니요, 확인
    state.box = BoxPrompt{"updater", "Cancel the update?", true, korean};
    // Row 13 + 4 is the keys row, and padding counts display columns. Each label character here is
    // three bytes and two columns. So "y: " 3 + 2 + "   n: " 6 + 6 = 17 of the 74 inner columns
    // leaves 57, and "Enter: " 7 + 4 leaves 63.
    EXPECT_EQ(Texts(LayOutScreen(state, {80, 24}))[13 + 4],
              " | y: \xEC\x98\x88   n: \xEC\x95\x84\xEB\x8B\x88\xEC\x9A\x94" + Repeat(' ', 57) + " |");
    state.box = BoxPrompt{"updater", "A patch cannot be applied.", false, korean};
    EXPECT_EQ(Texts(LayOutScreen(state, {80, 24}))[13 + 4],
              " | Enter: \xED\x99\x95\xEC\x9D\xB8" + Repeat(' ', 63) + " |");
}

TEST(ScreenLayoutTest, ShortScreenDropsBlankRowsAndKeepsTheBoxAtTheBottom) {
    ScreenState state = Downloading();
    state.box = BoxPrompt{"updater", "Cancel the update?", true, {}};
    // Ten rows cannot hold nineteen, so blank rows go first, including the one above the box.
    // Title and status sit on rows 0 and 1, and the five remaining box rows fill rows 5 to 9. At
    // four rows the screen above goes entirely and the box also loses its inner blank row.
    const auto texts = Texts(LayOutScreen(state, {80, 10}));
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0], " Tesmarel");
    EXPECT_EQ(texts[1], " Downloading '1201.zip'");
    EXPECT_EQ(texts[5], " +- updater " + Repeat('-', 66) + "+");
    EXPECT_EQ(texts[6], " | Cancel the update?" + Repeat(' ', 56) + " |");
    EXPECT_EQ(texts[9], " +" + Repeat('-', 76) + "+");
    // Shorter than the box itself: its text gives way to the keys that answer it.
    EXPECT_EQ(Texts(LayOutScreen(state, {80, 4})),
              (std::vector<std::string>{" +- updater " + Repeat('-', 66) + "+",
                                        " | Cancel the update?" + Repeat(' ', 56) + " |",
                                        " | y: Yes   n: No" + Repeat(' ', 60) + " |", " +" + Repeat('-', 76) + "+"}));
}

TEST(ScreenLayoutTest, NarrowScreenLeavesTheBarsOutAndKeepsTheirTexts) {
    // At 40 columns the bars are left out and only their labels and texts remain; the File label
    // keeps its two blanks.
    const auto texts = Texts(LayOutScreen(Downloading(), {40, 24}));
    EXPECT_EQ(texts[4], " Total 45%");
    EXPECT_EQ(texts[5], " File  300.000KB/600.000KB");
}

TEST(ScreenLayoutTest, TextsAreMadePrintableAndALaunchIsNoted) {
    ScreenState state = Downloading();
    // The ESC byte becomes the replacement character and the rest of the sequence stays as plain
    // text. The terminal therefore shows it instead of clearing the screen.
    state.variables["status"] = "Extracting 'evil\x1b[2J.txt'";
    state.note = "started /game/release/vy.exe -SERVICE -WINDOWMODE 1";
    // A note is added after one more blank row, making 15 rows where the screen alone has 13.
    const auto texts = Texts(LayOutScreen(state, {80, 24}));
    EXPECT_EQ(texts[2], " Extracting 'evil\xEF\xBF\xBD[2J.txt'");
    ASSERT_EQ(texts.size(), 15u);
    EXPECT_EQ(texts[14], " started /game/release/vy.exe -SERVICE -WINDOWMODE 1");
}

TEST(ScreenLayoutTest, BarBeyondItsLastFrameIsFullAndItsTextSaysSo) {
    ScreenState state = Downloading();
    // A frame beyond 100 fills all 43 cells instead of overrunning the bar, while "150%" is
    // printed as given.
    state.frames["pm1"] = 150;
    state.variables["p1"] = "150%";
    EXPECT_EQ(Texts(LayOutScreen(state, {80, 24}))[4], " Total [" + Repeat('#', 43) + "] 150%");
}

struct SizeCase {
    const char* name;
    int columns;
    int rows;
};

// Gives each case its name in test output instead of a dump of its fields.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ScreenSizeTest : public testing::TestWithParam<SizeCase> {};

// Korean texts as the shipped configuration has them, and a box, on terminals of every size.
TEST_P(ScreenSizeTest, EveryRowFitsByColumnsAndStaysWellFormed) {
    const SizeCase& c = GetParam();
    // The texts set here are multi-byte, double-width characters, so fitting must count columns
    // and never cut inside a character.
    ScreenState state = Downloading();
    state.variables["status"] = "\xEB\x82\xB4\xEB\xA0\xA4\xEB\xB0\x9B\xEB\x8A\x94 \xEC\xA4\x91 '1201.zip'";
    state.variables["windowModeText"] = "\xEC\xB0\xBD \xEB\xAA\xA8\xEB\x93\x9C\xEB\xA1\x9C \xEC\x8B\xA4\xED\x96\x89";
    state.variables["Btn_Up_Text"] = "\xEC\xB7\xA8\xEC\x86\x8C";
    state.box = BoxPrompt{"updater", "\xEC\x97\x85\xEB\x8D\xB0\xEC\x9D\xB4\xED\x8A\xB8\xEB\xA5\xBC "
                                     "\xEC\xB7\xA8\xEC\x86\x8C\xED\x95\x98\xEC\x8B\x9C\xEA\xB2\xA0"
                                     "\xEC\x8A\xB5\xEB\x8B\x88\xEA\xB9\x8C?", true, {}};
    const auto lines = LayOutScreen(state, {c.columns, c.rows});
    EXPECT_LE(lines.size(), static_cast<std::size_t>(c.rows));
    EXPECT_FALSE(lines.empty());
    for (const ScreenLine& line : lines) {
        // Every row stays at least one column short of the width. On the one-column screen that
        // limit would be 0, so 1 is allowed there.
        EXPECT_LE(ui::console::Columns(line.text), std::max(c.columns - 1, 1)) << line.text;
        EXPECT_TRUE(platform::IsValidUtf8(line.text)) << line.text;
    }
    // However short the screen, the question's keys stay in sight, above the frame's bottom.
    if (c.rows >= 2) {
        // The last row is the bottom border, so the keys must be on the row above it. A one-row
        // screen has no such row, hence the guard.
        EXPECT_NE(lines[lines.size() - 2].text.find("y: Y"), std::string::npos) << lines[lines.size() - 2].text;
    }
}

// The sizes run from wide to a single cell, including heights shorter than the box itself.
INSTANTIATE_TEST_SUITE_P(Sizes, ScreenSizeTest,
                         testing::Values(SizeCase{"standard_80x24", 80, 24}, SizeCase{"wide_200x50", 200, 50},
                                         SizeCase{"half_40x24", 40, 24}, SizeCase{"small_24x8", 24, 8},
                                         SizeCase{"tiny_9x3", 9, 3}, SizeCase{"short_80x5", 80, 5}, SizeCase{"one_cell", 1, 1}),
                         testing_support::CaseName());

struct BarCase {
    const char* name;
    int percent;
    int width;
    std::string bar;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class ProgressBarTest : public testing::TestWithParam<BarCase> {};

TEST_P(ProgressBarTest, FillsByPercentRoundedDown) {
    // The width counts the cells between the brackets. 19% of 10 is 1.9 and shows one "#".
    // Percents below 0 or above 100 give an empty or a full bar.
    EXPECT_EQ(ProgressBar(GetParam().percent, GetParam().width), GetParam().bar);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarTest,
                         testing::Values(BarCase{"empty", 0, 10, "[----------]"}, BarCase{"full", 100, 10, "[##########]"},
                                         BarCase{"rounded_down", 19, 10, "[#---------]"},
                                         BarCase{"beyond_full", 150, 10, "[##########]"},
                                         BarCase{"negative", -5, 10, "[----------]"}),
                         testing_support::CaseName());

}  // namespace
