// Tests of the input lines' routing between boxes and the dialog.
#include "ui/front/line_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_log.h"

namespace {

using testing_support::CommandLog;

// Lines read before Attach wait for the dialog. A trailing carriage return is dropped, the word
// after the space arrives as an argument, and the empty line still arrives as a command before the
// end mark.
TEST(LineInputTest, LinesWaitForTheDialogThenComeAsCommandsAndTheEndFollows) {
    std::istringstream in("Btn\nstartwindow 1\r\n\nclose\n");
    ui::LineInput input(in);
    CommandLog dialog;
    input.Attach(dialog);
    EXPECT_EQ(dialog.UntilEnd(),
              (std::vector<std::string>{"Btn", "startwindow|1", "", "close", "<end>"}));
}

// While a box is open, ReadLine gives it the lines. After CloseBox the kept Btn reaches the dialog
// first, while yes, read by the box and not kept, never does.
TEST(LineInputTest, AnOpenBoxTakesLinesAndWhatItKeepsComesFirstAfterIt) {
    std::istringstream in("Btn\nyes\nclose\n");
    ui::LineInput input(in);
    CommandLog dialog;
    input.OpenBox();
    input.Attach(dialog);  // nothing may reach the dialog while the box is open
    EXPECT_EQ(input.ReadLine(), "Btn");
    input.Keep("Btn");
    EXPECT_EQ(input.ReadLine(), "yes");
    input.CloseBox();
    EXPECT_EQ(dialog.UntilEnd(), (std::vector<std::string>{"Btn", "close", "<end>"}));
}

// At the end of input, ReadLine returns nullopt each time rather than waiting, and the dialog
// later gets only the end.
TEST(LineInputTest, ABoxAfterTheEndOfInputGetsNothingAtOnce) {
    std::istringstream in("");
    ui::LineInput input(in);
    input.OpenBox();
    EXPECT_EQ(input.ReadLine(), std::nullopt);
    EXPECT_EQ(input.ReadLine(), std::nullopt);
    input.CloseBox();
    CommandLog dialog;
    input.Attach(dialog);
    EXPECT_EQ(dialog.UntilEnd(), (std::vector<std::string>{"<end>"}));
}

}  // namespace
