// Tests of the input lines' routing between boxes and the dialog.
#include "ui/front/line_input.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ui/front/skin.h"

namespace {

// Takes every command posted to it, and notes the end of input as "<end>".
class CommandLog : public platform::MessageTarget {
public:
    void PostMessage(unsigned message, std::uint64_t wParam, std::int64_t) override {
        std::lock_guard lock(mutex_);
        if (message == ui::MsgSkinCommand) {
            const auto command = ui::TakeSkinCommand(wParam);
            entries_.push_back(command->argument.empty() ? command->command
                                                         : command->command + "|" + command->argument);
        } else if (message == ui::MsgInputEnded) {
            entries_.push_back("<end>");
        }
        changed_.notify_all();
    }

    // Waits (a few seconds at most) until the end of input was posted, then returns the log.
    std::vector<std::string> UntilEnd() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5),
                          [this] { return !entries_.empty() && entries_.back() == "<end>"; });
        return entries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

TEST(LineInputTest, LinesWaitForTheDialogThenComeAsCommandsAndTheEndFollows) {
    std::istringstream in("Btn\nstartwindow 1\r\n\nclose\n");
    ui::LineInput input(in);
    CommandLog dialog;
    input.Attach(dialog);
    EXPECT_EQ(dialog.UntilEnd(),
              (std::vector<std::string>{"Btn", "startwindow|1", "", "close", "<end>"}));
}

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
