// Tests of keys as skin commands and box answers, read from a pipe as from a terminal.
#include "ui/front/console/key_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "tests/support/case_name.h"
#include "tests/support/command_log.h"

namespace {

using testing_support::CommandLog;

// A pipe standing in for the terminal: the test types on its write end.
class KeyInputTest : public testing::Test {
protected:
    // Types keys into a pipe that KeyInput reads, and checks the dialog commands and box answers
    // it produces. The fixture owns both pipe ends. Type writes to the write end, and EndInput
    // closes it so KeyInput sees end of input. Frames lets KeyInput look up check box states in
    // frames_, where window mode is off and direct start is on. Commands reach a CommandLog given
    // to Attach, and end of input shows there as "<end>". Toggles start from those states and then
    // alternate on each press, though frames_ never changes. AnswerBox calls its show callback,
    // takes keys until one answers, and leaves later keys to be commands.
    KeyInputTest() {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        read_ = ends[0];
        write_ = ends[1];
    }
    ~KeyInputTest() override {
        ::close(read_);
        // EndInput sets write_ to -1, so the destructor does not close that end a second time.
        if (write_ >= 0) ::close(write_);
    }
    // ASSERT inside a void helper stops only this helper; a short write still marks the test
    // failed.
    void Type(const std::string& keys) { ASSERT_EQ(::write(write_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    void EndInput() {
        ::close(write_);
        write_ = -1;
    }
    // The check boxes as the screen shows them.
    std::function<int(std::string_view)> Frames() {
        // operator[] inserts 0 for a clip that is not in the map, so unknown check boxes read as
        // off.
        return [this](std::string_view clip) { return frames_[std::string(clip)]; };
    }

    int read_ = -1;
    int write_ = -1;
    std::map<std::string, int> frames_ = {{"windowmode", 0}, {"startdirect", 1}};
};

struct KeyCase {
    const char* name;
    std::string keys;
    std::vector<std::string> commands;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyCommandTest : public KeyInputTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCommandTest, PostsTheCommandsOfTheKeys) {
    ui::console::KeyInput input(read_, Frames());
    CommandLog dialog;
    input.Attach(dialog);
    Type(GetParam().keys);
    EndInput();
    std::vector<std::string> expected = GetParam().commands;
    // "<end>" comes last because EndInput closes the pipe after all keys are typed.
    expected.push_back("<end>");
    EXPECT_EQ(dialog.Wait(expected.size()), expected);
}

// Window mode shows off and direct start on.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyCommandTest,
    testing::Values(KeyCase{"enter_as_cr_or_lf", "\r\n", {"Btn", "Btn"}},
                    KeyCase{"close_option_home", "coh", {"close", "option", "home"}},
                    KeyCase{"capitals_too", "COH", {"close", "option", "home"}},
                    KeyCase{"verify_and_repair", "vV", {"repair", "repair"}},
                    KeyCase{"toggles_from_the_check_boxes", "wd", {"startwindow", "donotstartdirect"}},
                    KeyCase{"quick_toggles_alternate", "wwwdd",
                            {"startwindow", "donotstartwindow", "startwindow", "donotstartdirect", "startdirect"}},
                    KeyCase{"other_keys_and_sequences_do_nothing", "xyn q\x1b[D\x1b[C", {}}),
    testing_support::CaseName());

TEST_F(KeyInputTest, KeysBeforeTheDialogWaitForIt) {
    ui::console::KeyInput input(read_, Frames());
    Type("w\r");
    // The pause lets KeyInput read the keys before any dialog is attached. Attach must then
    // deliver them in the order they were typed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CommandLog dialog;
    input.Attach(dialog);
    EXPECT_EQ(dialog.Wait(2), (std::vector<std::string>{"startwindow", "Btn"}));
}

struct AnswerCase {
    const char* name;
    unsigned flags;
    std::string keys;
    int answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class KeyAnswerTest : public KeyInputTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(KeyAnswerTest, BoxTakesItsAnswerAndDropsOtherKeys) {
    const AnswerCase& c = GetParam();
    ui::console::KeyInput input(read_, Frames());
    CommandLog dialog;
    input.Attach(dialog);
    bool shown = false;
    // Keys are typed only from inside the callback, so they arrive after the box is shown and are
    // taken by the box rather than becoming commands.
    const int answer = input.AnswerBox(c.flags, [&] {
        shown = true;
        Type(c.keys);
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, c.answer);
    // Keys after the answer are commands again; none of those before it became one.
    Type("o");
    EndInput();
    // Exactly "option" and "<end>" are expected, which proves that no key typed while the box was
    // open was posted as a command.
    EXPECT_EQ(dialog.Wait(2), (std::vector<std::string>{"option", "<end>"}));
}

constexpr unsigned kQuestion = platform::kQuestionBoxFlags;
constexpr unsigned kFailure = platform::kFailureBoxFlags;

// A question ignores Enter, command letters and the arrow sequence until y or n. An OK box ignores
// letters until Enter, given as "\r" or "\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyAnswerTest,
    testing::Values(AnswerCase{"question_y", kQuestion, "y", platform::IDYES},
                    AnswerCase{"question_capital_n", kQuestion, "N", platform::IDNO},
                    AnswerCase{"question_ignores_enter_and_commands", kQuestion, "\rcwd\x1b[Bn", platform::IDNO},
                    AnswerCase{"ok_box_enter", kFailure, "\r", platform::IDOK},
                    AnswerCase{"ok_box_ignores_letters", kFailure, "ycw\n", platform::IDOK}),
    testing_support::CaseName());

struct EndCase {
    const char* name;
    unsigned flags;
    int answer;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class KeyEndTest : public KeyInputTest, public testing::WithParamInterface<EndCase> {};

TEST_P(KeyEndTest, EndOfInputAnswersAtOnce) {
    ui::console::KeyInput input(read_, Frames());
    // Closing the pipe from inside the callback makes end of input the box's only answer.
    const int answer = input.AnswerBox(GetParam().flags, [&] { EndInput(); });
    EXPECT_EQ(answer, GetParam().answer);
    // A second box after end of input also answers at once with the same default, without blocking
    // on the closed pipe.
    EXPECT_EQ(input.AnswerBox(GetParam().flags, [] {}), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyEndTest,
                         testing::Values(EndCase{"question_no", kQuestion, platform::IDNO},
                                         EndCase{"ok_box_ok", kFailure, platform::IDOK}),
                         testing_support::CaseName());

}  // namespace
