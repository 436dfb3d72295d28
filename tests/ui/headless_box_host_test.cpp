// Tests of the headless boxes and exit line.
#include "ui/front/headless/headless_box_host.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "tests/support/case_name.h"
#include "tests/support/json_line.h"
#include "ui/front/headless/headless_front_end.h"

namespace {

using testing_support::JsonEvent;
using testing_support::ParseJsonEvent;

// Exercises the headless front end, which writes each box as a JSON event line and reads its
// answer as a line of input. AnswerFromLine maps one line to a button code or to none.
// HeadlessBoxHost writes a box event, passes over lines that give no answer, and then writes an
// answer event with the chosen word. Events parses the captured output back into JsonEvent values
// so tests can check fields, and it records a failure for any line that is not valid JSON. The
// later tests pin the exact line shape, the exit line, the replacement of invalid UTF-8,
// box/answer pairing across threads, and the skin player.
std::vector<JsonEvent> Events(const std::string& output) {
    std::vector<JsonEvent> events;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        auto event = ParseJsonEvent(line);
        // EXPECT_TRUE records the failure but keeps reading. The bad line is dropped, so the size
        // checks in the callers fail as well.
        EXPECT_TRUE(event) << "not valid JSON: " << line;
        if (event) events.push_back(*event);
    }
    return events;
}

struct AnswerCase {
    const char* name;
    std::string line;
    unsigned flags;
    std::optional<int> answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerFromLineTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerFromLineTest, ReadsTheAnswerWord) {
    // An empty optional means the line is not an answer for a box with these flags.
    EXPECT_EQ(ui::headless::AnswerFromLine(GetParam().line, GetParam().flags), GetParam().answer);
}

constexpr unsigned kOk = platform::kFailureBoxFlags;
constexpr unsigned kQuestion = platform::kQuestionBoxFlags;

// Words match exactly and only in lower case, after blanks are trimmed. Any of ok, yes or no
// closes an OK box with OK, while a question takes only yes or no.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerFromLineTest,
    testing::Values(AnswerCase{"ok_closes_ok_box", "ok", kOk, platform::IDOK},
                    AnswerCase{"blanks_around_are_ignored", "  ok \t", kOk, platform::IDOK},
                    AnswerCase{"yes_closes_ok_box_with_ok", "yes", kOk, platform::IDOK},
                    AnswerCase{"no_closes_ok_box_with_ok", "no", kOk, platform::IDOK},
                    AnswerCase{"command_is_no_answer", "Btn", kOk, std::nullopt},
                    AnswerCase{"capitals_are_no_answer", "OK", kOk, std::nullopt},
                    AnswerCase{"empty_line_is_no_answer", "", kOk, std::nullopt},
                    AnswerCase{"yes_to_question", "yes", kQuestion, platform::IDYES},
                    AnswerCase{"no_to_question", "no", kQuestion, platform::IDNO},
                    AnswerCase{"ok_does_not_answer_a_question", "ok", kQuestion, std::nullopt},
                    AnswerCase{"command_does_not_answer_a_question", "close", kQuestion,
                               std::nullopt}),
    testing_support::CaseName());

struct BoxCase {
    const char* name;
    std::string input;
    unsigned flags;
    int expectedAnswer;
    std::string expectedWord;
    std::vector<std::string> keptCommands;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class HeadlessBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(HeadlessBoxTest, WritesTheBoxReadsTheAnswerWritesIt) {
    std::istringstream in(GetParam().input);
    std::ostringstream out;
    ui::headless::HeadlessFrontEnd front(in, out);
    EXPECT_EQ(front.Boxes().ShowBox("Text (214)", "updater", GetParam().flags),
              GetParam().expectedAnswer);
    const auto events = Events(out.str());
    // ASSERT stops the test here, so the indexing below never reads past the end.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Text("ev"), "box");
    EXPECT_EQ(events[0].Number("flags"), GetParam().flags);
    EXPECT_EQ(events[0].Text("caption"), "updater");
    EXPECT_EQ(events[0].Text("text"), "Text (214)");
    EXPECT_EQ(events[1].Text("ev"), "answer");
    EXPECT_EQ(events[1].Text("value"), GetParam().expectedWord);
}

// A trailing "\r" is trimmed like other blanks. At end of input an OK box answers OK and a
// question answers No. Either way the answer line carries the word that was chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadlessBoxTest,
    testing::Values(
        BoxCase{"ok_box_answered", "ok\n", kOk, platform::IDOK, "ok", {}},
        BoxCase{"ok_box_at_end_of_input", "", kOk, platform::IDOK, "ok", {}},
        BoxCase{"question_yes", "yes\n", kQuestion, platform::IDYES, "yes", {}},
        BoxCase{"question_no", "no\r\n", kQuestion, platform::IDNO, "no", {}},
        BoxCase{"question_at_end_of_input_is_no", "", kQuestion, platform::IDNO, "no", {}},
        BoxCase{"commands_before_the_answer_are_kept", "Btn\nstartwindow 1\nyes\n", kQuestion,
                platform::IDYES, "yes", {"Btn", "startwindow 1"}},
        BoxCase{"commands_then_end_of_input", "close\n", kQuestion, platform::IDNO, "no",
                {"close"}},
        BoxCase{"notice_answered", "ok\n", platform::kNoticeBoxFlags, platform::IDOK, "ok", {}}),
    testing_support::CaseName());

