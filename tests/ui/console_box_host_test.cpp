// Tests of the console boxes.
#include "ui/front/console/console_front_end.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/case_name.h"

namespace {

// Drives the console front end with scripted input and checks what its boxes print and return.
// Each box case feeds its input to ConsoleFrontEnd through an istringstream, calls ShowBox with
// the case's flags, and checks two things: the returned button code, and the "[caption] text" line
// in the captured output. The other tests check that bytes which steer the terminal become
// replacement characters, that configured button labels reach the prompt, and that the skin player
// reports a version above 0x70000.
struct ConsoleCase {
    const char* name;
    unsigned flags;
    std::string input;
    int answer;
};

// Google Test prints a parameter through PrintTo, so failure messages show the case name instead
// of raw input bytes.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleBoxTest : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleBoxTest, PrintsTheBoxAndReadsTheAnswer) {
    std::istringstream in(GetParam().input);
    std::ostringstream out;
    ui::console::ConsoleFrontEnd front(in, out);
    EXPECT_EQ(front.Boxes().ShowBox("The updater is already running. (214)", "updater",
                                     GetParam().flags),
              GetParam().answer);
    EXPECT_NE(out.str().find("[updater] The updater is already running. (214)"), std::string::npos);
}

constexpr unsigned kQuestion = platform::kQuestionBoxFlags;

// An OK box accepts Enter or end of input. A question takes y or no, asks again after a line it
// does not know, and answers No when input ends without a valid answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleBoxTest,
    testing::Values(ConsoleCase{"ok_box_enter", platform::kFailureBoxFlags, "\n", platform::IDOK},
                    ConsoleCase{"ok_box_end_of_input", platform::kFailureBoxFlags, "", platform::IDOK},
                    ConsoleCase{"question_y", kQuestion, "y\n", platform::IDYES},
                    ConsoleCase{"question_no", kQuestion, "no\n", platform::IDNO},
                    ConsoleCase{"question_asks_again", kQuestion, "maybe\nyes\n", platform::IDYES},
                    ConsoleCase{"question_end_of_input", kQuestion, "maybe\n", platform::IDNO}),
    testing_support::CaseName());

TEST(ConsoleBoxHostTest, TextKeepsItsLinesAndLosesWhatWouldSteerTheTerminal) {
    std::istringstream in("\n");
    std::ostringstream out;
    ui::console::ConsoleFrontEnd front(in, out);
    // The ESC and BEL bytes each become the three-byte replacement character, while the blank line
    // stays, so the text keeps its shape but cannot steer the terminal.
    front.Boxes().ShowBox("A patch cannot be downloaded.\n\n1202.z\x1b]0;owned\x07" "02 (798)", "updater",
                          platform::kFailureBoxFlags);
    EXPECT_TRUE(out.str().starts_with("[updater] A patch cannot be downloaded.\n\n1202.z\xEF\xBF\xBD]0;owned"
                                      "\xEF\xBF\xBD" "02 (798)\nPress Enter (OK) to continue."))
        << out.str();
}

// The prompt names the buttons as the configuration does; the keys stay y, n and Enter.
TEST(ConsoleBoxHostTest, PromptNamesTheConfiguredButtons) {
    // Labels are given in the order yes, no, OK, as the expected prompts show. They are global
    // state, so they are cleared again below. EXPECT_EQ does not return early, so the reset runs
    // even when a check fails.
    platform::SetBoxButtonLabels({"Ja", "Nein", "Gut"});
    // "maybe" makes the question prompt a second time, "y" answers it, and the empty line then
    // closes the failure box with OK.
    std::istringstream in("maybe\ny\n\n");
    std::ostringstream out;
    ui::console::ConsoleFrontEnd front(in, out);
    EXPECT_EQ(front.Boxes().ShowBox("Abbrechen?", "updater", kQuestion), platform::IDYES);
    EXPECT_EQ(front.Boxes().ShowBox("Fehler", "updater", platform::kFailureBoxFlags), platform::IDOK);
    platform::SetBoxButtonLabels({});
    // Prompts end without a newline because the answer is typed on the same line. The typed
    // newlines do not appear in the output.
    EXPECT_EQ(out.str(), "[updater] Abbrechen?\nAnswer y (Ja) or n (Nein): Answer y (Ja) or n (Nein): "
                         "[updater] Fehler\nPress Enter (Gut) to continue.");
}

// Why a key opened nothing is a line of its own, with nothing in it that steers the terminal.
TEST(ConsoleFrontEndTest, NoteToThePlayerIsAPlainLine) {
    std::istringstream in("");
    std::ostringstream out;
    ui::console::ConsoleFrontEnd front(in, out);
    // The ESC byte in the path becomes a replacement character, and TellPlayer adds one newline at
    // the end.
    front.TellPlayer("There is no option tool to open: /g/release/vyConfig.exe\x1b[2J does not exist.");
    EXPECT_EQ(out.str(), "There is no option tool to open: /g/release/vyConfig.exe\xEF\xBF\xBD[2J does not exist.\n");
}

TEST(ConsoleFrontEndTest, SkinPlayerIsNewerThanTheOldPlayerLimit) {
    std::istringstream in("");
    std::ostringstream out;
    ui::console::ConsoleFrontEnd front(in, out);
    EXPECT_GT(front.SkinPlayers().QueryVersionAndRelease(), 0x70000);
}

}  // namespace
