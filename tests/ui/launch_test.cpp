// Tests of starting the game, the option tool and the home page.
#include "ui/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "settings/app_globals.h"
#include "settings/exit_codes.h"
#include "settings/updater_config.h"
#include "settings/updater_options.h"
#include "platform/shell_execute.h"
#include "tests/support/await_file.h"
#include "tests/support/case_name.h"
#include "tests/support/forked_child.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windows_program.h"
#include "ui/game_runner.h"

namespace {

namespace fs = std::filesystem;

// The fixture stores this text as the configured message, and the fatal-box tests search the
// child's error output for it, so both sides use the one constant.
constexpr const char* kCannotRun = "Cannot run vy.exe. Reinstall Tesmarel!";

// A program that writes its working directory and its arguments to `record`.
std::string RecorderScript(const fs::path& record) {
    // The script writes to a .part file and renames it only once complete, so AwaitFile never
    // reads half a record. It records the working directory on one line, then each argument in
    // angle brackets on the next. Run in release with -SERVICE -WINDOWMODE 1, it records the
    // release path, then <-SERVICE><-WINDOWMODE><1>. With no arguments, printf still applies its
    // format once, which records <>.
    return "#!/bin/sh\n{ pwd; printf '<%s>' \"$@\"; echo; } > '" + record.string() + ".part' && mv '" +
           record.string() + ".part' '" + record.string() + "'\n";
}

// Each test gets a new temporary installation and resets the global UpdaterConfig and
// UpdaterOptions, so values set by one test never reach the next.
class LaunchTest : public testing::Test {
protected:
    LaunchTest() {
        // The trailing slash lets expected paths be built as ModuleDir followed by release/ and a
        // file name.
        ModuleDir = install_.Path().string() + "/";
        UpdaterConfig = {};
        // Only the message is set; every other configuration field keeps the value the reset gave
        // it.
        UpdaterConfig.CannotRunVy_exe = kCannotRun;
        UpdaterOptions = {};
        // The fixture leaves release/ empty so InstallProgram can write into it; a test that needs
        // another spelling of the folder removes it first.
        fs::create_directories(install_ / "release");
    }

    void InstallProgram(const std::string& name) {
        // The program lands in release/, but its record goes to the installation root, outside the
        // folder the launched program runs in.
        const fs::path path = install_.Write("release/" + name, RecorderScript(install_ / "record"));
        // owner_all replaces the whole mode and gives the owner the execute bit the launch needs.
        fs::permissions(path, fs::perms::owner_all);
    }

    testing_support::TempDir install_;
};

TEST_F(LaunchTest, GameStartsInReleaseWithTheWindowMode) {
    InstallProgram("vy.exe");
    // Both window modes are tried, which shows that the value after -WINDOWMODE follows
    // UpdaterOptions rather than being fixed.
    for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(mode);
        // Removing the previous record makes AwaitFile wait for this run's output instead of
        // returning the last mode's.
        fs::remove(install_ / "record");
        UpdaterOptions.WindowMode = mode;
        ui::LaunchGame();
        // The game must run with release as its working directory and get -SERVICE, -WINDOWMODE
        // and the mode as separate arguments.
        EXPECT_EQ(testing_support::AwaitFile(install_ / "record"),
                  (install_ / "release").string() + "\n<-SERVICE><-WINDOWMODE><" + std::to_string(mode) + ">\n");
    }
}

TEST_F(LaunchTest, GameFoundWhateverTheCaseOfItsName) {
    // The fixture's lowercase release/ is empty, so removing it leaves Release/VY.exe as the only
    // candidate. Finding it shows that the lookup ignores the case of both the folder and the file
    // name.
    fs::remove(install_ / "release");
    const fs::path path = install_.Write("Release/VY.exe", RecorderScript(install_ / "record"));
    fs::permissions(path, fs::perms::owner_all);

    ui::LaunchGame();

    // The working directory is the folder as spelled on disk, and with the reset options the mode
    // is 0.
    EXPECT_EQ(testing_support::AwaitFile(install_ / "record"), (install_ / "Release").string() + "\n<-SERVICE><-WINDOWMODE><0>\n");
}

TEST_F(LaunchTest, MissingGameEndsWithTheFailureBox) {
    // The failure box ends the process, so the launch runs in a forked child whose exit code and
    // error output come back in the outcome.
    const auto outcome = testing_support::RunInForkedChild([] {
        testing_support::RecordingBoxHost host;
        ui::LaunchGame();
    });
    EXPECT_EQ(outcome.exitCode, kExitFatalBox);
    // The error output must hold, in this order, the configured message after a colon, then (311),
    // then an EXIT 200 line.
    EXPECT_NE(outcome.errorOutput.find(std::string(": ") + kCannotRun + " (311)\nEXIT 200"), std::string::npos)
        << outcome.errorOutput;
}

