// Tests of the plain console's skin: the lines it prints for the variables it shows.
#include "ui/front/console/console_skin.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"

namespace {

// Checks which lines ConsoleSkin writes through ThrottledLines as variables are set. Each case
// sets its name/value pairs in order, then flushes so any line held back by the throttle reaches
// the stream before comparing. The cases show that status, p1, p2, Btn_Up_Text, amount, speed and
// timeleft print under the labels status, total, file, button, amount, speed and time. Empty or
// unchanged values print nothing, other names print nothing, and control bytes are replaced.
struct SkinCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> variables;  // set in this order
    std::string printed;
};

void PrintTo(const SkinCase& c, std::ostream* os) { *os << c.name; }

class ConsoleSkinTest : public testing::TestWithParam<SkinCase> {};

TEST_P(ConsoleSkinTest, PrintsChangedShownVariablesOneALine) {
    std::ostringstream out;
    ui::ThrottledLines lines(out, ui::ThrottledLines::kInterval);
    ui::console::ConsoleSkin skin(lines);
    for (const auto& [name, value] : GetParam().variables) skin.SetVariable(name, value);
    // Without this Flush, a line still waiting for the interval to pass could be missing from the
    // output being compared.
    lines.Flush();
    EXPECT_EQ(out.str(), GetParam().printed);
}

// In the repeats case the empty value prints nothing, the first "Done" prints, and the second
// "Done" is unchanged so it is skipped. In the control case ESC becomes a replacement character
// and the newline a space, so the value stays on one line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleSkinTest,
    testing::Values(SkinCase{"shown_with_their_labels",
                             {{"status", "Downloading '1201.zip'"}, {"p1", "10%"}, {"p2", "1.536KB/1048.576KB"},
                              {"Btn_Up_Text", "Cancel"}},
                             "status: Downloading '1201.zip'\ntotal: 10%\nfile: 1.536KB/1048.576KB\nbutton: Cancel\n"},
                    SkinCase{"transfer_texts_with_their_labels",
                             {{"amount", "12.4 MB of 230.0 MB"}, {"speed", "3.2 MB/s"}, {"timeleft", "1 min 7 s left"}},
                             "amount: 12.4 MB of 230.0 MB\nspeed: 3.2 MB/s\ntime: 1 min 7 s left\n"},
                    SkinCase{"repeats_and_empty_values_not_printed",
                             {{"status", ""}, {"status", "Done"}, {"status", "Done"}}, "status: Done\n"},
                    SkinCase{"other_variables_not_printed", {{"Btn_Over_Text", "Cancel"}, {"HomeURL_UP", "x"}}, ""},
                    SkinCase{"control_characters_made_harmless", {{"status", "Extracting 'a\x1b[2J\nb'"}},
                             "status: Extracting 'a\xEF\xBF\xBD[2J b'\n"}),
    testing_support::CaseName());

TEST(ConsoleSkinTest, GetVariableAnswersTheValueSetLast) {
    std::ostringstream out;
    ui::ThrottledLines lines(out, ui::ThrottledLines::kInterval);
    ui::console::ConsoleSkin skin(lines);
    // A name that was never set reads back as an empty string, not as an error.
    EXPECT_EQ(skin.GetVariable("Btn_Up_Text"), "");
    skin.SetVariable("Btn_Up_Text", "Update");
    EXPECT_EQ(skin.GetVariable("Btn_Up_Text"), "Update");
}

}  // namespace
