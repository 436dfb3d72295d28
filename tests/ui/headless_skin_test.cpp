// Tests of the headless skin and launch events: the protocol lines the dialog's calls produce.
#include "ui/front/headless/headless_skin.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ui/front/headless/launch_events.h"

namespace {

// Checks the JSON lines that HeadlessSkin and LaunchEvents write through an EventWriter.
// SetVariable becomes a var event, TGotoFrame becomes a frame event, and LoadMovie writes nothing.
// GetVariable returns the last value set for the exact name. TGetProperty answers sizes and
// positions as decimal strings. LaunchEvents writes one launch line per Launched call, with a
// runner field only when one is given.
TEST(HeadlessSkinTest, VariablesAndFramesBecomeProtocolLines) {
    std::ostringstream out;
    {
        // Gone before the output is read: progress lines kept back are written by then.
        ui::headless::EventWriter events(out);
        ui::headless::HeadlessSkin skin(events);
        skin.SetVariable("status", "Downloading '1202.z03'");
        skin.TGotoFrame("pm1", 37);
        // The quotes inside the value come out escaped as \" in the JSON line.
        skin.SetVariable("p2", "8.192KB/\"x\"");
        skin.LoadMovie(0, "/install/zaduvav.skin.html");  // nothing to show for it
    }
    // Lines come out in call order, and the frame number is a bare JSON number.
    EXPECT_EQ(out.str(),
              "{\"ev\":\"var\",\"name\":\"status\",\"value\":\"Downloading '1202.z03'\"}\n"
              "{\"ev\":\"frame\",\"clip\":\"pm1\",\"frame\":37}\n"
              "{\"ev\":\"var\",\"name\":\"p2\",\"value\":\"8.192KB/\\\"x\\\"\"}\n");
}

TEST(HeadlessSkinTest, GetVariableAnswersTheLastValueSet) {
    std::ostringstream out;
    ui::headless::EventWriter events(out);
    ui::headless::HeadlessSkin skin(events);
    EXPECT_EQ(skin.GetVariable("Btn_Up_Text"), "");
    skin.SetVariable("Btn_Up_Text", "Cancel");
    skin.SetVariable("Btn_Up_Text", "Start");
    EXPECT_EQ(skin.GetVariable("Btn_Up_Text"), "Start");
    EXPECT_EQ(skin.GetVariable("btn_up_text"), "");  // names are compared exactly
}

TEST(HeadlessSkinTest, PropertiesDescribeTheWindowAndTheNoticeArea) {
    std::ostringstream out;
    ui::headless::EventWriter events(out);
    ui::headless::HeadlessSkin skin(events);
    // The test reads properties 8 and 9 as width and height, and 0 and 1 as position. "bgtop" and
    // "/" give the window size.
    const int width = std::stoi(skin.TGetProperty("bgtop", 8));
    const int height = std::stoi(skin.TGetProperty("/", 9));
    const int x = std::stoi(skin.TGetProperty("notice", 0));
    const int y = std::stoi(skin.TGetProperty("notice", 1));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // The notice area, from its position plus its size, must fit inside the window on both axes.
    EXPECT_LE(x + std::stoi(skin.TGetProperty("notice", 8)), width);
    EXPECT_LE(y + std::stoi(skin.TGetProperty("notice", 9)), height);
    // A clip that is not known answers "0" rather than an empty string, so std::stoi-style callers
    // still get a number.
    EXPECT_EQ(skin.TGetProperty("nothing", 8), "0");
}

TEST(LaunchEventsTest, EveryLaunchIsOneLine) {
    std::ostringstream out;
    ui::headless::EventWriter events(out);
    ui::headless::LaunchEvents launches(events);
    // Fields are given by position: file, params, dir, runner, result. They are written in that
    // order, with runner left out while it is empty.
    launches.Launched({"/i/release/vy.exe", "-SERVICE -WINDOWMODE 1", "/i/release/", "", 42});
    launches.Launched({"/i/release/vyConfig.exe", "", "/i/release/", "", 2});
    // A non-empty runner adds a runner key between dir and result.
    launches.Launched({"/i/release/vy.exe", "-SERVICE -WINDOWMODE 0", "/i/release/", "wine", 42});
    EXPECT_EQ(out.str(),
              "{\"ev\":\"launch\",\"file\":\"/i/release/vy.exe\",\"params\":\"-SERVICE -WINDOWMODE "
              "1\",\"dir\":\"/i/release/\",\"result\":42}\n"
              "{\"ev\":\"launch\",\"file\":\"/i/release/vyConfig.exe\",\"params\":\"\",\"dir\":\"/i/"
              "release/\",\"result\":2}\n"
              "{\"ev\":\"launch\",\"file\":\"/i/release/vy.exe\",\"params\":\"-SERVICE -WINDOWMODE "
              "0\",\"dir\":\"/i/release/\",\"runner\":\"wine\",\"result\":42}\n");
}

}  // namespace
