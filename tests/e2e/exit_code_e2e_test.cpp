// End-to-end exit codes: each way the real updater can end, and the code a script gets for it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "settings/exit_codes.h"
#include "tests/e2e/update_session.h"
#include "tests/support/case_name.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using testing_support::JsonEvent;

// Declared ahead so that OutcomeCase's setup callback can take the fixture by reference before the
// class is defined.
class ExitCodeTest;

// One row of the outcome table. `setup` prepares the fixture and `arguments` go to the launch.
// `input` is fed on stdin. `exitCode` must match both the process's status and, when present, the
// code in the final "exit" event.
struct OutcomeCase {
    const char* name;
    std::function<void(ExitCodeTest&)> setup;
    std::vector<std::string> arguments;
    std::string input;  // written at once, then stdin is closed
    int exitCode;
};

// Lets gtest name a failing case by its `name` instead of dumping the struct's bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class ExitCodeTest : public e2e::UpdateSessionTest, public testing::WithParamInterface<OutcomeCase> {
public:
    // A published standard scenario, served, and the game installed at 1200.
    void PrepareServedGame(int directlyRun = 0) {
        // The scenario is published before the server starts, so every patch file and list already
        // exists when the updater's first request arrives.
        const e2e::Scenario scenario = e2e::StandardScenario();
        e2e::PublishScenario(site_.Path(), scenario);
        StartServer();
        Install(scenario.game, 1200, directlyRun);
    }

    // Deletes one published file under patch/, so the server has nothing to answer with for it;
    // the cases use it on revisions_v2.txt.
    void BreakServer(const std::string& name) { fs::remove(site_ / "patch" / name); }
    // Damages compressed bytes of one entry inside 1201.zip while leaving its headers intact.
    void DamagePatch() { e2e::DamageEntry(site_ / "patch/1201.zip", "1201/release/bin/new.dll"); }
    // Replaces the configuration with an unclosed root element.
    void BreakConfiguration() { install_.Write("updater.config.xml", "<Updater>"); }

    // An updater of the same installation that holds the single-instance lock (at its notice).
    void HoldTheLock() {
        // Kept in `holder_` so that this process, and the lock it holds, lives until the fixture
        // ends. Waiting for its "box" event orders it before the case's own run, so the second
        // updater finds the lock taken rather than racing for it.
        holder_ = Launch({"manualy"});
        ASSERT_EQ(NextEvent(*holder_).Text("ev"), "box");
    }

    // A staged file the unprivileged user cannot remove: the run's first walk fails with EACCES.
    void LockAStagedFile() {
        // Every path is handed to the unprivileged user, and then "locked" is made 0555. The
        // directory can be listed but not written, so removing locked/a.source fails with EACCES.
        // The runtime directory is handed over too, since the run is given it as XDG_RUNTIME_DIR.
        PrepareServedGame();
        install_.Write("locked/a.source", "staged");
        for (const auto& entry : fs::recursive_directory_iterator(install_.Path())) {
            testing_support::GiveToUnprivilegedUser(entry.path());
        }
        testing_support::GiveToUnprivilegedUser(install_.Path());
        testing_support::GiveToUnprivilegedUser(runtime_.Path());
        ASSERT_EQ(::chmod((install_ / "locked").c_str(), 0555), 0);
        // Routes RunCase to RunUnprivileged.
        unprivileged_ = true;
    }

    // Runs the case's updater to its end; its exit code, and its last event in `last`.
    int RunCase(JsonEvent& last) {
        // This run has no event stream, so `last` keeps its default value and the exit-event check
        // in the test is skipped.
        if (unprivileged_) return RunUnprivileged();
        auto child = Launch(GetParam().arguments);
        // Closing stdin right after writing gives the updater end of input, which is the cue the
        // completed and closed cases depend on.
        child->Write(GetParam().input);
        child->CloseInput();
        std::vector<JsonEvent> events;
        ReadRest(*child, events);
        // A run that printed nothing leaves `last` untouched.
        if (!events.empty()) last = events.back();
        return child->Wait(60000);
    }