// Records each launch the way the headless front-end reports it.
class Listener : public platform::LaunchListener {
public:
    // Registration lasts as long as the object: the destructor clears it so no later launch
    // reports to a destroyed listener.
    Listener() { platform::SetLaunchListener(this); }
    ~Listener() override { platform::SetLaunchListener(nullptr); }
    void Launched(const platform::LaunchReport& launch) override {
        // One line per launch: target, parameters and directory separated by bars, then the runner
        // and its bar only when one was used, then the outcome, where results above 32 count as
        // ok. A direct start of the option tool gives ModuleDir release/vyConfig.exe, an empty
        // parameter field, ModuleDir release/, then ok.
        seen += launch.target + "|" + launch.parameters + "|" + launch.directory + "|" +
                (launch.runner.empty() ? "" : launch.runner + "|") + (launch.result > 32 ? "ok" : "failed") + "\n";
    }
    std::string seen;
};

TEST_F(LaunchTest, OptionToolStartsInReleaseWithoutParameters) {
    InstallProgram("vyConfig.exe");
    Listener listener;
    ui::OpenOptionTool();
    // The record shows release as the working directory and <>, the mark of a call with no
    // arguments.
    EXPECT_EQ(testing_support::AwaitFile(install_ / "record"), (install_ / "release").string() + "\n<>\n");
    // The parameter field is empty and there is no runner field, so the tool was started directly.
    EXPECT_EQ(listener.seen, ModuleDir + "release/vyConfig.exe||" + ModuleDir + "release/|ok\n");
}

// Unlike a missing game, a missing option tool is reported only through the returned text: no box,
// no exit code and no launch.
TEST_F(LaunchTest, MissingOptionToolStartsNothingAndSaysSo) {
    testing_support::RecordingBoxHost host;
    Listener listener;
    EXPECT_EQ(ui::OpenOptionTool(),
              "There is no option tool to open: " + ModuleDir + "release/vyConfig.exe does not exist.");
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_FALSE(host.ExitCode());
    EXPECT_EQ(listener.seen, "");
}

TEST_F(LaunchTest, StartedOptionToolHasNothingToSay) {
    InstallProgram("vyConfig.exe");
    // A tool that started returns an empty note, and the record proves it really ran.
    EXPECT_EQ(ui::OpenOptionTool(), "");
    EXPECT_TRUE(testing_support::AwaitFile(install_ / "record"));
}

TEST_F(LaunchTest, HomePageGoesToTheOpenerWithoutADirectory) {
    // A recording xdg-open is put first on PATH so the home page reaches it instead of any opener
    // on the host.
    const fs::path opener = install_.Write("bin/xdg-open", RecorderScript(install_ / "record"));
    fs::permissions(opener, fs::perms::owner_all);
    // getenv may return null; the saved value, empty in that case, is what PATH is reset to
    // afterwards.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((install_ / "bin").string() + ":" + path).c_str(), 1);
    UpdaterConfig.Home = "http://www.tesmarel.example/";
    Listener listener;
    testing_support::RecordingBoxHost host;

    // The opener runs where the updater runs.
    std::error_code error;
    // The current directory is read with an error code so a failure does not throw; the error then
    // decides the fallback when restoring.
    const fs::path here = fs::current_path(error);
    // Running from the installation makes the directory the opener records predictable.
    fs::current_path(install_.Path());
    const std::string note = ui::OpenHomePage();
    // The directory is restored before any expectation, falling back to the root when the original
    // could not be read; the same error code is reused for this call.
    fs::current_path(error ? fs::path("/") : here, error);
    ::setenv("PATH", path.c_str(), 1);

    // The opener runs in the caller's current directory and gets the configured address as its
    // only argument.
    EXPECT_EQ(testing_support::AwaitFile(install_ / "record"), install_.Path().string() + "\n<http://www.tesmarel.example/>\n");
    // The launch names the address as its target, with empty parameters and directory and no
    // runner.
    EXPECT_EQ(listener.seen, "http://www.tesmarel.example/|||ok\n");
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_EQ(note, "");
}

// Each case pairs a configured Home value, and whether the recording opener is reachable, with the
// note OpenHomePage must return.
struct HomeCase {
    const char* name;
    const char* home;
    bool openerOnPath;
    const char* note;
};

// Makes gtest print a case by its name instead of dumping its bytes.
void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.name; }

class HomePageNoteTest : public LaunchTest, public testing::WithParamInterface<HomeCase> {};