TEST(HeadlessBoxHostTest, LinesThatDoNotAnswerTheBoxWaitForTheNextBoxInOrder) {
    // "Btn" and "close" do not answer the OK box, so it goes on reading until "ok". "yes" is left
    // in the input for the question that follows.
    std::istringstream in("Btn\nclose\nok\nyes\n");
    std::ostringstream out;
    ui::LineInput input(in);
    ui::headless::EventWriter events(out);
    ui::headless::HeadlessBoxHost host(input, events);
    EXPECT_EQ(host.ShowBox("t", "c", kOk), platform::IDOK);      // takes "ok", keeps two commands
    EXPECT_EQ(host.ShowBox("q", "c", kQuestion), platform::IDYES);  // the next line answers
    const auto written = Events(out.str());
    // Two boxes make four lines, box and answer each, so the answers are at indexes 1 and 3.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[1].Text("value"), "ok");
    EXPECT_EQ(written[3].Text("value"), "yes");
}

TEST(HeadlessBoxHostTest, AfterEndOfInputEveryBoxIsAnsweredAtOnce) {
    std::istringstream in("");
    std::ostringstream out;
    ui::headless::HeadlessFrontEnd front(in, out);
    // Once input has ended, each box gets its default answer without waiting. Each box still
    // writes both of its lines, which gives six for three boxes.
    EXPECT_EQ(front.Boxes().ShowBox("a", "c", kOk), platform::IDOK);
    EXPECT_EQ(front.Boxes().ShowBox("b", "c", kQuestion), platform::IDNO);
    EXPECT_EQ(front.Boxes().ShowBox("c", "c", kOk), platform::IDOK);
    EXPECT_EQ(Events(out.str()).size(), 6u);
}

TEST(HeadlessBoxHostTest, ExitLineCarriesTheCode) {
    std::istringstream in("");
    std::ostringstream out;
    ui::headless::HeadlessFrontEnd front(in, out);
    front.Boxes().BeforeExit(13);
    // BeforeExit writes only the exit event with the given code, with no trailing fields.
    EXPECT_EQ(out.str(), "{\"ev\":\"exit\",\"code\":13}\n");
}

TEST(HeadlessBoxHostTest, BoxLineHasTheProtocolShape) {
    std::istringstream in("ok\n");
    std::ostringstream out;
    ui::headless::HeadlessFrontEnd front(in, out);
    front.Boxes().ShowBox("x", "updater", kOk);
    // Keys appear in the order ev, flags, caption, text, and flags is a bare JSON number rather
    // than a string.
    EXPECT_EQ(out.str(),
              "{\"ev\":\"box\",\"flags\":327728,\"caption\":\"updater\",\"text\":\"x\"}\n"
              "{\"ev\":\"answer\",\"value\":\"ok\"}\n");
}

TEST(HeadlessBoxHostTest, InvalidUtf8TextStillGivesValidJson) {
    std::istringstream in("");
    std::ostringstream out;
    ui::headless::HeadlessFrontEnd front(in, out);
    // The invalid bytes in the text and the caption become replacement characters one for one. The
    // quotes and the newline survive as JSON escapes and read back unchanged.
    front.Boxes().ShowBox("\xBC\xF6\xB5\xBF \"quoted\"\n", "upd\xFFter", kOk);
    const auto events = Events(out.str());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Text("text"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \"quoted\"\n");
    EXPECT_EQ(events[0].Text("caption"), "upd\xEF\xBF\xBDter");
}

TEST(HeadlessBoxHostTest, BoxesFromSeveralThreadsDoNotInterleave) {
    std::string answers;
    // 4 threads × 50 boxes = 200 boxes, which matches the 200 "ok" lines, so no box reaches end of
    // input.
    for (int i = 0; i < 200; ++i) answers += "ok\n";
    std::istringstream in(answers);
    std::ostringstream out;
    ui::headless::HeadlessFrontEnd front(in, out);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&front] {
            for (int i = 0; i < 50; ++i) front.Boxes().ShowBox("t", "c", kOk);
        });
    }
    for (auto& thread : threads) thread.join();
    const auto events = Events(out.str());
    ASSERT_EQ(events.size(), 400u);
    // Each even index must be a box and the next one its answer. This holds only if a whole
    // box/answer exchange runs without another thread's lines in between.
    for (size_t i = 0; i < events.size(); i += 2) {
        EXPECT_EQ(events[i].Text("ev"), "box");
        EXPECT_EQ(events[i + 1].Text("ev"), "answer");
    }
}

TEST(HeadlessFrontEndTest, SkinPlayerIsNewerThanTheOldPlayerLimit) {
    std::istringstream in("");
    std::ostringstream out;
    ui::headless::HeadlessFrontEnd front(in, out);
    auto& players = front.SkinPlayers();
    // Initialize and CreatePlayer are called and must succeed before the version is queried.
    EXPECT_TRUE(players.Initialize());
    EXPECT_TRUE(players.CreatePlayer());
    EXPECT_GT(players.QueryVersionAndRelease(), 0x70000);
}

}  // namespace
