// The gtk window end to end: the real updater on a virtual display plays the shipped HTML skin,
// runs an update against nginx, and is driven through its page and with real pointer and key
// events, as a player would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "settings/exit_codes.h"
#include "tests/e2e/update_session.h"
#include "tests/support/case_name.h"
#include "tests/support/loopback.h"
#include "tests/support/test_config.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using e2e::EventsOf;
using e2e::Published;
using e2e::ReadTree;
using e2e::Scenario;
using e2e::TreeDifferences;
using testing_support::JsonEvent;
using testing_support::ReadFileBytes;

constexpr long long kQuestionBox = 0x50024;
constexpr const char* kNoticeText = "Season of the Moon begins on Friday";

// A configuration shipped in dist/, its server and notice addresses replaced.
std::string DistConfig(const std::string& name, const std::string& revisions, const std::string& notice) {
    std::string text = ReadFileBytes(fs::path(DIST_DIR) / name);
    for (const auto& [key, value] : {std::pair{"Revisions", revisions}, std::pair{"Notice", notice}}) {
        const std::string attributes = std::string("Key=\"") + key + "\" Value=\"";
        text = std::regex_replace(text, std::regex(attributes + "[^\"]*\""), attributes + value + "\"");
    }
    return text;
}

// The value of a key of a configuration's text ("" when it has none); the shipped files write
// their values without entities.
std::string ConfigValue(const std::string& config, const std::string& key) {
    std::smatch match;
    if (!std::regex_search(config, match, std::regex("<(String|URL) Key=\"" + key + "\" Value=\"([^\"]*)\""))) {
        return "";
    }
    return match[2];
}

// A JavaScript string literal of `text`.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The updater in its window, with the probe's commands and the events it writes.
class WindowTest : public e2e::UpdateSessionTest {
protected:
    // Publishes the scenario on a server that serves the patch files slowly, so the player has
    // time to press buttons during the download; installs the game with the shipped skin and a
    // notice page of the server; starts the updater in its window.
    // The installation's configuration is testConfig_, or with distConfig_ set that file of dist/.
    void StartWindow(const Scenario& scenario, bool withSkin = true) {
        testing_support::NginxServer::Options slow;
        slow.extraServerConfig = "location /patch/ { limit_rate 256k; }";
        published_ = e2e::PublishScenario(site_.Path(), scenario);
        std::ofstream(site_ / "notice.html") << "<html><body>" << kNoticeText << "</body></html>";
        StartServer(slow);
        Install(scenario.game);
        if (withSkin) fs::copy_file(SKIN_FILE, install_ / "zaduvav.skin.html");
        const std::string revisions = server_->BaseUrl() + "patch/";
        const std::string notice = noticeAddress_.empty() ? server_->BaseUrl() + "notice.html" : noticeAddress_;
        if (distConfig_.empty()) {
            testConfig_.Set("Revisions", revisions).Set("Notice", notice).WriteTo(install_.Path());
        } else {
            config_ = DistConfig(distConfig_, revisions, notice);
            std::ofstream(install_ / "updater.config.xml") << config_;
        }
        installed_ = ReadTree(install_.Path());
        child_ = Launch({"--ui", "gtk"}, {"DISPLAY=" + display_.Name(), "UPDATER_GTK_PROBE=1"});
    }

    // Runs a one-line script in the skin (or the notice view) and returns its value as text.
    std::string Eval(const std::string& script, bool notice = false) {
        child_->WriteLine((notice ? "evalnotice " : "eval ") + script);
        const bool answered = ReadUntil(*child_, events_, [](const JsonEvent& e) { return e.Text("ev") == "eval"; });
        EXPECT_TRUE(answered) << "no answer to " << script << Happenings();
        if (!answered) return "<no answer>";
        const JsonEvent& answer = events_.back();
        return answer.members.count("error") ? "<error: " + answer.Text("error") + ">" : answer.Text("value");
    }

