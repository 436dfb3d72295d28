// Tests of the console front-end's screen on a pseudo-terminal: drawing in place, keys, boxes,
// resizes, a burst of updates, and the terminal given back.
#include "ui/front/console/screen_front_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "tests/support/command_log.h"
#include "tests/support/pseudo_terminal.h"
#include "ui/front/skin.h"

namespace {

using testing_support::PseudoTerminal;
using testing_support::VtScreen;

using testing_support::CommandLog;

// True while the terminal is in line mode, where input waits for Enter.
bool Canonical(const termios& modes) { return (modes.c_lflag & ICANON) != 0; }
// True while the terminal echoes typed characters back.
bool Echoing(const termios& modes) { return (modes.c_lflag & ECHO) != 0; }

// The dialog's set-up of the skin, as OnInitDialog makes it.
void SetUpSkin(ui::FrontEnd& front) {
    front.SetWindowTitle("Tesmarel");
    ui::Skin& skin = front.SkinMovie();
    skin.TGotoFrame("pm1", 0);
    skin.TGotoFrame("pm2", 0);
    skin.SetVariable("status", "Looking for updates");
    skin.SetVariable("windowModeText", "Window mode");
    skin.SetVariable("directlyRunText", "Start directly");
    skin.SetVariable("Btn_Up_Text", "Cancel");
    skin.SetVariable("OptionText_Up", "Options");
    skin.SetVariable("CloseText_Up", "Close");
    skin.SetVariable("HomeURL_UP", "http://127.0.0.1:9/");
    // Frame 0 of windowmode draws its box unticked, which the screen test reads as [ ].
    skin.TGotoFrame("windowmode", 0);
    skin.TGotoFrame("startdirect", 0);
}

class ScreenFrontEndTest : public testing::Test {
protected:
    // An 80 by 24 pseudo-terminal; the front end gets its program side while the test reads and
    // types on the other.
    PseudoTerminal terminal_{80, 24};
    // An empty line stream for front ends that take their keys from the terminal.
    std::istringstream noLines_;
};

TEST_F(ScreenFrontEndTest, DrawsInPlaceAndGivesTheTerminalBackBeforeExit) {
    const termios before = terminal_.Modes();
    ASSERT_TRUE(Canonical(before) && Echoing(before));
    // The same descriptor serves as both output and input, so keys come from the terminal.
    ui::console::ScreenFrontEnd front(terminal_.ProgramSide(), terminal_.ProgramSide(), noLines_);
    EXPECT_FALSE(Canonical(terminal_.Modes()));
    EXPECT_FALSE(Echoing(terminal_.Modes()));
    EXPECT_TRUE((terminal_.Modes().c_lflag & ISIG) != 0) << "Ctrl-C must still interrupt";

    SetUpSkin(front);
    ASSERT_TRUE(terminal_.WaitForText("[ Enter: Cancel ]")) << terminal_.ScreenText();
    front.SkinMovie().SetVariable("status", "Downloading '1201.zip'");
    front.SkinMovie().TGotoFrame("pm1", 50);
    front.SkinMovie().SetVariable("p1", "50%");
    ASSERT_TRUE(terminal_.WaitForText("] 50%")) << terminal_.ScreenText();
    terminal_.Inspect([](const VtScreen& screen) {
        EXPECT_EQ(screen.Row(0), " Tesmarel");
        EXPECT_EQ(screen.Row(2), " Downloading '1201.zip'");
        // The bar has 43 cells between its brackets; half of them is 21.5, drawn as 21 filled and
        // 22 empty.
        EXPECT_EQ(screen.Row(4), " Total [" + std::string(21, '#') + std::string(22, '-') + "] 50%");
        EXPECT_EQ(screen.Row(9), " [ ] w: Window mode");
        EXPECT_EQ(screen.Row(12), " o: Options   c: Close   v: Verify   h: http://127.0.0.1:9/");
        EXPECT_FALSE(screen.CursorVisible());
    });
    // Only the first paint clears the screen: later ones rewrite rows in place.
    const std::string output = terminal_.Output();
    // find and rfind agree only when the clear sequence appears at most once.
    EXPECT_EQ(output.find("\x1b[2J"), output.rfind("\x1b[2J"));

    // The last value is drawn even when the process ends right after setting it.
    front.SkinMovie().SetVariable("status", "Done");
    // BeforeExit must draw the pending status, show the cursor again and give back line mode and
    // echo.
    front.Boxes().BeforeExit(0);
    EXPECT_TRUE(terminal_.WaitFor([](const VtScreen& screen) { return screen.CursorVisible(); }));
    terminal_.Inspect([](const VtScreen& screen) { EXPECT_EQ(screen.Row(2), " Done"); });
    EXPECT_TRUE(Canonical(terminal_.Modes()));
    EXPECT_TRUE(Echoing(terminal_.Modes()));
    // Nothing is drawn after the end.
    const std::size_t ended = terminal_.Output().size();
    front.SkinMovie().SetVariable("status", "too late");
    // The pause gives any late drawing time to reach the terminal before the byte count is
    // compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(terminal_.Output().size(), ended);
}

TEST_F(ScreenFrontEndTest, KeysAreCommandsAndABoxTakesItsAnswer) {
    ui::console::ScreenFrontEnd front(terminal_.ProgramSide(), terminal_.ProgramSide(), noLines_);
    SetUpSkin(front);
    CommandLog dialog;
    front.AttachDialog(dialog);
    terminal_.Type("w");
    EXPECT_EQ(dialog.Wait(1), (std::vector<std::string>{"startwindow"}));

    // ShowBox waits for an answer, so it runs on another thread while the test types.
    auto answer = std::async(std::launch::async, [&] {
        return front.Boxes().ShowBox("Cancel the update?", "updater", platform::kQuestionBoxFlags);
    });
    ASSERT_TRUE(terminal_.WaitForText("y: Yes   n: No")) << terminal_.ScreenText();
    EXPECT_TRUE(terminal_.WaitForText("| Cancel the update?"));
    // Neither key reaches the dialog either: afterwards it holds only startwindow and, later,
    // home.
    terminal_.Type("\rc");  // not answers: dropped
    terminal_.Type("y");
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(answer.get(), platform::IDYES);
    EXPECT_TRUE(terminal_.WaitFor([](const VtScreen& screen) { return !screen.Shows("Cancel the update?"); }))
        << terminal_.ScreenText();
    terminal_.Type("h");
    EXPECT_EQ(dialog.Wait(2), (std::vector<std::string>{"startwindow", "home"}));
}

TEST_F(ScreenFrontEndTest, ResizeRedrawsForTheNewSize) {
    ui::console::ScreenFrontEnd front(terminal_.ProgramSide(), terminal_.ProgramSide(), noLines_);
    SetUpSkin(front);
    front.SkinMovie().TGotoFrame("pm1", 45);
    front.SkinMovie().SetVariable("p1", "45%");
    ASSERT_TRUE(terminal_.WaitForText("] 45%"));
    // At 40 columns the bar no longer fits, so the row becomes the label and the percent, and
    // every row must stay under 40 bytes.
    terminal_.Resize(40, 12);
    // The kernel signals the terminal's foreground group, which this test is not: as it would.
    ::raise(SIGWINCH);
    ASSERT_TRUE(terminal_.WaitForText(" Total 45%")) << terminal_.ScreenText();
    terminal_.Inspect([](const VtScreen& screen) {
        for (int row = 0; row < 12; ++row) EXPECT_LT(screen.Row(row).size(), 40u) << row;
        EXPECT_EQ(screen.RowWith("Total"), " Total 45%");
    });
}

TEST_F(ScreenFrontEndTest, KoreanTextsAreClippedByTheColumnsTheTerminalGivesThem) {
    ui::console::ScreenFrontEnd front(terminal_.ProgramSide(), terminal_.ProgramSide(), noLines_);
    SetUpSkin(front);
    // 압축 해제 중 '데이터/…' : far wider than 80 columns once each syllable takes two.
    std::string status = "\xEC\x95\x95\xEC\xB6\x95 \xED\x95\xB4\xEC\xA0\x9C \xEC\xA4\x91 '";
    for (int i = 0; i < 40; ++i) status += "\xEB\x8D\xB0";
    status += "'";
    front.SkinMovie().SetVariable("status", status);
    front.SkinMovie().SetVariable("p1", "7%");
    ASSERT_TRUE(terminal_.WaitForText("] 7%")) << terminal_.ScreenText();
    terminal_.Inspect([&](const VtScreen& screen) {
        // Had a syllable been counted as one column, the row would have wrapped onto the next.
        // The middle gave way: what is left is the status's beginning and end.
        const std::string row = screen.Row(2).substr(1);
        const std::size_t ellipsis = row.find("\xE2\x80\xA6");
        ASSERT_NE(ellipsis, std::string::npos) << row;
        EXPECT_TRUE(status.starts_with(row.substr(0, ellipsis))) << row;
        // The ellipsis takes three bytes, which are skipped before the tail is compared.
        EXPECT_TRUE(status.ends_with(row.substr(ellipsis + 3))) << row;
        // More than 100 bytes fit in the 80 columns, so the clipping counts columns, not bytes.
        EXPECT_GT(row.size(), 100u);
        // An empty next row shows that nothing wrapped.
        EXPECT_EQ(screen.Row(3), "");
    });
}

TEST_F(ScreenFrontEndTest, InputThatIsNotATerminalIsReadAsLines) {
    std::istringstream lines("maybe\nno\nhome\n");
    const termios before = terminal_.Modes();
    {
        // With an input of -1 the terminal is only drawn on, and keys come from the line stream.
        ui::console::ScreenFrontEnd front(terminal_.ProgramSide(), -1, lines);
        // The terminal only draws: its input modes stay as they were.
        EXPECT_TRUE(Canonical(terminal_.Modes()));
        // maybe is not an answer and is skipped; no answers the box.
        EXPECT_EQ(front.Boxes().ShowBox("Cancel the update?", "updater", platform::kQuestionBoxFlags),
                  platform::IDNO);
        CommandLog dialog;
        front.AttachDialog(dialog);
        // The remaining line reaches the dialog, followed by the end of input.
        EXPECT_EQ(dialog.UntilEnd(), (std::vector<std::string>{"home", "<end>"}));
    }
    // Once the front end is destroyed, the local modes are exactly as before.
    EXPECT_EQ(terminal_.Modes().c_lflag, before.c_lflag);
}

TEST_F(ScreenFrontEndTest, BurstOfProgressLeavesTheCallerFreeAndTheTerminalQuiet) {
    ui::console::ScreenFrontEnd front(terminal_.ProgramSide(), terminal_.ProgramSide(), noLines_);
    SetUpSkin(front);
    ASSERT_TRUE(terminal_.WaitForText("[ Enter: Cancel ]"));
    const std::size_t before = terminal_.Output().size();
    ui::Skin& skin = front.SkinMovie();
    const auto start = std::chrono::steady_clock::now();
    auto slowest = std::chrono::steady_clock::duration::zero();
    // 100,000 updates in a row; the test measures the caller's time for each call and the bytes
    // written.
    for (int i = 1; i <= 100000; ++i) {
        const auto call = std::chrono::steady_clock::now();
        skin.SetVariable("p2", std::to_string(i) + "/100000");
        // i / 1000 moves the bar from 0 to 100.
        skin.TGotoFrame("pm2", i / 1000);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - call);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(terminal_.WaitForText("] 100000/100000")) << terminal_.ScreenText();
    const std::size_t written = terminal_.Output().size() - before;
    // One row rewritten per frame of 30 ms, not 100,000 of them (about 10 MB unthrottled).
    const auto frames = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 30 + 2;
    EXPECT_LE(written, static_cast<std::size_t>(frames) * 200) << written << " bytes in " << frames << " frames";
    // Finishing all calls in under two seconds shows that drawing does not hold the caller back.
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    // The slowest call and the burst time are kept as test properties for the report.
    RecordProperty("slowest_call_us", static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(slowest).count()));
    RecordProperty("burst_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

}  // namespace
