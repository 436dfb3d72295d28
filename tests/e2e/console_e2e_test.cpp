// End-to-end runs of the console front-end on a pseudo-terminal: the real updater against nginx,
// driven with keys, its screen read back as a terminal shows it.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settings/exit_codes.h"
#include "tests/e2e/update_session.h"
#include "tests/support/child_process.h"
#include "tests/support/case_name.h"
#include "tests/support/terminal_process.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TerminalProcess;
using testing_support::VtScreen;

// Width and height of a PNG, from its header; 0 x 0 when it is not one.
std::pair<int, int> PngSize(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    const auto number = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return {number(16), number(20)};
}

bool Canonical(const termios& modes) { return (modes.c_lflag & ICANON) != 0; }
bool Echoing(const termios& modes) { return (modes.c_lflag & ECHO) != 0; }

// How often the screen was cleared for a whole repaint.
std::size_t WholeRepaints(const std::string& output) {
    std::size_t count = 0;
    for (auto at = output.find("\x1b[2J"); at != std::string::npos; at = output.find("\x1b[2J", at + 1)) ++count;
    return count;
}

class ConsoleRunTest : public e2e::UpdateSessionTest {
protected:
    // One revision of 600 KiB served at `rate`, so that keys can reach the run during its download.
    void PrepareSlowRevision(const std::string& rate) {
        const e2e::Scenario scenario = e2e::LargeRevisionScenario(600 * 1024);
        e2e::PublishScenario(site_.Path(), scenario);
        testing_support::NginxServer::Options slow;
        slow.extraServerConfig = "location /patch/ { limit_rate " + rate + "; }";
        StartServer(slow);
        Install(scenario.game);
    }

    // The updater on a pseudo-terminal, its environment with `extra` set over it.
    std::unique_ptr<TerminalProcess> LaunchOnTerminal(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> environment = ConsoleEnvironment();
        environment.insert(environment.end(), extra.begin(), extra.end());
        return std::make_unique<TerminalProcess>(ConsoleCommand(), environment);
    }

    // The updater on the slow revision served at `rate`, its stdout a pipe (plain lines), its
    // input closed.
    std::unique_ptr<testing_support::ChildProcess> LaunchPlainOnSlowServer(const std::string& rate) {
        PrepareSlowRevision(rate);
        auto updater = std::make_unique<testing_support::ChildProcess>(ConsoleCommand(), ConsoleEnvironment());
        updater->CloseInput();
        return updater;
    }

    std::vector<std::string> ConsoleCommand() const {
        return {UPDATER_BINARY, "--ui", "console", "--dir", install_.Path().string()};
    }
    std::vector<std::string> ConsoleEnvironment() const {
        return {"XDG_RUNTIME_DIR=" + runtime_.Path().string(), "UPDATER_NO_PAUSES=1", "TERM=xterm"};
    }

    // The slow revision served at `rate` and the updater started on it.
    std::unique_ptr<TerminalProcess> LaunchOnSlowServer(const std::string& rate) {
        PrepareSlowRevision(rate);
        return LaunchOnTerminal();
    }

    // Whether the screen comes to show the download of the slow revision.
    static bool ShowsTheDownload(testing_support::PseudoTerminal& terminal) {
        return terminal.WaitForText(Text("Downloading") + " '1201.zip'", 30000);
    }

    // Waits for the option file to hold `attribute`="value" (it is rewritten at once on each key).
    bool OptionBecomes(const std::string& attribute, int value) {
        const std::string wanted = attribute + "=\"" + std::to_string(value) + "\"";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (testing_support::ReadFileBytes(install_ / "zaduvav.option.xml").find(wanted) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(ConsoleRunTest, KeysCancelRestartToggleAndStartTheGame) {
    auto updater = LaunchOnSlowServer("128k");
    auto& terminal = updater->Terminal();
    ASSERT_TRUE(ShowsTheDownload(terminal)) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("[ Enter: " + Text("Cancel") + " ]")) << terminal.ScreenText();
    EXPECT_FALSE(Canonical(terminal.Modes()));
    EXPECT_FALSE(Echoing(terminal.Modes()));

    // Enter asks the cancel question; n keeps the run going.
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitForText("| " + Text("CancelQuestion"))) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("y: Yes   n: No"));
    terminal.Type("n");
    ASSERT_TRUE(terminal.WaitFor([&](const VtScreen& s) { return !s.Shows(Text("CancelQuestion")); }))
        << terminal.ScreenText();
    EXPECT_TRUE(terminal.WaitForText("[ Enter: " + Text("Cancel") + " ]"));