// A home page that cannot be opened is said, and nothing is started.
TEST_P(HomePageNoteTest, SaysWhyNothingOpened) {
    const HomeCase& c = GetParam();
    const fs::path opener = install_.Write("bin/xdg-open", RecorderScript(install_ / "record"));
    fs::permissions(opener, fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", c.openerOnPath ? (install_ / "bin").c_str() : (install_ / "release").c_str(), 1);
    UpdaterConfig.Home = c.home;
    Listener listener;
    const std::string note = ui::OpenHomePage();
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(note, c.note);
    // Neither case may launch anything.
    EXPECT_EQ(listener.seen, "");
}

// One case has a valid address but no opener; the other has the opener but a Home value with no
// scheme, which is refused before any launch.
INSTANTIATE_TEST_SUITE_P(
    Cases, HomePageNoteTest,
    testing::Values(HomeCase{"no_opener", "http://www.tesmarel.example/", false,
                             "The home page http://www.tesmarel.example/ cannot be opened here: no xdg-open to hand it "
                             "to a browser."},
                    HomeCase{"not_an_address", "www.tesmarel.example", true,
                             "There is no home page to open: the Home address \"www.tesmarel.example\" in "
                             "updater.config.xml is not an address."}),
    testing_support::CaseName());

// ---- Windows programs through a runner ----

// A runner that records where it runs, its words and the Wine prefix it got.
std::string RunnerScript(const fs::path& record) {
    // Like RecorderScript, with a third line for WINEPREFIX. ${WINEPREFIX-unset} prints unset only
    // when the variable is absent, so a prefix set to an empty string shows as an empty value
    // instead.
    return "#!/bin/sh\n{ pwd; printf '<%s>' \"$@\"; echo; echo \"WINEPREFIX=${WINEPREFIX-unset}\"; } > '" +
           record.string() + ".part' && mv '" + record.string() + ".part' '" + record.string() + "'\n";
}

struct RunnerCase {
    const char* name;
    const char* program;      // in release/
    bool windowsProgram;      // else a native script
    std::string gameRunner;   // the GameRunner key; "$RUNNER" stands for the recording runner
    bool wineOnPath;          // a recording runner named wine in a folder of PATH
    std::string winePrefix;   // the WinePrefix key
    // What the runner (or the program) records: $RELEASE, $RUNNER, $INSTALL stand for the paths.
    std::string recorded;
    std::string runnerSeen;   // the launch's runner words
};

void PrintTo(const RunnerCase& c, std::ostream* os) { *os << c.name; }

// Each test narrows PATH to the installation's bin plus the system folders, so a wine runner is
// found in bin only when the case writes one there. The destructor restores PATH.
class RunnerTest : public LaunchTest, public testing::WithParamInterface<RunnerCase> {
protected:
    // The old PATH is saved in the initializer, before the constructor body replaces it.
    RunnerTest() : path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        fs::create_directories(install_ / "bin");
        ::setenv("PATH", ((install_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    }
    ~RunnerTest() override { ::setenv("PATH", path_.c_str(), 1); }

    std::string Expand(std::string text) const {
        // Each match is replaced and the search restarts from the beginning until none is left, so
        // every occurrence of a placeholder is expanded.
        const auto replace = [&text](const std::string& from, const std::string& to) {
            for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
        };
        replace("$RELEASE", (install_ / "release").string());
        replace("$RUNNER", (install_ / "runner").string());
        replace("$WINE", (install_ / "bin/wine").string());
        replace("$INSTALL", install_.Path().string());
        return text;
    }

    void Prepare(const RunnerCase& c) {
        // A Windows program gets the content from WindowsProgramStandIn, which only a runner
        // starts. A native program gets the recorder, which runs directly and records no
        // WINEPREFIX line.
        const fs::path program = c.windowsProgram ? install_.Write(std::string("release/") + c.program, testing_support::WindowsProgramStandIn())
                                                  : install_.Write(std::string("release/") + c.program,
                                                                   RecorderScript(install_ / "record"));
        fs::permissions(program, fs::perms::owner_all);
        // The configured runner is always written at the installation root, whether or not the
        // case uses it.
        fs::permissions(install_.Write("runner", RunnerScript(install_ / "record")), fs::perms::owner_all);
        if (c.wineOnPath) {
            fs::permissions(install_.Write("bin/wine", RunnerScript(install_ / "record")), fs::perms::owner_all);
        }
        // GameRunner is expanded so $RUNNER becomes an absolute path, while WinePrefix is stored
        // as given so a relative prefix stays relative.
        UpdaterConfig.GameRunner = Expand(c.gameRunner);
        UpdaterConfig.WinePrefix = c.winePrefix;
    }

    std::string path_;
};

TEST_P(RunnerTest, GameAndOptionToolStartThroughTheirRunner) {
    const RunnerCase& c = GetParam();
    Prepare(c);
    Listener listener;
    // Window mode 1 fixes the game's parameters to -SERVICE -WINDOWMODE 1 in every case.
    UpdaterOptions.WindowMode = 1;
    if (std::string(c.program) == "vy.exe") {
        ui::LaunchGame();
    } else {
        ui::OpenOptionTool();
    }
    EXPECT_EQ(testing_support::AwaitFile(install_ / "record"), Expand(c.recorded));
    const std::string parameters = std::string(c.program) == "vy.exe" ? "-SERVICE -WINDOWMODE 1" : "";
    // A direct launch reports no runner, so its expected line has no runner field at all.
    const std::string runner = c.runnerSeen.empty() ? "" : Expand(c.runnerSeen) + "|";
    EXPECT_EQ(listener.seen, ModuleDir + "release/" + c.program + "|" + parameters + "|" + ModuleDir + "release/|" +
                                 runner + "ok\n");
}

// In the first case the quoted words stay one argument and come before the program path and its
// parameters, while the reported runner shows the words without quotes. The later cases show: a
// configured runner chosen over wine on PATH, a bare name such as wine reported as written, a
// relative prefix placed under the installation, an absolute prefix kept, and a native game
// started with no runner and no prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerTest,
    testing::Values(
        RunnerCase{"configured_runner_with_its_own_words", "vy.exe", true, "$RUNNER --flag \"two words\"", false, "",
                   "$RELEASE\n<--flag><two words><$RELEASE/vy.exe><-SERVICE><-WINDOWMODE><1>\nWINEPREFIX=unset\n",
                   "$RUNNER --flag two words"},
        RunnerCase{"wine_found_on_path", "vy.exe", true, "", true, "",
                   "$RELEASE\n<$RELEASE/vy.exe><-SERVICE><-WINDOWMODE><1>\nWINEPREFIX=unset\n", "$WINE"},
        RunnerCase{"configured_runner_named_without_a_folder", "vy.exe", true, "wine --flag", true, "",
                   "$RELEASE\n<--flag><$RELEASE/vy.exe><-SERVICE><-WINDOWMODE><1>\nWINEPREFIX=unset\n",
                   "wine --flag"},
        RunnerCase{"configured_runner_before_wine", "vy.exe", true, "$RUNNER", true, "",
                   "$RELEASE\n<$RELEASE/vy.exe><-SERVICE><-WINDOWMODE><1>\nWINEPREFIX=unset\n", "$RUNNER"},
        RunnerCase{"relative_wine_prefix_lies_in_the_installation", "vy.exe", true, "", true, "prefix",
                   "$RELEASE\n<$RELEASE/vy.exe><-SERVICE><-WINDOWMODE><1>\nWINEPREFIX=$INSTALL/prefix\n", "$WINE"},
        RunnerCase{"absolute_wine_prefix", "vy.exe", true, "$RUNNER", false, "/srv/wine",
                   "$RELEASE\n<$RELEASE/vy.exe><-SERVICE><-WINDOWMODE><1>\nWINEPREFIX=/srv/wine\n", "$RUNNER"},
        RunnerCase{"native_game_starts_directly", "vy.exe", false, "$RUNNER", true, "prefix",
                   "$RELEASE\n<-SERVICE><-WINDOWMODE><1>\n", ""},
        RunnerCase{"option_tool_takes_the_same_road", "vyConfig.exe", true, "", true, "",
                   "$RELEASE\n<$RELEASE/vyConfig.exe>\nWINEPREFIX=unset\n", "$WINE"}),
    testing_support::CaseName());

// GameRunner is empty here and bin holds no wine, so the Windows program has no runner.
TEST_F(RunnerTest, WindowsGameWithoutRunnerEndsAt311WithTheCause) {
    install_.Write("release/vy.exe", testing_support::WindowsProgramStandIn());
    const auto outcome = testing_support::RunInForkedChild([] {
        testing_support::RecordingBoxHost host;
        ui::LaunchGame();
    });
    EXPECT_EQ(outcome.exitCode, kExitFatalBox);
    // The box text holds the message, then the cause from ui::kNoRunnerCause on its own line, then
    // (311) and the EXIT 200 line.
    EXPECT_NE(outcome.errorOutput.find(std::string(": ") + kCannotRun + "\n" + ui::kNoRunnerCause + " (311)\nEXIT 200"),
              std::string::npos)
        << outcome.errorOutput;
}

// A Windows option tool with no runner is treated like a missing one: a returned note ending with
// the cause, and nothing shown, ended or launched.
TEST_F(RunnerTest, WindowsOptionToolWithoutRunnerStartsNothingAndSaysSo) {
    install_.Write("release/vyConfig.exe", testing_support::WindowsProgramStandIn());
    testing_support::RecordingBoxHost host;
    Listener listener;
    EXPECT_EQ(ui::OpenOptionTool(),
              "The option tool " + ModuleDir + "release/vyConfig.exe cannot be opened. " + ui::kNoRunnerCause);
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_FALSE(host.ExitCode());
    EXPECT_EQ(listener.seen, "");
}

}  // namespace