private:
    // As the unprivileged user, input and output on /dev/null: only the exit code is seen.
    int RunUnprivileged() {
        const pid_t pid = testing_support::StartProgram(
            {UPDATER_BINARY, "--ui", "headless", "--dir", install_.Path().string()},
            {"XDG_RUNTIME_DIR=" + runtime_.Path().string(), "UPDATER_NO_PAUSES=1"}, [] {
                // The callback points stdin and stdout at /dev/null, leaving stderr as it is, and
                // drops privileges after opening it.
                const int null = ::open("/dev/null", O_RDWR);
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
                testing_support::DropPrivileges();
            });
        int status = 0;
        // A timeout or a death by signal yields -1, which no case expects, so the comparison
        // fails.
        if (!testing_support::AwaitExit(pid, status, 60000) || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::unique_ptr<testing_support::ChildProcess> holder_;
    bool unprivileged_ = false;
};

TEST_P(ExitCodeTest, EndsWithTheCodeOfItsOutcome) {
    GetParam().setup(*this);
    // An ASSERT inside setup, in HoldTheLock or LockAStagedFile, only leaves that helper; this
    // stops the test before launching against a half-prepared fixture.
    if (HasFatalFailure()) return;
    JsonEvent last;
    EXPECT_EQ(RunCase(last), GetParam().exitCode);
    // The headless front-end announces the same code (not seen from the unprivileged run).
    if (last.Text("ev") == "exit") {
        EXPECT_EQ(last.Number("code"), GetParam().exitCode);
    }
}

// The expected code of "failed_walk_is_a_system_error" is the errno value EACCES itself, not one
// of the named exit codes.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ExitCodeTest,
    testing::Values(
        OutcomeCase{"completed_run_then_end_of_input",
                    [](ExitCodeTest& fixture) { fixture.PrepareServedGame(); }, {}, "", kExitSuccess},
        OutcomeCase{"game_started_by_the_run", [](ExitCodeTest& fixture) { fixture.PrepareServedGame(1); }, {}, "",
                    kExitSuccess},
        OutcomeCase{"closed_before_the_run_completed", [](ExitCodeTest& fixture) { fixture.PrepareServedGame(); }, {},
                    "close\n", kExitClosedBeforeComplete},
        OutcomeCase{"server_without_its_list",
                    [](ExitCodeTest& fixture) {
                        fixture.PrepareServedGame();
                        fixture.BreakServer("revisions_v2.txt");
                    },
                    {}, "", kExitFatalBox},
        OutcomeCase{"damaged_patch",
                    [](ExitCodeTest& fixture) {
                        fixture.PrepareServedGame();
                        fixture.DamagePatch();
                    },
                    {}, "", kExitFatalBox},
        OutcomeCase{"broken_configuration",
                    [](ExitCodeTest& fixture) {
                        fixture.PrepareServedGame();
                        fixture.BreakConfiguration();
                    },
                    {}, "", kExitFatalBox},
        OutcomeCase{"second_instance",
                    [](ExitCodeTest& fixture) {
                        fixture.PrepareServedGame();
                        fixture.HoldTheLock();
                    },
                    {}, "", kExitFatalBox},
        OutcomeCase{"missing_dir_directory", [](ExitCodeTest& fixture) { fixture.PrepareServedGame(); },
                    {"--dir", "/nonexistent/updater-e2e"}, "", kExitFatalBox},
        OutcomeCase{"failed_walk_is_a_system_error", [](ExitCodeTest& fixture) { fixture.LockAStagedFile(); }, {}, "",
                    EACCES},
        OutcomeCase{"unknown_front_end", [](ExitCodeTest&) {}, {"--ui", "x11"}, "", kExitBadCommandLine},
        OutcomeCase{"rate_limit_that_is_no_rate", [](ExitCodeTest&) {}, {"--limit-rate", "fast"}, "",
                    kExitBadCommandLine}),
    testing_support::CaseName());

}  // namespace