    // Asks until the page gives `expected` for `script`, for up to `timeoutMs`.
    bool PageShows(const std::string& script, const std::string& expected, int timeoutMs = 30000,
                   bool notice = false) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Eval(script, notice) == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    static std::string TextOf(const std::string& id) {
        return "document.getElementById('" + id + "').textContent";
    }

    void Click(const std::string& id) { Eval("document.getElementById('" + id + "').click(), 'clicked'"); }

    // The centre of an element of the skin in screen coordinates (the window sits at 0,0 until
    // it is dragged).
    std::pair<int, int> CentreOf(const std::string& id) {
        const std::string rect = "document.getElementById('" + id + "').getBoundingClientRect()";
        const int x = std::stoi(Eval("String(Math.round(" + rect + ".x + " + rect + ".width / 2))"));
        const int y = std::stoi(Eval("String(Math.round(" + rect + ".y + " + rect + ".height / 2))"));
        return {x, y};
    }

    // A real click at x,y on the screen on a close button: the updater ends as closed before its
    // run completed.
    void ClickToClose(int x, int y) {
        ASSERT_EQ(display_.Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
        ReadRest(*child_, events_);
        EXPECT_EQ(child_->Wait(30000), kExitClosedBeforeComplete);
        ASSERT_FALSE(events_.empty());
        EXPECT_EQ(events_.back().Text("ev"), "exit");
        EXPECT_EQ(events_.back().Number("code"), kExitClosedBeforeComplete);
    }

    JsonEvent Geometry() {
        child_->WriteLine("geometry");
        EXPECT_TRUE(ReadUntil(*child_, events_, [](const JsonEvent& e) { return e.Text("ev") == "geometry"; }));
        return events_.back();
    }

    // The next box not yet looked at (it may have come while the test waited for something else).
    JsonEvent NextBox() {
        if (EventsOf(events_, "box").size() <= boxesSeen_) {
            EXPECT_TRUE(ReadUntil(*child_, events_, [](const JsonEvent& e) { return e.Text("ev") == "box"; }))
                << Happenings();
        }
        const auto boxes = EventsOf(events_, "box");
        return boxes.size() > boxesSeen_ ? boxes[boxesSeen_++] : JsonEvent{};
    }

    void Answer(const std::string& word) {
        child_->WriteLine("answer " + word);
        ASSERT_TRUE(ReadUntil(*child_, events_, [](const JsonEvent& e) { return e.Text("ev") == "answered"; }));
        EXPECT_EQ(events_.back().Text("result"), "taken");
    }

    // What happened besides the probe's answers, for failure messages.
    std::string Happenings() const {
        std::vector<JsonEvent> shown;
        for (const JsonEvent& event : events_) {
            if (event.Text("ev") != "eval") shown.push_back(event);
        }
        return Tail(shown);
    }

    fs::path ScreenshotPath(const std::string& name) const { return fs::path(SCREENSHOT_DIR) / name; }

    testing_support::VirtualDisplay display_;
    // Set before StartWindow: the notice page (else the server's), the configuration.
    std::string noticeAddress_;
    testing_support::TestConfig testConfig_;
    std::string distConfig_;  // a file of dist/, used instead of testConfig_
    std::string config_;      // its text as installed
    Published published_;
    std::unique_ptr<testing_support::ChildProcess> child_;
    std::vector<JsonEvent> events_;
    std::size_t boxesSeen_ = 0;
};

// A download of a few seconds at 256 KiB/s.
Scenario SlowScenario() { return e2e::LargeRevisionScenario(900 * 1024); }

TEST_F(WindowTest, WholeRunDrivenThroughTheSkin) {
    const Scenario scenario = SlowScenario();
    StartWindow(scenario);

    // The skin plays, sized and placed from its own properties, with the notice page over its
    // notice rectangle.
    ASSERT_TRUE(PageShows(TextOf("status"), Text("Downloading") + " '1201.zip'")) << Happenings();
    const JsonEvent geometry = Geometry();
    EXPECT_EQ(geometry.Number("x"), 0);
    EXPECT_EQ(geometry.Number("y"), 0);
    EXPECT_EQ(std::to_string(geometry.Number("width")), Eval("String(Math.trunc(skin.getProperty('bgtop', 8)))"));
    EXPECT_EQ(std::to_string(geometry.Number("height")), Eval("String(Math.trunc(skin.getProperty('/', 9)))"));
    EXPECT_TRUE(PageShows("document.body ? document.body.textContent : ''", kNoticeText, 10000, true));
    EXPECT_EQ(Eval(TextOf("btn-main")), Text("Cancel"));
    EXPECT_EQ(Eval("skin.getVariable('OptionText_Up')"), Text("Option"));
    EXPECT_EQ(Eval("skin.getVariable('CloseText_Over')"), Text("Close"));
    EXPECT_EQ(Eval("skin.getVariable('HomeURL_UP')"), Text("Home"));
    EXPECT_EQ(Eval("skin.getVariable('windowModeText')"), Text("WindowMode"));
    EXPECT_EQ(Eval("String(skin.currentFrame('windowmode'))"), "0");

    // The cancel question, answered No: the run goes on with the caption unchanged.
    Click("btn-main");
    JsonEvent box = NextBox();
    EXPECT_EQ(box.Number("flags"), kQuestionBox);
    EXPECT_EQ(box.Text("text"), Text("CancelQuestion"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(display_.SaveScreenshot(ScreenshotPath("gtk-question.png"), 640, 400));
    Answer("no");
    EXPECT_EQ(Eval(TextOf("btn-main")), Text("Cancel"));

    // Answered Yes: the button offers Update at once, and restarts the run once the stopped one
    // has returned.
    Click("btn-main");
    box = NextBox();
    EXPECT_EQ(box.Text("text"), Text("CancelQuestion"));
    Answer("yes");
    ASSERT_TRUE(PageShows(TextOf("btn-main"), Text("Update"))) << Happenings();
    bool restarted = false;
    for (int attempt = 0; attempt < 50 && !restarted; ++attempt) {
        Click("btn-main");
        restarted = PageShows(TextOf("btn-main"), Text("Cancel"), 200);
    }
    ASSERT_TRUE(restarted) << Happenings();

    // A check box writes the option at once and the page shows the program's answer.
    Click("check-windowmode");
    ASSERT_TRUE(PageShows("String(skin.currentFrame('windowmode'))", "1"));
    EXPECT_NE(ReadFileBytes(install_ / "zaduvav.option.xml").find("WindowMode=\"1\""), std::string::npos);

    // The finished run: full bars, the Start caption.
    ASSERT_TRUE(PageShows(TextOf("btn-main"), Text("Start"), 60000)) << Happenings();
    EXPECT_EQ(Eval(TextOf("status")), Text("Complete"));
    EXPECT_EQ(Eval(TextOf("p1")), "100%");
    EXPECT_EQ(Eval("String(skin.currentFrame('pm1'))"), "100");
    EXPECT_EQ(Eval("document.getElementById('bar-pm1').style.width"), "100%");
    ASSERT_TRUE(display_.SaveScreenshot(ScreenshotPath("gtk.png"), 640, 400));

    // The repair link: this server publishes no release index, so a box says so and the window
    // stays as it was.
    Click("repair");
    box = NextBox();
    EXPECT_TRUE(box.Text("text").starts_with("The installation cannot be repaired: the server gives no 1201.index"))
        << box.Text("text");
    Answer("ok");
    EXPECT_EQ(Eval(TextOf("btn-main")), Text("Start"));

    // Start launches the game in window mode and ends the updater (before the probe can answer).
    child_->WriteLine("eval document.getElementById('btn-main').click()");
    ReadRest(*child_, events_);
    EXPECT_EQ(child_->Wait(30000), 0);
    const auto launches = EventsOf(events_, "launch");
    ASSERT_EQ(launches.size(), 1u) << Happenings();
    EXPECT_EQ(launches[0].Text("params"), "-SERVICE -WINDOWMODE 1");
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().Text("ev"), "exit");
    EXPECT_EQ(events_.back().Number("code"), 0);
    EXPECT_EQ(EventsOf(events_, "box").size(), 3u);
    auto expected = Expected(scenario, published_, 1201, false);
    expected.files["zaduvav.option.xml"] = ReadFileBytes(install_ / "zaduvav.option.xml");
    EXPECT_EQ(TreeDifferences(expected, ReadTree(install_.Path())), "");
}

// Real pointer and key events: the left button drags the window from anywhere on the skin, the
// right button never reaches the page, Enter does not press the focused button, and the close
// button ends the updater.
TEST_F(WindowTest, PointerAndKeysAsThePlayerUsesThem) {
    StartWindow(SlowScenario());
    ASSERT_TRUE(PageShows(TextOf("status"), Text("Downloading") + " '1201.zip'")) << Happenings();
    Eval("window.seenButtons = []; document.addEventListener('mousedown', e => seenButtons.push(e.button), true);"
         " 'ready'");

    // Pressing on the title banner and moving drags the window by as much; the page still sees
    // the button go down once, and the drag commands pass through the dialog harmlessly.
    const auto [bannerX, bannerY] = CentreOf("bgtop");
    ASSERT_EQ(display_.Run("xdotool mousemove " + std::to_string(bannerX - 150) + " " + std::to_string(bannerY) +
                           " mousedown 1 sleep 0.2 mousemove " + std::to_string(bannerX - 100) + " " +
                           std::to_string(bannerY + 25) + " sleep 0.2 mousemove " + std::to_string(bannerX - 50) +
                           " " + std::to_string(bannerY + 50) + " sleep 0.2 mouseup 1"),
              0);
    // The drag's last motion may still be on its way to the window when the probe asks.
    JsonEvent geometry = Geometry();
    for (int tries = 0; tries < 50 && (geometry.Number("x") != 100 || geometry.Number("y") != 50); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        geometry = Geometry();
    }
    EXPECT_EQ(geometry.Number("x"), 100);
    EXPECT_EQ(geometry.Number("y"), 50);
    // Input reaches the page's process on its own way, not in step with the probe's scripts.
    EXPECT_TRUE(PageShows("seenButtons.join(',')", "0", 5000)) << Eval("seenButtons.join(',')");

    // The right button never reaches the page: no press seen, no command given.
    const auto [mainX, mainY] = CentreOf("btn-main");
    const std::string onMain = std::to_string(mainX + 100) + " " + std::to_string(mainY + 50);
    ASSERT_EQ(display_.Run("xdotool mousemove " + onMain + " click 3"), 0);
    EXPECT_EQ(Eval("seenButtons.join(',')"), "0");

    // Enter on the focused main button presses nothing.
    Eval("document.getElementById('btn-main').focus(), 'focused'");
    ASSERT_EQ(display_.Run("xdotool key Return"), 0);
    EXPECT_EQ(Eval(TextOf("btn-main")), Text("Cancel"));
    EXPECT_TRUE(EventsOf(events_, "box").empty()) << Happenings();

    // A real left click on the main button asks the cancel question.
    ASSERT_EQ(display_.Run("xdotool mousemove " + onMain + " click 1"), 0);
    const JsonEvent box = NextBox();
    EXPECT_EQ(box.Number("flags"), kQuestionBox);
    Answer("no");
    // Had the right button reached the page, its press would stand between these two.
    EXPECT_TRUE(PageShows("seenButtons.join(',')", "0,0", 5000)) << Eval("seenButtons.join(',')");

    // The close button ends the updater at once, download or not.
    const auto [closeX, closeY] = CentreOf("btn-close");
    ClickToClose(closeX + 100, closeY + 50);
    EXPECT_EQ(ReadFileBytes(install_ / "updater.revision.txt"), "1200");
}

// Without its skin the window still opens, at a size that shows which file is missing and why,
// and its Close button ends the updater as the skin's close button does.
TEST_F(WindowTest, MissingSkinIsSaidInTheWindow) {
    StartWindow(SlowScenario(), false);
    ASSERT_TRUE(PageShows("document.body.innerText.split('\\n').filter(Boolean).slice(0, 2).join(' | ')",
                          "The skin could not be loaded. | " + (install_ / "zaduvav.skin.html").string()))
        << Happenings();
    const JsonEvent geometry = Geometry();
    EXPECT_GE(geometry.Number("width"), 480);
    EXPECT_GE(geometry.Number("height"), 200);

    // A real click, where the button is drawn.
    const auto [closeX, closeY] = CentreOf("close");
    ClickToClose(closeX, closeY);
}

// A notice address that refuses connections shows our own page in the notice view, saying the
// configured words, instead of WebKit's error page.
TEST_F(WindowTest, NoticeThatCannotBeLoadedIsSaidInTheSkinsStyle) {
    noticeAddress_ = "http://127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()) + "/notice.html";
    const std::string words = "The notice is resting";
    testConfig_.Append("String", "NoticeNotLoaded", words);
    StartWindow(SlowScenario());
    // The notice view is there once the skin shows the run.
    ASSERT_TRUE(PageShows(TextOf("status"), Text("Downloading") + " '1201.zip'")) << Happenings();
    ASSERT_TRUE(PageShows("document.getElementById('text') ? document.getElementById('text').textContent : ''",
                          words, 30000, true))
        << Eval("document.documentElement.outerHTML", true);
    EXPECT_EQ(Eval("document.getElementById('address').textContent", true), noticeAddress_);
    EXPECT_NE(Eval("document.getElementById('reason').textContent", true), "");
    // In the skin's colours, not WebKit's white error page.
    EXPECT_EQ(Eval("getComputedStyle(document.body).color", true), "rgb(234, 223, 194)");
}

// From its first drawing on, the window shows the skin: never the theme's white background
// nor a black face while the page renders its first frame. (The notice view shows its page as
// WebKit draws it.)
TEST_F(WindowTest, WindowAppearsWithTheSkinPainted) {
    StartWindow(SlowScenario());
    ASSERT_TRUE(PageShows(TextOf("status"), Text("Downloading") + " '1201.zip'")) << Happenings();
    JsonEvent look;
    for (int tries = 0; tries < 50 && look.Number("samples") < 24; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        child_->WriteLine("firstlook");
        ASSERT_TRUE(ReadUntil(*child_, events_, [](const JsonEvent& e) { return e.Text("ev") == "firstlook"; }));
        look = events_.back();
    }
    ASSERT_EQ(look.Number("samples"), 24);
    // The skin itself has a few white stars and dark corners, nothing like a blank face.
    EXPECT_LT(look.Number("white"), 20);
    EXPECT_LT(look.Number("black"), 100);
}

struct DistCase {
    const char* name;
    const char* file;  // in dist/
    const char* yes;   // the question's buttons
    const char* no;
};

void PrintTo(const DistCase& c, std::ostream* os) { *os << c.name; }

class DistConfigWindowTest : public WindowTest, public testing::WithParamInterface<DistCase> {};

// The cancel question's buttons speak the configuration's language, not the desktop's.
TEST_P(DistConfigWindowTest, BoxButtonsSpeakTheConfigurationsLanguage) {
    distConfig_ = GetParam().file;
    StartWindow(SlowScenario());
    ASSERT_TRUE(PageShows(TextOf("btn-main"), ConfigValue(config_, "Cancel"))) << Happenings();
    Click("btn-main");
    const JsonEvent box = NextBox();
    EXPECT_EQ(box.Text("text"), ConfigValue(config_, "CancelQuestion"));
    child_->WriteLine("buttons");
    ASSERT_TRUE(ReadUntil(*child_, events_, [](const JsonEvent& e) { return e.Text("ev") == "buttons"; }));
    EXPECT_EQ(events_.back().Text("yes"), GetParam().yes);
    EXPECT_EQ(events_.back().Text("no"), GetParam().no);
    Answer("no");
}

// Every text the configuration gives the skin fits its place, in each state it can show; a
// status line too long for its place keeps its first word and its file name.
TEST_P(DistConfigWindowTest, TextsFitTheSkin) {
    distConfig_ = GetParam().file;
    StartWindow(e2e::LargeRevisionScenario(64 * 1024));
    ASSERT_TRUE(PageShows(TextOf("btn-main"), ConfigValue(config_, "Start"), 60000)) << Happenings();
    // The page has the texts; the picture follows a little later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(display_.SaveScreenshot(ScreenshotPath(std::string("gtk-") + GetParam().name + ".png"), 640, 400));

    // The run is over: nothing else sets the skin's variables now.
    const auto text = [&](const char* key) { return ConfigValue(config_, key); };
    std::vector<std::pair<std::string, std::string>> shown;
    for (const char* state : {"Btn_Up_Text", "Btn_Over_Text", "Btn_Down_Text"}) {
        for (const char* key : {"Cancel", "Update", "Start"}) shown.emplace_back(state, text(key));
    }
    for (const char* state : {"Up", "Over", "Down"}) {
        shown.emplace_back(std::string("OptionText_") + state, text("Option"));
        shown.emplace_back(std::string("CloseText_") + state, text("Close"));
    }
    shown.emplace_back("HomeURL_UP", text("Home"));
    shown.emplace_back("windowModeText", text("WindowMode"));
    shown.emplace_back("directlyRunText", text("DirectlyRun"));
    for (const char* key : {"Checking", "Prepairing", "Updating", "Repairing", "Complete", "Fail"}) {
        shown.emplace_back("status", text(key));
    }
    shown.emplace_back("status", text("Downloading") + " '1201.zip'");
    shown.emplace_back("status", text("Extracting") + " 'release/data/textures/far_north_snow.dds'");
    shown.emplace_back("status", text("Merging") + " 'release/data.pkq'");
    shown.emplace_back("p1", "100%");
    shown.emplace_back("p2", "4194303.999KB/4194303.999KB");
    std::string pairs;
    for (const auto& [name, value] : shown) {
        ASSERT_FALSE(value.empty()) << name;
        pairs += "[" + Quoted(name) + "," + Quoted(value) + "],";
    }
    // Each holder that overflows, once, with the text it could not hold.
    EXPECT_EQ(Eval("(function () { const over = new Set(); const holders = [...document.querySelectorAll('.cap, "
                   ".label, #status, .pct')]; for (const [name, value] of [" + pairs + "]) { skin.setVariable(name, "
                   "value); for (const e of holders) if (e.scrollWidth > e.clientWidth) over.add((e.id || "
                   "e.parentNode.id) + ': ' + e.textContent); } return [...over].join('; ') || 'all fit'; })()"),
              "all fit");

    const std::string name = "/very_long_name_of_a_texture_pack.pak'";
    const std::string status = text("Downloading") + " 'data/maps/region_of_the_very_far_north/textures/terrain" + name;
    Eval("skin.setVariable('status', " + Quoted(status) + "), 'set'");
    const std::string shortened = Eval(TextOf("status"));
    EXPECT_TRUE(shortened.starts_with(text("Downloading") + " 'data/")) << shortened;
    EXPECT_TRUE(shortened.ends_with("\xE2\x80\xA6" + name)) << shortened;
    EXPECT_EQ(Eval("String(document.getElementById('status').scrollWidth <= "
                   "document.getElementById('status').clientWidth)"),
              "true");
    EXPECT_EQ(Eval("skin.getVariable('status')"), status);
}

INSTANTIATE_TEST_SUITE_P(Shipped, DistConfigWindowTest,
                         testing::Values(DistCase{"korean", "updater.config.xml", "\xEC\x98\x88",
                                                  "\xEC\x95\x84\xEB\x8B\x88\xEC\x9A\x94"},
                                         DistCase{"english", "updater.config.en.xml", "Yes", "No"}),
                         testing_support::CaseName());

}  // namespace