    // Asked again, y stops it and the button offers Update.
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitForText("| " + Text("CancelQuestion"))) << terminal.ScreenText();
    terminal.Type("y");
    ASSERT_TRUE(terminal.WaitForText("[ Enter: " + Text("Update") + " ]")) << terminal.ScreenText();

    // The options are written at once, and the check boxes follow.
    terminal.Type("d");
    EXPECT_TRUE(OptionBecomes("DirectlyRun", 1));
    EXPECT_TRUE(terminal.WaitForText("[x] d: " + Text("DirectlyRun"))) << terminal.ScreenText();
    terminal.Type("d");
    EXPECT_TRUE(OptionBecomes("DirectlyRun", 0));
    EXPECT_TRUE(terminal.WaitForText("[ ] d: " + Text("DirectlyRun"))) << terminal.ScreenText();
    terminal.Type("w");
    EXPECT_TRUE(OptionBecomes("WindowMode", 1));
    EXPECT_TRUE(terminal.WaitForText("[x] w: " + Text("WindowMode"))) << terminal.ScreenText();

    // Update starts a new run once the stopped one has returned.
    bool restarted = false;
    for (int attempt = 0; attempt < 20 && !restarted; ++attempt) {
        terminal.Type("\r");
        restarted = terminal.WaitForText("[ Enter: " + Text("Cancel") + " ]", 1000);
    }
    ASSERT_TRUE(restarted) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("[ Enter: " + Text("Start") + " ]", 60000)) << terminal.ScreenText();
    terminal.Inspect([&](const VtScreen& screen) {
        EXPECT_EQ(screen.Row(0), " Tesmarel");
        EXPECT_EQ(screen.Row(2), " " + Text("Complete"));
        EXPECT_EQ(screen.Row(4), " Total [" + std::string(43, '#') + "] 100%");
        EXPECT_EQ(screen.Row(12), " o: " + Text("Option") + "   c: " + Text("Close") + "   v: Verify   h: " + Text("Home"));
    });

    // Start launches the game in window mode and ends the updater, the terminal given back.
    terminal.Type("\r");
    EXPECT_EQ(updater->Wait(10000), 0);
    const std::string release = fs::canonical(install_ / "release").string();
    EXPECT_EQ(e2e::WaitForFile(launches_ / "launches.txt", 5000), "-SERVICE -WINDOWMODE 1\n" + release + "\n");
    EXPECT_TRUE(terminal.WaitFor([](const VtScreen& s) { return s.CursorVisible(); })) << terminal.ScreenText();
    EXPECT_TRUE(terminal.WaitForText("started " + install_.Path().string() + "/release/vy.exe -SERVICE -WINDOWMODE 1"))
        << terminal.ScreenText();
    EXPECT_TRUE(Canonical(terminal.Modes()));
    EXPECT_TRUE(Echoing(terminal.Modes()));
    EXPECT_EQ(testing_support::ReadFileBytes(install_ / "updater.revision.txt"), "1201");
}

TEST_F(ConsoleRunTest, CloseKeyEndsTheRunAtOnceAsNotCompleted) {
    auto updater = LaunchOnSlowServer("64k");
    auto& terminal = updater->Terminal();
    ASSERT_TRUE(ShowsTheDownload(terminal)) << terminal.ScreenText();
    terminal.Type("c");
    EXPECT_EQ(updater->Wait(10000), kExitClosedBeforeComplete);
    EXPECT_TRUE(terminal.WaitFor([](const VtScreen& s) { return s.CursorVisible(); }));
    EXPECT_TRUE(Canonical(terminal.Modes()));
    EXPECT_EQ(testing_support::ReadFileBytes(install_ / "updater.revision.txt"), "1200");
}

// With no option tool installed and no xdg-open on PATH, o and h say so on the screen.
TEST_F(ConsoleRunTest, OptionAndHomeKeysSayWhenThereIsNothingToOpen) {
    PrepareSlowRevision("64k");
    auto updater = LaunchOnTerminal({"PATH=" + (install_ / "release").string()});
    auto& terminal = updater->Terminal();
    ASSERT_TRUE(ShowsTheDownload(terminal)) << terminal.ScreenText();
    terminal.Type("o");
    EXPECT_TRUE(terminal.WaitForText(" There is no option tool to open:")) << terminal.ScreenText();
    EXPECT_TRUE(terminal.WaitForText("does not exist.")) << terminal.ScreenText();
    terminal.Type("h");
    EXPECT_TRUE(terminal.WaitForText(" The home page " + Text("Home") + " cannot be opened here: no xdg-open"))
        << terminal.ScreenText();
    // Nothing else came of the keys: the run goes on, the updater stays.
    EXPECT_TRUE(terminal.WaitForText(Text("Downloading") + " '1201.zip'", 0)) << terminal.ScreenText();
    terminal.Type("c");
    EXPECT_EQ(updater->Wait(10000), kExitClosedBeforeComplete);
}

TEST_F(ConsoleRunTest, ResizedTerminalGetsTheScreenRedrawnToItsSize) {
    auto updater = LaunchOnSlowServer("64k");
    auto& terminal = updater->Terminal();
    ASSERT_TRUE(ShowsTheDownload(terminal)) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText(" Total [")) << terminal.ScreenText();
    terminal.Resize(40, 12);
    // Too narrow for the bars: their texts alone.
    ASSERT_TRUE(terminal.WaitFor([](const VtScreen& s) {
        const std::string row = s.RowWith(" Total ");
        return row.ends_with("%") && row.find('[') == std::string::npos;
    }))
        << terminal.ScreenText();
    terminal.Inspect([](const VtScreen& screen) {
        for (int row = 0; row < 12; ++row) EXPECT_LT(screen.Row(row).size(), 40u) << screen.Row(row);
    });
    terminal.Type("c");
    EXPECT_EQ(updater->Wait(10000), kExitClosedBeforeComplete);
}

struct EndCase {
    const char* name;
    std::string keys;  // typed, or empty to send `signal`
    int signal;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ConsoleSignalTest : public ConsoleRunTest, public testing::WithParamInterface<EndCase> {};

TEST_P(ConsoleSignalTest, TerminalIsGivenBackWhenASignalEndsTheUpdater) {
    const EndCase& c = GetParam();
    auto updater = LaunchOnSlowServer("64k");
    auto& terminal = updater->Terminal();
    ASSERT_TRUE(ShowsTheDownload(terminal)) << terminal.ScreenText();
    ASSERT_FALSE(Canonical(terminal.Modes()));
    if (c.keys.empty()) {
        updater->Signal(c.signal);
    } else {
        terminal.Type(c.keys);
    }
    // Ended by the signal itself, as it would have been without the screen.
    EXPECT_EQ(updater->Wait(10000), 128 + c.signal);
    EXPECT_TRUE(Canonical(terminal.Modes()));
    EXPECT_TRUE(Echoing(terminal.Modes()));
    EXPECT_TRUE(terminal.WaitFor([](const VtScreen& s) { return s.CursorVisible(); })) << terminal.Output().substr(0, 200);
    // What was drawn stays above the cursor.
    EXPECT_TRUE(terminal.ScreenText().find(Text("Downloading")) != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleSignalTest,
                         testing::Values(EndCase{"ctrl_c", "\x03", SIGINT}, EndCase{"sigterm", "", SIGTERM},
                                         EndCase{"sighup", "", SIGHUP}),
                         testing_support::CaseName());

TEST_F(ConsoleRunTest, CtrlZWithNoShellToResumeItKeepsTheScreen) {
    auto updater = LaunchOnSlowServer("64k");
    auto& terminal = updater->Terminal();
    ASSERT_TRUE(ShowsTheDownload(terminal)) << terminal.ScreenText();
    const std::size_t clears = WholeRepaints(terminal.Output());
    // The updater leads its own session here, so its stop is dropped: it goes on, keys and all.
    terminal.Type("\x1a");
    EXPECT_TRUE(terminal.WaitForOutput([&](const std::string& output) { return WholeRepaints(output) > clears; }))
        << "no whole repaint after the stop";
    EXPECT_FALSE(Canonical(terminal.Modes()));
    terminal.Type("c");
    EXPECT_EQ(updater->Wait(10000), kExitClosedBeforeComplete);
    EXPECT_TRUE(Canonical(terminal.Modes()));
}

// The picture of the console front-end in the README: a download under way in a real terminal.
TEST_F(ConsoleRunTest, ScreenshotInXterm) {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xterm", "/usr/bin/import", "/usr/bin/convert"}) {
        if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    PrepareSlowRevision("128k");
    testing_support::VirtualDisplay display;
    testing_support::ChildProcess xterm(
        {"/usr/bin/xterm", "-geometry", "80x24+0+0", "-fa", "DejaVu Sans Mono", "-fs", "11", "-bg", "#1d2026",
         "-fg", "#d8dee9", "-b", "8", "-e", UPDATER_BINARY, "--ui", "console", "--dir", install_.Path().string()},
        {"DISPLAY=" + display.Name(), "XDG_RUNTIME_DIR=" + runtime_.Path().string(), "UPDATER_NO_PAUSES=1"});
    // Halfway through the download (its bytes grow under the partial name) the bars show
    // something; the screen follows within 30 ms.
    const auto whole = fs::file_size(site_ / "patch/1201.zip");
    const auto downloaded = [&] {
        std::error_code missing;
        const auto size = fs::file_size(install_ / "1201.zip.part", missing);
        return missing ? 0 : size;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (downloaded() < whole / 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(downloaded(), whole / 2) << "the updater in xterm did not download";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const fs::path screen = fs::path(SCREENSHOT_DIR) / "console-screen.png";
    const fs::path png = fs::path(SCREENSHOT_DIR) / "console.png";
    fs::remove(png);
    ASSERT_TRUE(display.SaveScreenshot(screen, 1024, 768));
    // The terminal window alone: the empty screen around it is black.
    const fs::path colors = fs::path(SCREENSHOT_DIR) / "console-colors.txt";
    ASSERT_EQ(display.Run("convert '" + screen.string() + "' -bordercolor black -border 1 -trim +repage '" +
                          png.string() + "'"),
              0);
    ASSERT_EQ(display.Run("convert '" + png.string() + "' -format %k info:'" + colors.string() + "'"), 0);
    const auto [width, height] = PngSize(testing_support::ReadFileBytes(png));
    // 80 x 24 cells of an 11-point font with its border, far from the whole 1024 x 768 screen.
    EXPECT_GT(width, 500);
    EXPECT_LT(width, 1000);
    EXPECT_GT(height, 250);
    EXPECT_LT(height, 700);
    // Text drawn with an antialiased font, not an empty window.
    EXPECT_GT(std::stoi(testing_support::ReadFileBytes(colors)), 16);
    fs::remove(screen);
    fs::remove(colors);
}

// The plain lines of a download of 75 buffers: the file's progress a few times a second, ending
// on its last values, every other line as it happened, the caption Start before Complete.
TEST_F(ConsoleRunTest, PlainProgressLinesAreThinnedOut) {
    const auto start = std::chrono::steady_clock::now();
    const auto updater = LaunchPlainOnSlowServer("300k");
    const auto lines = updater->ReadRemainingLines(60000);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(updater->Wait(60000), 0);

    std::map<std::string, int> progress;
    std::vector<std::string> others;
    std::vector<std::string> amounts;
    for (const std::string& line : lines) {
        const std::string label = line.substr(0, line.find(':'));
        if (label == "amount") amounts.push_back(line.substr(8));
        if (label == "total" || label == "file" || label == "amount" || label == "speed" || label == "time") {
            ++progress[label];
        } else {
            others.push_back(line);
        }
    }
    const auto intervals = static_cast<int>(elapsed / std::chrono::milliseconds(250)) + 1;
    for (const auto& [label, count] : progress) {
        EXPECT_LE(count, intervals + 1 + static_cast<int>(others.size())) << label;
    }
    EXPECT_LT(progress["file"], 50) << "two a buffer would be above 140";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "total: 100%"), 1);
    ASSERT_FALSE(amounts.empty());
    // The whole file's amount, before the run went on.
    const std::string whole = amounts.back();
    const auto of = whole.find(" of ");
    ASSERT_NE(of, std::string::npos) << whole;
    EXPECT_EQ(whole.substr(0, of), whole.substr(of + 4));
    const auto startCaption = std::find(others.begin(), others.end(), "button: " + Text("Start"));
    const auto complete = std::find(others.begin(), others.end(), "status: " + Text("Complete"));
    ASSERT_NE(complete, others.end());
    EXPECT_LT(startCaption - others.begin(), complete - others.begin());
}

TEST_F(ConsoleRunTest, PlainLinesWhenStdoutIsNotATerminal) {
    const auto updater = LaunchPlainOnSlowServer("10m");
    const auto lines = updater->ReadRemainingLines(60000);
    EXPECT_EQ(updater->Wait(60000), 0);
    std::string all;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        all += line + "\n";
    }
    EXPECT_NE(all.find("status: " + Text("Downloading") + " '1201.zip'\n"), std::string::npos) << all;
    EXPECT_NE(all.find("status: " + Text("Complete") + "\n"), std::string::npos) << all;
    EXPECT_NE(all.find("total: 100%\n"), std::string::npos) << all;
    EXPECT_NE(all.find("button: " + Text("Start") + "\n"), std::string::npos) << all;
}

}  // namespace
